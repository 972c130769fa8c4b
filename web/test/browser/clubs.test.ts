// Clubs in Chromium over the fake host bridge: the club list's query, paging,
// orders and selection with My club; the club page's band, best XI, role
// choices, Similar and Better; and the squad sections below it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { ClubQuery } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { ClubsFake, clubDetail, fakeClubs, installClubDetail, squad } from "../harness/clubs-fixtures";
import { overviewWith, settingsWith, snapshot, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";

const PROBE = "/__probe__/players";
type Suite = ReturnType<typeof browserSuite>;
type Rec = Record<string, unknown>;

interface Options {
  clubs?: number;
  manager?: boolean;
  settings?: Rec;
  detail?: (query: Rec) => Rec;
  holdDetail?: boolean;
}

async function openClubs(suite: Suite, o: Options = {}): Promise<{ s: PageSession; clubs: ClubsFake }> {
  const s = await suite.open({ bridge: true });
  const clubs = new ClubsFake(fakeClubs(o.clubs ?? 250)).install(s.bridge!);
  new PlayersFake(40).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  installClubDetail(s.bridge!, o.detail);
  if (o.holdDetail) s.bridge!.hold("club_detail");
  if (o.manager === false) s.bridge!.on("overview", () => overviewWith(snapshot({ manager: null })));
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Clubs" }).click();
  await s.page.getByRole("table", { name: "Clubs" }).waitFor();
  return { s, clubs };
}

const queries = (s: PageSession) => s.bridge!.callsOf("list_clubs").map((c) => c.args.query as ClubQuery);
const details = (s: PageSession) => s.bridge!.callsOf("club_detail").map((c) => c.args.query as Rec);
const rowCount = (s: PageSession) => s.page.locator(".clubs-table tbody tr[data-uid]").count();
const count = (s: PageSession) => s.page.locator(".clubs-count").innerText();
const heading = (s: PageSession, name: string) => s.page.locator(".clubs-table thead").getByRole("button", { name: new RegExp(`^${name}( [▲▼])?$`) });
const clubName = (s: PageSession) => s.page.locator(".club-name").innerText();

async function shots(s: PageSession, name: string) {
  await themedShots(s, "clubs", name);
  await s.emulateTheme("light");
}

describe("Clubs", () => {
  const suite = browserSuite();

  describe("the club list", () => {
    it("asks for strength first, selects the manager's club, pages with Show more and reloads on a sort", async () => {
      const { s } = await openClubs(suite);
      await s.page.getByText("250 clubs", { exact: true }).waitFor();
      assert.deepEqual(queries(s).at(-1), { gender: "Male", sort: "strength", ascending: false, financesOnly: false, offset: 0, limit: 100 });
      assert.equal(await rowCount(s), 100);
      assert.match(await heading(s, "Strength").innerText(), /Strength ▼/);
      // The manager's club is selected and shown, and My club shows as on.
      await s.page.locator(".club-name", { hasText: "Westford Town" }).waitFor();
      assert.equal(details(s).at(-1)!.uid, "1024");
      // The list is asked first: the host answers one snapshot command at a time.
      const order = s.bridge!.calls.map((c) => c.command).filter((c) => c === "list_clubs" || c === "club_detail");
      assert.equal(order[0], "list_clubs");
      const myClub = s.page.getByRole("button", { name: "Westford Town", exact: true }).and(s.page.locator(".my-club"));
      assert.equal(await myClub.getAttribute("aria-pressed"), "true");
      assert.equal(await s.page.locator(".clubs-table tr.selected").getAttribute("data-uid"), "1024");
      await shots(s, "club-list");

      const firstNames = await s.page.locator(".clubs-name").allInnerTexts();
      const asked = queries(s).length;
      await s.page.getByRole("button", { name: "Show more" }).click();
      await until(() => queries(s).length === asked + 1, "the second page");
      assert.equal(queries(s).at(-1)!.offset, 100);
      await s.page.waitForFunction(() => document.querySelectorAll(".clubs-table tbody tr[data-uid]").length === 200);
      const names = await s.page.locator(".clubs-name").allInnerTexts();
      assert.deepEqual(names.slice(0, 100), firstNames, "the first 100 kept");
      assert.equal(names[100], "Club 100");

      // A sort change reloads from the first page: name ascending.
      await heading(s, "Club").click();
      await until(() => queries(s).at(-1)!.sort === "name", "the sort's first page");
      assert.deepEqual([queries(s).at(-1)!.ascending, queries(s).at(-1)!.offset], [true, 0]);
      await s.page.waitForFunction(() => document.querySelectorAll(".clubs-table tbody tr[data-uid]").length === 100);
      // Another heading: age starts ascending, players descending; the active one reverses.
      await heading(s, "Age").click();
      await until(() => queries(s).at(-1)!.sort === "age" && queries(s).at(-1)!.ascending === true, "age ascending");
      await heading(s, "Age").click();
      await until(() => queries(s).at(-1)!.ascending === false, "age reversed");
      await closeChecked(s);
    });

    it("drops a Show more reply overtaken by a sort, and sends one request for two quick clicks", async () => {
      const { s, clubs } = await openClubs(suite);
      await s.page.getByText("250 clubs", { exact: true }).waitFor();
      const asked = queries(s).length;
      s.bridge!.hold("list_clubs");
      const more = s.page.getByRole("button", { name: "Show more" });
      await more.click();
      await more.click();
      await until(() => s.bridge!.held.length === 1, "one held page");
      await s.page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      assert.equal(queries(s).length, asked + 1, "the second click sent nothing");
      // A sort change while the page is out: its reply arrives last and is dropped.
      await heading(s, "Players").click();
      await until(() => s.bridge!.held.length === 2, "the sort's page");
      const [stale, fresh] = s.bridge!.held;
      fresh!.resolve(clubs.page(fresh!.call.args.query as Rec));
      await s.page.waitForFunction(() => document.querySelectorAll(".clubs-table tbody tr[data-uid]").length === 100);
      stale!.resolve(clubs.page(stale!.call.args.query as Rec));
      await s.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      assert.equal(await rowCount(s), 100, "no rows of the old order appended");
      const players = await s.page.locator(".clubs-table tbody tr[data-uid] td:nth-child(3)").allInnerTexts();
      assert.deepEqual(players, [...players].sort((a, b) => Number(b) - Number(a)), "players, highest first");
      await closeChecked(s);
    });

    it("keeps the club shown when the text matches nothing, and moves orders with the finances switch", async () => {
      const { s } = await openClubs(suite);
      await s.page.locator(".club-name", { hasText: "Westford Town" }).waitFor();
      await s.page.evaluate(() => window.qvFrame.setClubsSearch("zzz nothing"));
      await s.page.getByText("0 clubs", { exact: true }).waitFor();
      assert.equal(queries(s).at(-1)!.text, "zzz nothing");
      assert.equal(await rowCount(s), 0);
      assert.equal(await clubName(s), "Westford Town", "the page stays");
      await s.page.evaluate(() => window.qvFrame.setClubsSearch(null));
      await s.page.getByText("250 clubs", { exact: true }).waitFor();

      // From strength, finances on sorts by balance; off again goes back to strength.
      const box = s.page.getByRole("checkbox", { name: "With finances only" });
      await box.check();
      await until(() => queries(s).at(-1)!.financesOnly === true, "finances on");
      assert.deepEqual([queries(s).at(-1)!.sort, queries(s).at(-1)!.ascending], ["balance", false]);
      await s.page.getByText("167 clubs with finances", { exact: true }).waitFor();
      await box.uncheck();
      await until(() => queries(s).at(-1)!.financesOnly === false, "finances off");
      assert.equal(queries(s).at(-1)!.sort, "strength");
      // Sorted by players, finances on keeps the players order.
      await heading(s, "Players").click();
      await until(() => queries(s).at(-1)!.sort === "players", "players");
      await box.check();
      await until(() => queries(s).at(-1)!.financesOnly === true, "finances on again");
      assert.deepEqual([queries(s).at(-1)!.sort, queries(s).at(-1)!.ascending], ["players", false]);

      // Women's clubs ask with the category as gender.
      await s.page.getByRole("radio", { name: "Women's" }).click();
      await until(() => queries(s).at(-1)!.gender === "Female", "the category");
      await closeChecked(s);
    });

    it("returns to the manager's club on My club, and selects the first row without a manager", async () => {
      const { s } = await openClubs(suite);
      await s.page.locator(".club-name", { hasText: "Westford Town" }).waitFor();
      await s.page.locator(".clubs-name", { hasText: "Club 000" }).click();
      await s.page.locator(".club-name", { hasText: "Club 5000" }).waitFor();
      const myClub = s.page.locator(".my-club");
      assert.equal(await myClub.getAttribute("aria-pressed"), "false");
      assert.equal(await s.page.evaluate(() => window.qvFrame.shownClub), "5000");
      await myClub.click();
      await s.page.locator(".club-name", { hasText: "Westford Town" }).waitFor();
      assert.equal(await myClub.getAttribute("aria-pressed"), "true");
      await closeChecked(s);

      const { s: t } = await openClubs(suite, { manager: false });
      await t.page.locator(".club-name", { hasText: "Club 5000" }).waitFor();
      assert.equal(await t.page.locator(".my-club").count(), 0);
      assert.equal(await t.page.locator(".clubs-table tr.selected").getAttribute("data-uid"), "5000");
      await closeChecked(t);
    });

    it("shows the host's message when the list fails", async () => {
      const s = await suite.open({ bridge: true });
      s.bridge!.reject("list_clubs", { code: "INVALID_QUERY", message: "Page size must be 1 to 500" });
      s.bridge!.on("overview", () => overviewWith(snapshot({ manager: null })));
      await s.goto(PROBE);
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Clubs" }).click();
      await s.page.getByRole("alert").filter({ hasText: "Page size must be 1 to 500" }).waitFor();
      assert.equal(await s.page.getByText("Pick a club.").count(), 1);
      await closeChecked(s);
    });
  });

  describe("the club page", () => {
    it("draws the band, the pitch and the slot table of a saved tactic, and keeps role choices per formation", async () => {
      const { s } = await openClubs(suite);
      const pitch = s.page.getByRole("group", { name: "tactic:0 best XI" });
      await pitch.waitFor();
      assert.deepEqual(details(s)[0], { uid: "1024", roles: [], leaveOutInjured: true, atPotential: false });
      const band = await s.page.locator(".club-band").innerText();
      assert.match(band, /Premier Division · England · Last league finish: 7th · Reputation 3,900/);
      assert.match(band, /Balance\s*£21\.0m/);
      assert.match(band, /Room under it\s*£40k \/ wk/);
      assert.match(band, /Corporate facilities\s*Good/);
      assert.match(band, /Training\s*14\/20/);
      assert.match(band, /budgets from FM's monthly figures for Apr 2027\./);
      assert.equal(await pitch.locator(".pitch-spot").count(), 11);
      assert.equal(await pitch.locator(".club-spot").nth(9).isDisabled(), true, "nobody fits at AML");
      assert.equal(await pitch.locator(".club-spot").nth(9).getAttribute("title"), "AML: nobody fits");
      assert.equal(await pitch.locator(".club-spot").first().getAttribute("title"), "Bartholomew Featherstonehaugh: Goalkeeper, score 60, familiarity 18/20");
      assert.equal(await pitch.locator(".club-spot").first().locator(".two-line-name-line").count(), 2);
      // A saved tactic: IP and OP lines and its hint.
      const table = s.page.getByRole("table", { name: "Best XI slots" });
      assert.equal(await table.getByTitle("In possession").count(), 11);
      assert.match(await table.locator("tbody tr").nth(10).innerText(), /OP\s*Pressing Forward/);
      assert.match(await table.locator("tbody tr").nth(5).innerText(), /OP\s*—/);
      await s.page.getByText("Your tactic as saved in FM", { exact: false }).waitFor();
      await s.page.getByText("Average role rating 68").waitFor();
      await s.setWindowSize(1440, 1500);
      await shots(s, "club-page");
      await s.setWindowSize(1440, 900);

      // A plain formation: no IP/OP lines and no tactic hint.
      await s.page.getByRole("radio", { name: "4-3-3", exact: true }).click();
      await until(() => details(s).at(-1)!.formation === "4-3-3", "4-3-3 asked");
      await s.page.getByRole("group", { name: "4-3-3 best XI" }).waitFor();
      assert.equal(await table.getByTitle("In possession").count(), 0);
      assert.equal(await s.page.getByText("Your tactic as saved in FM", { exact: false }).count(), 0);

      // Slot 3's role in 4-3-3, then 4-4-2 and back: the 4-3-3 choices are sent again.
      await s.page.getByRole("combobox", { name: "DCL role" }).selectOption("noNonsense");
      const slot3 = [null, null, null, "noNonsense", null, null, null, null, null, null, null];
      await until(() => JSON.stringify(details(s).at(-1)!.roles) === JSON.stringify(slot3), "the role choice asked");
      await s.page.waitForFunction(() => (document.querySelector("select[aria-label='DCL role']") as HTMLSelectElement).value === "noNonsense");
      await s.page.getByRole("radio", { name: "4-4-2" }).click();
      await until(() => details(s).at(-1)!.formation === "4-4-2", "4-4-2 asked");
      assert.deepEqual(details(s).at(-1)!.roles, []);
      await s.page.getByRole("radio", { name: "4-3-3", exact: true }).click();
      await until(() => details(s).at(-1)!.formation === "4-3-3", "back to 4-3-3");
      assert.deepEqual(details(s).at(-1)!.roles, slot3);
      await closeChecked(s);
    });

    it("hides At potential and asks without it while CA and PA are hidden", async () => {
      const { s } = await openClubs(suite);
      await s.page.getByRole("group", { name: "tactic:0 best XI" }).waitFor();
      await s.page.getByRole("checkbox", { name: "At potential" }).check();
      await until(() => details(s).at(-1)!.atPotential === true, "at potential asked");
      await s.page.getByRole("checkbox", { name: "Leave out injured" }).uncheck();
      await until(() => details(s).at(-1)!.leaveOutInjured === false, "injured kept");
      await s.page.evaluate(() => window.qvFrame.changeSettings({ ...window.qvFrame.settings, hideAbility: true }));
      await until(() => details(s).at(-1)!.atPotential === false, "at potential dropped");
      assert.equal(await s.page.getByRole("checkbox", { name: "At potential" }).count(), 0);
      assert.equal(await s.page.getByRole("columnheader", { name: "Ability" }).count(), 1);
      assert.equal(await s.page.getByRole("columnheader", { name: "Best", exact: true }).count(), 1);
      // Another club keeps the two boxes as they are.
      await s.page.locator(".clubs-name", { hasText: "Club 000" }).click();
      await until(() => details(s).at(-1)!.uid === "5000", "the other club");
      assert.deepEqual([details(s).at(-1)!.leaveOutInjured, details(s).at(-1)!.atPotential], [false, false]);
      await closeChecked(s);
    });

    it("shows Loading club… until the newly selected club's reply, never the old page", async () => {
      const { s } = await openClubs(suite, { holdDetail: true });
      const heldFor = (uid: string) => s.bridge!.held.filter((h) => (h.call.args.query as Rec).uid === uid);
      await until(() => heldFor("1024").length > 0, "the first club's detail");
      await s.page.locator(".clubs-name", { hasText: "Club 000" }).click();
      await until(() => heldFor("5000").length > 0, "the second club's detail");
      for (const h of heldFor("1024")) h.resolve(clubDetail(h.call.args.query as Rec));
      await s.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      await s.page.getByText("Loading club…").waitFor();
      assert.equal(await s.page.locator(".club-band").count(), 0);
      for (const h of heldFor("5000")) h.resolve(clubDetail(h.call.args.query as Rec));
      await s.page.locator(".club-name", { hasText: "Club 5000" }).waitFor();
      await closeChecked(s);
    });

    it("shows — for every money figure of a club without finances, and the finances note", async () => {
      const none = { balance: null, transferBudget: null, wageBudget: null, wagePayroll: null, financeMonth: null, corporateFacilities: null, facilities: null };
      const { s } = await openClubs(suite, { detail: () => none });
      await s.page.locator(".club-band").waitFor();
      const figures = await s.page.locator(".club-band .club-figure dd").allInnerTexts();
      assert.deepEqual(figures, ["—", "—", "—", "—", "—"]);
      assert.equal(await s.page.getByText("Training").count(), 0);
      await s.page.getByText("The save keeps finances only for clubs in the league nations it runs in detail.").waitFor();
      await closeChecked(s);
    });

    it("opens Players like with the slot's role, and Better lands in Players with the better banner", async () => {
      const { s } = await openClubs(suite);
      const table = s.page.getByRole("table", { name: "Best XI slots" });
      await table.waitFor();
      const striker = table.locator("tbody tr").nth(10);
      assert.equal(await striker.getByRole("button", { name: "Similar" }).getAttribute("title"), "Players who play Advanced Forward like Starter 10");
      assert.equal(
        await striker.getByRole("button", { name: "Better" }).getAttribute("title"),
        "Search players scoring above 69 as Advanced Forward, recruiting for this club",
      );
      assert.equal(await table.locator("tbody tr").nth(9).locator(".club-replace button").count(), 0, "no starter, no Replace buttons");
      await striker.getByRole("button", { name: "Similar" }).click();
      await s.page.getByRole("dialog", { name: /Players like/ }).waitFor();
      await until(() => s.bridge!.callsOf("similar_players").length > 0, "similar players asked");
      assert.equal((s.bridge!.callsOf("similar_players")[0]!.args.query as Rec).role, "advancedForward");
      await s.page.keyboard.press("Escape");
      await s.page.getByRole("dialog", { name: /Players like/ }).waitFor({ state: "detached" });

      await s.page.getByRole("radio", { name: "Women's" }).click();
      await striker.getByRole("button", { name: "Better" }).click();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      const p = await s.page.evaluate(() => window.qvPlayers());
      assert.deepEqual(p.filters.role, { id: "advancedForward", minScore: 69 });
      assert.equal(p.filters.gender, "Female");
      assert.deepEqual(p.filters.positions, ["STC"]);
      assert.equal(p.filters.targetClubUid, "1024");
      const banner = s.page.locator(".search-banner-better");
      await banner.waitFor();
      assert.match(await banner.innerText(), /^Better than Starter 10 as Advanced Forward \(ST\) for Westford Town: role score 69 or more, CA 130 or more\./);
      await closeChecked(s);
    });

    it("opens the card over the page and steps in the squad's order", async () => {
      const { s } = await openClubs(suite);
      await s.page.getByRole("table", { name: "Squad players" }).waitFor();
      await s.page.getByRole("table", { name: "Squad players" }).getByRole("button", { name: "Starter 10" }).click();
      await s.page.waitForFunction(() => window.qvPlayers().open?.uid === "2110");
      const open = await s.page.evaluate(() => window.qvPlayers().open);
      assert.deepEqual(open!.uids, squad().map((p) => p.uid));
      await s.page.getByRole("button", { name: "Next player" }).click();
      await s.page.waitForFunction(() => window.qvPlayers().open?.uid === "2100");
      await closeChecked(s);
    });
  });

  describe("the squad sections", () => {
    it("draws next season's cover and lists, the league ranks, the youth intake, the health check and the squad", async () => {
      const { s } = await openClubs(suite);
      const next = s.page.getByRole("region", { name: "Before next season" });
      await next.waitFor();
      assert.match(await next.locator("h2").innerText(), /Changes due by 30 Jun 2028, and the cover they leave for Gegenpress 4-3-3/);
      const cover = await next.getByRole("list", { name: "Players accomplished at each position, now and after these changes" }).locator("li").allInnerTexts();
      assert.deepEqual(cover.map((c) => c.replace(/\s+/g, " ").trim()), ["DC 3 → 1 Not enough", "MC 3 → 3 No cover", "ST 2 → 4 Covered"]);
      const leaving = next.locator(".club-plan-card").first();
      assert.equal(await leaving.locator("li .club-player").count(), 12);
      assert.equal(await leaving.locator(".club-more").innerText(), "and 1 more");
      assert.match(await leaving.locator("li").first().innerText(), /Leaver 01\s*D \(C\), 101: Contract ends 30 Jun 2028 \(loyalty 1\)/);

      const league = s.page.getByRole("region", { name: "Against the league" });
      assert.match(await league.locator("h2").innerText(), /Premier Division, 20 clubs, for Gegenpress 4-3-3/);
      const gk = league.locator("tbody tr").first();
      assert.equal(await gk.locator(".rank-top").count(), 2, "1st and 7th are top");
      assert.equal(await gk.locator(".club-rank").nth(2).getAttribute("class"), "club-rank rank-plain", "8th is plain");
      const dc = league.locator("tbody tr").nth(1);
      assert.match(await dc.locator("td").nth(1).innerText(), /3 13th → 1 20th/);
      assert.equal(await dc.locator("td").nth(2).locator(".rank-bottom").count(), 1, "14th is bottom");
      assert.equal(
        await dc.locator("td").nth(3).getAttribute("title"),
        "Cover CA: 128, 20th of 20. League average 2.4.",
      );
      await league.getByText("After the arrow:", { exact: false }).waitFor();

      const youth = s.page.getByRole("region", { name: "Youth intake" });
      assert.match(await youth.locator("h2").innerText(), /2 newgens aged 16 and under, best potential first/);
      assert.deepEqual(await youth.locator(".club-player-name").allInnerTexts(), ["Youth Boundary", "Young Keeper"]);

      const health = s.page.getByRole("region", { name: "Health check" });
      const fragile = health.locator(".club-health-card").first();
      assert.equal(await fragile.locator("li .club-player").count(), 6);
      assert.equal(await fragile.locator(".club-more").innerText(), "and 2 more");
      await fragile.getByText("Hidden Injury Proneness of 15 or more.").waitFor();

      const squad = s.page.getByRole("region", { name: "Squad" });
      assert.match(await squad.locator("h2").innerText(), /8 registered, 1 out on loan/);
      const rows = squad.locator("tbody tr");
      assert.equal(await rows.count(), 9);
      assert.match(await rows.nth(1).innerText(), /Starter 10\s*ST \(C\)\s*25\s*150\s*155\s*—\s*£20k\s*30 Jun 2029/);
      assert.match(await rows.nth(2).innerText(), /Injured until 2 Jun 2027/);
      assert.match(await rows.nth(3).innerText(), /On loan at Harbour City/);
      assert.match(await rows.nth(4).innerText(), /On loan here/);
      assert.equal(await rows.nth(3).getAttribute("class"), "loaned-out");
      await s.setWindowSize(1440, 1500);
      await s.page.evaluate(() => {
        const pane = document.querySelector(".clubs-pane")!;
        const top = document.querySelector("[aria-label='Before next season']")!.getBoundingClientRect().top;
        pane.scrollTop += top - pane.getBoundingClientRect().top - 8;
      });
      await shots(s, "club-sections");
      await closeChecked(s);
    });

    it("reads the scout's words and star orders while hidden values are hidden", async () => {
      const { s } = await openClubs(suite, { settings: { hideHidden: true, hideAbility: true } });
      const health = s.page.getByRole("region", { name: "Health check" });
      await health.waitFor();
      assert.match(await health.locator("h2").innerText(), /from what a scout would tell you and contracts/);
      await health.getByText("Players a scout would call injury prone.").waitFor();
      await health.getByText("At least 1.5 times the squad's median wage, with less ability than most of the squad.").waitFor();
      const first = await health.locator(".club-health-card").first().locator(".club-player-name").allInnerTexts();
      assert.deepEqual(first, [...first].sort(), "by name");
      // The squad puts players at the club first and the one on loan last.
      const names = await s.page.getByRole("table", { name: "Squad players" }).locator("tbody tr td:first-child").allInnerTexts();
      assert.equal(names.at(-1), "Away Man");
      assert.doesNotMatch(await s.page.locator(".club-plan-card").first().innerText(), /loyalty \d/);
      await closeChecked(s);
    });
  });
});
