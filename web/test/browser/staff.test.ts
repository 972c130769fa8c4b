// The Staff section in Chromium over the fake host bridge: the request and its
// pages, the columns of a role and a club, sorting, the filter panel, the Show
// picker, Compare with my staff, and the staff card.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { overviewWith, pauseClock, settingsWith, snapshot, until } from "../harness/frame-fixtures";
import { StaffFake, staffDetail } from "../harness/staff-fixtures";

const PROBE = "/__probe__/players";
type Suite = ReturnType<typeof browserSuite>;
type Rec = Record<string, unknown>;

interface Setup {
  total?: number;
  manager?: boolean;
  settings?: Rec;
}

async function openStaff(suite: Suite, o: Setup = {}): Promise<{ s: PageSession; staff: StaffFake }> {
  const s = await suite.open({ bridge: true });
  const staff = new StaffFake(o.total ?? 40).install(s.bridge!);
  if (o.manager === false) s.bridge!.on("overview", () => overviewWith(snapshot({ manager: null })));
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Staff" }).click();
  await s.page.getByRole("form", { name: "Staff filters" }).waitFor();
  return { s, staff };
}

const queries = (s: PageSession) => s.bridge!.callsOf("query_staff").map((c) => c.args as { query: { filters: Rec; sort: Rec; offset: number; limit: number }; generation: number });
const lastQuery = (s: PageSession) => queries(s).at(-1)!.query;
const headings = async (s: PageSession) =>
  (await s.page.locator(".grid-head [role=columnheader]").allInnerTexts()).map((h) => h.replace(/[▲▼]/g, "").trim());
const panel = (s: PageSession) => s.page.getByRole("form", { name: "Staff filters" });
const footerStatus = (s: PageSession) => panel(s).locator(".staff-panel-status").innerText();
const count = (s: PageSession, text: string) => s.page.locator(".results-count").filter({ hasText: text }).waitFor();

async function chooseRole(s: PageSession, label: string) {
  await panel(s).getByRole("combobox", { name: "Role", exact: true }).selectOption({ label });
}

describe("Staff search", () => {
  const suite = browserSuite();

  it("asks for everyone by CA, then a role's columns, its sort and the club's Would join", async () => {
    const { s } = await openStaff(suite);
    await count(s, "40 staff");
    assert.deepEqual(queries(s)[0]!.query, {
      filters: { availability: "all", interestClubUid: "1024" },
      sort: { field: "ca", direction: "desc", stars: false },
      offset: 0,
      limit: 200,
    });
    assert.deepEqual(await headings(s), ["Name", "Age", "Job", "Club", "Nation", "CA", "Would join", "Wage/wk", "Expires"]);
    // A free agent's row: "Free agent" for the club, muted dashes for the job and contract.
    const free = s.page.locator('.grid-row[data-uid="5000004"]');
    assert.deepEqual((await free.locator("[role=gridcell]").allInnerTexts()).slice(2, 4), ["—", "Free agent"]);
    assert.equal(await free.locator(".cell-contract").innerText(), "—");
    assert.equal(await panel(s).getByText("Filters applied to list").count(), 1);
    assert.equal(await panel(s).getByRole("button", { name: "Apply" }).isDisabled(), true);

    // The roles grouped by their group, the ungrouped one under "Roles".
    const groups = await panel(s).locator("optgroup").evaluateAll((gs) => gs.map((g) => g.getAttribute("label")));
    assert.deepEqual(groups, ["Management", "Coaching", "Roles"]);
    const jobs = await panel(s).getByRole("combobox", { name: "Current job" }).locator("option").allInnerTexts();
    assert.deepEqual(jobs, ["Any job", "Coach (5,120)", "Scout (2,210)"]);

    await chooseRole(s, "Head of youth development");
    assert.equal(await footerStatus(s), "Changes not applied");
    assert.equal(
      await panel(s).locator(".staff-hint").first().innerText(),
      "Quorvane score: weighted average of Youngsters ×3, Judge potential ×3, Judge ability, People mgmt, Authority, Determination, scaled to 100. Not FM's own rating.",
    );
    await panel(s).getByRole("textbox", { name: "Minimum role score" }).fill("60");
    await panel(s).getByRole("button", { name: "Apply" }).click();
    await until(() => lastQuery(s).filters.role === "head_of_youth_development", "the role in the query");
    assert.deepEqual(lastQuery(s).filters, { availability: "all", role: "head_of_youth_development", roleMin: 60, interestClubUid: "1024" });
    assert.deepEqual(lastQuery(s).sort, { field: "role", direction: "desc", stars: false });
    await count(s, "40 staff");
    // The first five attributes of the role's weights, by their short labels.
    assert.deepEqual(await headings(s), [
      "Name", "Age", "Job", "Club", "Nation", "CA", "Would join", "Role fit",
      "Youngsters", "Judge potential", "Judge ability", "People mgmt", "Authority", "Wage/wk", "Expires",
    ]);
    assert.equal(await s.page.locator(".grid-heading.cell-role").getAttribute("aria-sort"), "descending");
    assert.equal(await footerStatus(s), "Filters applied to list");
    await themedShots(s, "staff", "search-role-fit");
    await s.emulateTheme("light");

    // Headings: another column starts descending (age) or ascending (name); the active one toggles.
    await s.page.locator(".grid-head").getByRole("button", { name: "Age", exact: true }).click();
    await until(() => lastQuery(s).sort.field === "age", "the age sort");
    assert.equal(lastQuery(s).sort.direction, "desc");
    await s.page.locator(".grid-head").getByRole("button", { name: "Age", exact: true }).click();
    await until(() => lastQuery(s).sort.direction === "asc", "the age sort turned");
    await s.page.locator(".grid-head").getByRole("button", { name: "Name", exact: true }).click();
    await until(() => lastQuery(s).sort.field === "name", "the name sort");
    assert.equal(lastQuery(s).sort.direction, "asc");
    await s.page.locator(".grid-head").getByRole("button", { name: "Youngsters" }).click();
    await until(() => lastQuery(s).sort.field === "working_with_youngsters", "an attribute sort");

    // Any role while sorted by role, applied: CA descending, and the role columns go.
    await s.page.locator(".grid-head").getByRole("button", { name: "Role fit" }).click();
    await until(() => lastQuery(s).sort.field === "role", "the role sort again");
    await chooseRole(s, "Any role");
    assert.equal(await panel(s).getByRole("textbox", { name: "Minimum role score" }).count(), 0);
    await panel(s).getByRole("button", { name: "Apply" }).click();
    await until(() => lastQuery(s).sort.field === "ca", "CA again");
    assert.deepEqual(lastQuery(s), { filters: { availability: "all", interestClubUid: "1024" }, sort: { field: "ca", direction: "desc", stars: false }, offset: 0, limit: 200 });
    await closeChecked(s);
  });

  it("fetches only the pages a jump to row 5,000 shows, and drops replies of an older request", async () => {
    const { s, staff } = await openStaff(suite, { total: 6000 });
    await count(s, "6,000 staff");
    await s.page.locator(".grid-row[data-uid]").first().waitFor();
    await s.page.locator(".grid-body").evaluate((el) => (el.scrollTop = 5000 * 34));
    await s.page.locator('.grid-row[aria-rowindex="5002"][data-uid]').waitFor();
    assert.deepEqual(queries(s).map((q) => q.query.offset), [0, 4800, 5000]);

    // An older request's reply that comes after the newer one changes nothing, not even the total.
    s.bridge!.hold("query_staff");
    await s.page.locator(".grid-head").getByRole("button", { name: "Age", exact: true }).click();
    await until(() => s.bridge!.held.length === 1, "the age request");
    await s.page.locator(".grid-head").getByRole("button", { name: "Name", exact: true }).click();
    await until(() => s.bridge!.held.length === 2, "the name request");
    const [older, newer] = s.bridge!.held;
    newer!.resolve(staff.answer(newer!.call.args, 12));
    await count(s, "12 staff");
    older!.resolve(staff.answer(older!.call.args, 3000));
    // A round trip through the bridge after the older reply: it has reached the page by then.
    await s.page.evaluate(() => window.qvFrame.client.staffJobs());
    assert.equal(await s.page.locator(".results-count").innerText(), "12 staff");
    assert.equal(await s.page.locator(".grid-row[data-uid]").count(), 12);
    await closeChecked(s);
  });

  it("applies the Show picker at once and leaves other changes pending; a failure shows beside the count", async () => {
    const { s } = await openStaff(suite);
    await count(s, "40 staff");
    const show = s.page.getByRole("combobox", { name: "Show" });
    assert.deepEqual(await show.locator("option").allInnerTexts(), ["All staff", "Favourites (1)", "Targets (0)"]);
    await panel(s).getByRole("radio", { name: "Free agents" }).click();
    await panel(s).getByRole("textbox", { name: "Age maximum" }).press("ArrowUp");
    assert.equal(await panel(s).getByRole("textbox", { name: "Age maximum" }).inputValue(), "75");
    await show.selectOption({ label: "Targets (0)" });
    await until(() => lastQuery(s).filters.listId === "l-1", "the list in the query");
    assert.deepEqual(lastQuery(s).filters, { availability: "all", listId: "l-1", interestClubUid: "1024" });
    assert.equal(await footerStatus(s), "Changes not applied");
    await panel(s).getByRole("button", { name: "Apply" }).click();
    await until(() => lastQuery(s).filters.availability === "unattached", "the panel applied");
    assert.deepEqual(lastQuery(s).filters, { availability: "unattached", ageMax: 75, listId: "l-1", interestClubUid: "1024" });
    // Reset puts the defaults in the pending copy only; the list stays as the picker set it.
    await panel(s).getByRole("button", { name: "Reset" }).click();
    assert.equal(await footerStatus(s), "Changes not applied");
    assert.equal(lastQuery(s).filters.availability, "unattached");

    s.bridge!.reject("query_staff", { code: "INVALID_QUERY", message: "Page size must be 1 to 500" });
    await panel(s).getByRole("button", { name: "Apply" }).click();
    await s.page.locator(".results-head").getByRole("alert").filter({ hasText: "Page size must be 1 to 500" }).waitFor();
    await closeChecked(s);
  });

  it("compares with my staff: one above the best, capped at 100, the status line and Clear", async () => {
    const { s } = await openStaff(suite);
    await count(s, "40 staff");
    s.bridge!.on("staff_benchmark", () => ({ uid: "5002", name: "Ian Price", job: "Goalkeeping Coach", score: 100 }));
    await chooseRole(s, "Goalkeeping coach");
    await panel(s).getByRole("button", { name: "Compare with my staff" }).click();
    await until(() => lastQuery(s).filters.excludeClubUid === "1024", "the compare request");
    assert.deepEqual(s.bridge!.callsOf("staff_benchmark")[0]!.args, { role: "goalkeeping_coach", clubUid: "1024" });
    assert.deepEqual(lastQuery(s).filters, { availability: "all", role: "goalkeeping_coach", roleMin: 100, excludeClubUid: "1024", interestClubUid: "1024" });
    assert.deepEqual(lastQuery(s).sort, { field: "role", direction: "desc", stars: false });
    const line = s.page.locator(".compare-status");
    assert.equal(
      (await line.innerText()).trim(),
      "Better than Ian Price (Goalkeeping Coach), your best goalkeeping coach at 100: role score 100 or more. Your own staff are left out. Clear",
    );
    assert.equal(await line.locator("b").innerText(), "Ian Price");
    assert.equal(await footerStatus(s), "Filters applied to list");
    await line.getByRole("button", { name: "Clear" }).click();
    await until(() => lastQuery(s).filters.excludeClubUid === undefined, "the compare cleared");
    assert.deepEqual(lastQuery(s).filters, { availability: "all", role: "goalkeeping_coach", interestClubUid: "1024" });
    assert.equal(await line.count(), 0);

    // Nobody at the club: the pending minimum stays, with its own line.
    s.bridge!.on("staff_benchmark", () => null);
    await panel(s).getByRole("textbox", { name: "Minimum role score" }).fill("40");
    await panel(s).getByRole("button", { name: "Compare with my staff" }).click();
    await until(() => lastQuery(s).filters.excludeClubUid === "1024", "the second compare");
    assert.equal(lastQuery(s).filters.roleMin, 40);
    assert.equal(
      (await line.innerText()).trim(),
      "Nobody at Westford Town to compare with: showing the best goalkeeping coach candidates elsewhere. Clear",
    );
    // A change of the applied filters ends the line; a failed benchmark changes nothing.
    await s.page.getByRole("combobox", { name: "Show" }).selectOption({ label: "Targets (0)" });
    await until(() => lastQuery(s).filters.listId === "l-1", "the list");
    assert.equal(await line.count(), 0);
    const before = queries(s).length;
    s.bridge!.reject("staff_benchmark", { code: "INVALID_QUERY", message: "Unknown staff role Manager" });
    await panel(s).getByRole("button", { name: "Compare with my staff" }).click();
    await until(() => s.bridge!.callsOf("staff_benchmark").length === 3, "the third benchmark");
    await s.page.waitForFunction(() => !(document.querySelector(".staff-panel .btn:not([type=submit])") as HTMLButtonElement | null)?.disabled);
    assert.equal(queries(s).length, before);
    assert.equal(await panel(s).getByRole("button", { name: "Compare with my staff" }).isDisabled(), false);
    await closeChecked(s);
  });

  it("has no Would join and no Compare without a manager; hidden ability snaps the minimum and sorts by stars", async () => {
    const { s } = await openStaff(suite, { manager: false, settings: { hideAbility: true } });
    await count(s, "40 staff");
    assert.deepEqual(queries(s)[0]!.query.filters, { availability: "all" });
    assert.deepEqual(queries(s)[0]!.query.sort, { field: "ca", direction: "desc", stars: true });
    assert.deepEqual(await headings(s), ["Name", "Age", "Job", "Club", "Nation", "Ability", "Wage/wk", "Expires"]);
    assert.equal(await panel(s).getByText(/^Would join/).count(), 0);
    await panel(s).getByRole("combobox", { name: "Ability" }).selectOption({ label: "3 stars or more" });
    await chooseRole(s, "Assistant manager");
    assert.equal(await panel(s).getByRole("button", { name: "Compare with my staff" }).count(), 0);
    assert.match(await panel(s).locator(".staff-hint").first().innerText(), /scaled to 100, shown as stars\. Not FM's own rating\.$/);
    const fit = panel(s).getByRole("combobox", { name: "Role fit at least" });
    await fit.selectOption({ label: "3½ stars or more" });
    await panel(s).getByRole("button", { name: "Apply" }).click();
    await until(() => lastQuery(s).filters.role === "assistant_manager", "the role");
    // 3 stars start at CA 125; 3½ stars start at 136, halved and rounded up: 68.
    assert.deepEqual(lastQuery(s).filters, { availability: "all", caMin: 125, role: "assistant_manager", roleMin: 68 });
    assert.equal(await fit.inputValue(), "7");
    await s.page.locator('.grid-row[data-uid="5000000"] .cell-role [role=img]').waitFor();
    assert.equal(await s.page.locator('.grid-row[data-uid="5000000"] .cell-role [role=img]').getAttribute("aria-label"), "Role fit 5 stars");
    await closeChecked(s);
  });

  it("sends one query 300 ms after the last key typed in the top search, and everyone at once on Escape", async () => {
    const { s } = await openStaff(suite);
    await count(s, "40 staff");
    const box = s.page.getByRole("searchbox", { name: "Search staff by name or club" });
    await pauseClock(s.page);
    await box.pressSequentially("Holt");
    await s.page.clock.runFor(250);
    assert.equal(queries(s).length, 1);
    await s.page.clock.runFor(100);
    await until(() => queries(s).length === 2, "the typed search");
    assert.equal(lastQuery(s).filters.text, "Holt");
    await s.page.clock.runFor(1000);
    assert.equal(queries(s).length, 2);
    await box.press("Escape");
    await until(() => queries(s).length === 3, "the cleared search");
    assert.equal(lastQuery(s).filters.text, undefined);
    await closeChecked(s);
  });
});

describe("Staff card", () => {
  const suite = browserSuite();

  async function openCard(s: PageSession, uid = "5000000") {
    await s.page.locator(`.grid-row[data-uid="${uid}"]`).click();
    const card = s.page.getByRole("dialog", { name: /staff card$/i });
    await card.getByRole("heading", { level: 2 }).waitFor();
    return card;
  }

  it("shows the header, job, Would they join, lists, best roles and attribute groups", async () => {
    const { s } = await openStaff(suite, { settings: { hideHidden: true } });
    await count(s, "40 staff");
    s.bridge!.on("get_staff", () => staffDetail());
    s.bridge!.on("staff_interest", () => ({
      state: "scored",
      score: 3,
      tier: "likely",
      clubName: "Westford Town",
      reasons: ["Westford Town is a clear step up from their club.", "Very loyal (loyalty 17).", "Ambitious (ambition 18), and this would be no step down."],
    }));
    s.bridge!.on("staff_lists", () => [
      { id: "fav-1", name: "Favourites", kind: "favourites", member: true },
      { id: "l-1", name: "Targets", kind: "list", member: false },
    ]);
    const card = await openCard(s);
    assert.equal(await card.getAttribute("aria-label"), "Nina Holt, staff card");
    assert.deepEqual(s.bridge!.callsOf("staff_interest").map((c) => c.args), [{ uid: "5000000", clubUid: "1024" }]);
    const facts = await card.locator(".card-facts").innerText();
    assert.match(facts, /41 years old\s+England\s+Northvale/);
    assert.equal(await card.locator(".card-facts img.flag").getAttribute("src"), "/flags/gb-eng.svg");
    assert.equal(await card.locator(".card-tag").innerText(), "Coach");
    assert.equal(await card.getByRole("img", { name: "Current ability 132, potential ability 140, out of 200" }).count(), 1);
    assert.equal(await card.locator(".ruler-marker").getAttribute("data-at"), "140");
    assert.equal(await card.getByRole("button", { name: "Copy Nina Holt to paste into FM's search" }).count(), 1);
    const job = await card.locator(".deal").innerText();
    assert.match(job, /Role\s+Coach at Northvale/);
    assert.match(job, /Wage\s+£6k \/ wk/);
    assert.match(job, /Contract\s+30 Jun 2028/);
    assert.match(job, /Personality\s+Determined/);

    await card.getByRole("heading", { name: "Would they join Westford Town?" }).waitFor();
    assert.equal(await card.locator(".staff-join-tier .chip").innerText(), "Likely");
    assert.deepEqual(await card.locator(".staff-reasons li").allInnerTexts(), [
      "Westford Town is a clear step up from their club.",
      "Very loyal.",
      "Ambitious, and this would be no step down.",
    ]);

    const roles = card.locator(".role-row");
    assert.equal(await roles.count(), 3);
    assert.equal(await roles.first().getAttribute("title"), "Tactical knowl. ×3, People mgmt ×2, Motivating ×2, Tactical");
    assert.match(await roles.first().innerText(), /Assistant manager\s+78/);

    const groups = await card.locator(".staff-attributes h3").allInnerTexts();
    assert.deepEqual(groups, ["Coaching", "Mental", "Knowledge", "Medical and analysis"]);
    const row = card.locator('.attribute-row[data-key="working_with_youngsters"]');
    assert.match(await row.innerText(), /Working With Youngsters\s+Very Good\s+17/);
    assert.equal(await row.locator(".attribute-value").getAttribute("class"), "attribute-value band-high");
    assert.equal(await card.locator('.attribute-row[data-key="physiotherapy"] .attribute-value').getAttribute("class"), "attribute-value band-poor");
    await themedShots(s, "staff", "card");
    await s.emulateTheme("light");

    // Ticking a list: the box flips only once the host answers, then the Show picker asks again.
    const asked = s.bridge!.callsOf("list_shortlists").length;
    s.bridge!.hold("set_staff_member");
    const box = card.getByRole("checkbox", { name: "Targets" });
    await box.click();
    await until(() => s.bridge!.held.length === 1, "set_staff_member");
    assert.deepEqual(s.bridge!.held[0]!.call.args, { listId: "l-1", uid: "5000000", member: true });
    assert.equal(await box.isChecked(), false);
    assert.equal(await card.getByRole("checkbox", { name: "★ Favourites" }).isChecked(), true);
    s.bridge!.held[0]!.resolve(null);
    await s.page.waitForFunction(() => (document.querySelector(".staff-card input[type=checkbox]:not(:checked)") === null));
    await until(() => s.bridge!.callsOf("list_shortlists").length === asked + 1, "the lists again");
    await closeChecked(s);
  });

  it("a free agent without medical attributes and without a PA; no manager: no interest", async () => {
    const { s } = await openStaff(suite, { manager: false });
    await count(s, "40 staff");
    const attributes = { ...(staffDetail().attributes as Rec) };
    delete attributes.physiotherapy;
    delete attributes.sports_science;
    delete attributes.data_analysis;
    s.bridge!.on("get_staff", () => staffDetail({ employed: false, clubName: null, job: null, wage: null, contractEnd: null, pa: 0, attributes }));
    const card = await openCard(s, "5000004");
    assert.match(await card.locator(".card-facts").innerText(), /Free agent$/);
    assert.equal(await card.locator(".card-tag").count(), 0);
    const job = await card.locator(".deal").innerText();
    assert.match(job, /Role\s+Free agent/);
    assert.doesNotMatch(job, /Wage|Contract/);
    assert.equal(await card.locator(".ruler-marker").count(), 0);
    assert.match(await card.locator(".ruler-text").innerText(), /— potential/);
    assert.equal(await card.getByRole("img", { name: "Current ability 132, potential ability unknown, out of 200" }).count(), 1);
    assert.deepEqual(await card.locator(".staff-attributes h3").allInnerTexts(), ["Coaching", "Mental", "Knowledge"]);
    assert.equal(s.bridge!.callsOf("staff_interest").length, 0);
    assert.equal(await card.getByText(/^Would they join/).count(), 0);
    // The backdrop closes it.
    await s.page.mouse.click(5, 300);
    await card.waitFor({ state: "detached" });
    await closeChecked(s);
  });

  it("Escape with a confirmation open closes only the confirmation; a failed detail shows its message", async () => {
    const { s } = await openStaff(suite);
    await count(s, "40 staff");
    s.bridge!.on("get_staff", () => staffDetail());
    const card = await openCard(s);
    await s.page.evaluate(() => void window.qvFrame.dialogs.confirm({ title: "Sure?", message: "A question" }));
    const confirm = s.page.getByRole("dialog", { name: "Sure?" });
    await confirm.waitFor();
    await s.page.keyboard.press("Escape");
    await confirm.waitFor({ state: "detached" });
    assert.equal(await card.count(), 1);
    await s.page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });

    s.bridge!.reject("get_staff", { code: "NOT_FOUND", message: "That staff member is not in this snapshot" });
    await s.page.locator('.grid-row[data-uid="5000001"]').click();
    const failed = s.page.getByRole("dialog", { name: "Staff card" });
    await failed.getByRole("alert").filter({ hasText: "That staff member is not in this snapshot" }).waitFor();
    await failed.getByRole("button", { name: "Close staff card" }).click();
    await failed.waitFor({ state: "detached" });
    await closeChecked(s);
  });
});
