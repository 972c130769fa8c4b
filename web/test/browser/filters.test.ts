// The filter bar, the filter dialog, saved searches with their banners, the
// whole-search buttons and the value-for-money chart, in Chromium over the
// fake host bridge.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { PlayerFilters, PlayerQuery } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { overviewWith, settingsWith, snapshot, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake, WholeSearchFake } from "../harness/players-fixtures";

const PROBE = "/__probe__/players";
const DEFAULT_SENTENCE = "Men's players at any position, of any age, of any ability, sorted by CA, highest first";

interface Opened {
  s: PageSession;
  players: PlayersFake;
  lists: ListsFake;
  whole: WholeSearchFake;
}

type Suite = ReturnType<typeof browserSuite>;

async function openPlayers(
  suite: Suite,
  o: { total?: number; settings?: Record<string, unknown>; gameDate?: string | null; noClub?: boolean; setup?(x: Opened): void } = {},
): Promise<Opened> {
  const s = await suite.open({ bridge: true, viewport: { width: 1440, height: 900 } });
  const players = new PlayersFake(o.total ?? 3000).install(s.bridge!);
  const lists = new ListsFake().install(s.bridge!);
  const whole = new WholeSearchFake(lists).install(s.bridge!);
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  if (o.gameDate !== undefined || o.noClub) {
    const active = snapshot({ ...(o.gameDate !== undefined ? { gameDate: o.gameDate } : {}), ...(o.noClub ? { manager: null } : {}) });
    s.bridge!.on("overview", () => overviewWith(active));
  }
  o.setup?.({ s, players, lists, whole });
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator(".filter-sentence").waitFor();
  return { s, players, lists, whole };
}

const sentence = (s: PageSession) => s.page.locator(".filter-sentence").innerText();
const lastQuery = (s: PageSession) => s.bridge!.callsOf("query_players").at(-1)!.args.query as PlayerQuery;
const filters = (s: PageSession) => s.page.evaluate(() => window.qvPlayers().filters) as Promise<PlayerFilters>;
const token = (s: PageSession, name: string | RegExp) => s.page.locator(".filter-sentence .token", { hasText: name });
const toggle = (s: PageSession, name: string) => s.page.getByRole("button", { name, exact: true });
const pressed = async (s: PageSession, name: string) => (await toggle(s, name).getAttribute("aria-pressed")) === "true";
const dialog = (s: PageSession) => s.page.getByRole("dialog", { name: "Filters" });
const toastText = (s: PageSession) => s.page.locator(".toast:not(.top-error) .toast-text").innerText();

const done = closeChecked;

const shots = (s: PageSession, name: string) => themedShots(s, "filters", name);

describe("the filter bar", () => {
  const suite = browserSuite();

  it("reads the default search, and edits the age through a pending copy that only a valid change applies", async () => {
    const { s } = await openPlayers(suite);
    assert.equal(await sentence(s), DEFAULT_SENTENCE);
    const asked = () => s.bridge!.callsOf("query_players").length;

    await token(s, "any age").click();
    const min = s.page.getByRole("textbox", { name: "Age minimum" });
    await min.fill("30");
    await s.page.getByRole("textbox", { name: "Age maximum" }).fill("20");
    await s.page.getByText("A minimum is above its maximum").waitFor();
    const before = asked();
    await s.page.getByRole("button", { name: "Done" }).click();
    assert.equal(await s.page.locator(".token-popover").count(), 0);
    assert.equal((await filters(s)).ageMin, undefined);

    await token(s, "any age").click();
    await min.fill("18");
    await s.page.getByRole("textbox", { name: "Age maximum" }).fill("21");
    await s.page.keyboard.press("Enter");
    await until(() => asked() > before, "the search with the age");
    assert.deepEqual([lastQuery(s).filters.ageMin, lastQuery(s).filters.ageMax], [18, 21]);
    assert.match(await sentence(s), /, aged 18–21,/);

    // Escape drops the copy and gives the focus back to the token.
    await token(s, "18–21").click();
    await min.fill("19");
    await s.page.keyboard.press("Escape");
    assert.equal((await filters(s)).ageMin, 18);
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "18–21");

    // A click outside applies a valid change; an arrow key in an empty maximum starts at 45.
    await token(s, "18–21").click();
    await s.page.getByRole("textbox", { name: "Age maximum" }).fill("");
    await s.page.getByRole("textbox", { name: "Age maximum" }).press("ArrowUp");
    assert.equal(await s.page.getByRole("textbox", { name: "Age maximum" }).inputValue(), "45");
    await s.page.mouse.click(1300, 800);
    assert.equal((await filters(s)).ageMax, 45);
    await done(s);
  });

  it("applies the positions at once, clears them with the familiarity token, and draws its popover", async () => {
    const { s } = await openPlayers(suite);
    await token(s, "any position").click();
    await s.page.getByRole("group", { name: "Positions (match any)" }).getByRole("button", { name: "DC" }).click();
    await until(() => JSON.stringify(s.bridge!.callsOf("query_players").at(-1)!.args) .includes('"positions":["DC"]'), "the DC search");
    await s.page.getByRole("group", { name: "Positions (match any)" }).getByRole("button", { name: "DL" }).click();
    assert.equal(await s.page.locator(".token-popover").count(), 1);
    await shots(s, "positions-popover");
    await s.page.keyboard.press("Escape");
    assert.match(await sentence(s), /players at DC or DL, accomplished or better,/);
    await token(s, "accomplished or better").click();
    await s.page.getByRole("button", { name: "Natural" }).click();
    assert.equal((await filters(s)).positionMinRating, 18);
    await s.page.locator(".token-popover").getByRole("button", { name: "Clear" }).click();
    const f = await filters(s);
    assert.deepEqual([f.positions, f.positionMinRating], [[], undefined]);
    assert.match(await sentence(s), /players at any position, of any age/);
    await done(s);
  });

  it("keeps free agents and approach apart, disables what the save cannot answer, and clears all but the target", async () => {
    const { s } = await openPlayers(suite, { gameDate: null, noClub: true });
    assert.equal(await toggle(s, "Expiring within 6 months").isDisabled(), true);
    assert.equal(await toggle(s, "Best for my XI").isDisabled(), true);
    await toggle(s, "Can approach to sign").click();
    await toggle(s, "Free agents").click();
    assert.deepEqual([await pressed(s, "Free agents"), await pressed(s, "Can approach to sign")], [true, false]);
    await toggle(s, "Can approach to sign").click();
    assert.deepEqual([await pressed(s, "Free agents"), await pressed(s, "Can approach to sign")], [false, true]);
    await toggle(s, "Release clause").click();
    await toggle(s, "Transfer listed").click();
    await s.page.getByRole("button", { name: "All filters (3)" }).waitFor();
    assert.match(await sentence(s), /with a release clause, transfer listed, who can be approached to sign, sorted by/);

    // Recruiting for a women's club, with an interest filter: Clear filters keeps all three.
    await s.page.evaluate(() => {
      const f = window.qvPlayers().filters;
      window.qvFrame.handToPlayers({
        filters: { ...f, gender: "Female", targetClubUid: "1024", interest: { mode: "loan", level: "likely" } },
        sort: window.qvPlayers().sort,
      });
    });
    await s.page.getByText(", who'd likely join Westford Town on loan").waitFor();
    assert.equal(await toggle(s, "Best for my XI").isDisabled(), false);
    await toggle(s, "Best for my XI").click();
    let f = await filters(s);
    assert.deepEqual(f.xiFit, { clubUid: "1024" });
    assert.equal((await s.page.evaluate(() => window.qvPlayers().sort)).field, "roleScore");
    assert.match(await sentence(s), /sorted by XI gain, biggest first$/);
    await s.page.getByRole("button", { name: "Clear filters" }).click();
    f = await filters(s);
    assert.deepEqual([f.gender, f.targetClubUid, f.interest, f.approach, f.xiFit], ["Female", "1024", { mode: "loan", level: "likely" }, undefined, undefined]);
    await s.page.getByRole("button", { name: "All filters (1)" }).waitFor();
    await done(s);
  });

  it("names a role the catalogue lacks from its id, sorts from its popover, and draws several tokens and chips", async () => {
    const { s } = await openPlayers(suite, { total: 240 });
    await s.page.evaluate(() =>
      window.qvFrame.handToPlayers({
        filters: {
          ...window.qvPlayers().filters,
          role: { id: "InsideForwardLeft", minScore: 68 },
          positions: ["AML", "STC"],
          caMin: 120,
          wonderkids: { maxAge: 21, minPa: 150 },
          nations: ["Spain"],
          foot: "left",
          text: "  ar ",
          statRanges: [{ key: "goals", min: 0.4 }],
        },
        sort: { field: "roleScore", direction: "desc", attribute: null, paOriginal: false },
      }),
    );
    await s.page.getByText("Inside Forward Left 68+").waitFor();
    assert.equal(
      await sentence(s),
      "Men's players at AML or STC, accomplished or better, as Inside Forward Left 68+, of any age, with CA 120+, Wonderkids, from Spain, left-footed, 1 stat limit, named like “ar”, sorted by Role score, highest first",
    );
    await shots(s, "bar-tokens-and-chips");
    await token(s, "Role score, highest first").click();
    await s.page.locator(".sort-choices").getByRole("button", { name: "Age", exact: true }).click();
    assert.match(await sentence(s), /sorted by age, youngest first$/);
    await token(s, "age, youngest first").click();
    await s.page.locator(".sort-choices").getByRole("button", { name: /^Age/ }).click();
    assert.match(await sentence(s), /sorted by age, oldest first$/);
    await token(s, "from Spain").click();
    await s.page.getByRole("button", { name: "Change in All filters" }).click();
    await dialog(s).getByRole("tab", { name: "Main filters", selected: true }).waitFor();
    await dialog(s).getByRole("button", { name: "Close filters" }).click();
    await token(s, "1 stat limit").click();
    await s.page.getByRole("button", { name: "Change in All filters" }).click();
    await dialog(s).getByRole("tab", { name: "Stats (1)", selected: true }).waitFor();
    await s.page.keyboard.press("Escape");
    await token(s, "“ar”").click();
    await s.page.getByRole("button", { name: "Clear the search" }).click();
    assert.equal((await filters(s)).text, undefined);
    await done(s);
  });
});

describe("the filter dialog", () => {
  const suite = browserSuite();

  it("opens Stats from Top performers with the box off, and sets the group from the first position", async () => {
    const { s } = await openPlayers(suite);
    await token(s, "any position").click();
    await s.page.getByRole("group", { name: "Positions (match any)" }).getByRole("button", { name: "DL" }).click();
    await s.page.keyboard.press("Escape");
    await toggle(s, "Top performers").click();
    const d = dialog(s);
    await d.getByRole("tab", { name: "Stats", selected: true }).waitFor();
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Stats");
    const box = d.getByRole("checkbox", { name: "Only the best at one stat this season" });
    assert.equal(await box.isChecked(), false);
    assert.equal(await d.getByRole("textbox", { name: "Top percent" }).isDisabled(), true);
    await box.check();
    assert.equal(await d.getByRole("combobox", { name: "Position group" }).inputValue(), "FB");
    const top = d.getByRole("textbox", { name: "Top percent" });
    await top.fill("75");
    await top.fill("12");
    await top.fill("");
    await top.pressSequentially("75");
    await top.blur();
    assert.equal(await top.inputValue(), "7");
    // A stat minimum of 0 is kept; an attribute minimum of 0 alone is no limit.
    await d.getByRole("spinbutton", { name: "Goals minimum" }).fill("0");
    await d.getByRole("tab", { name: "Stats (2)" }).waitFor();
    await shots(s, "dialog-stats");
    await d.getByRole("tab", { name: "Attributes" }).click();
    await d.getByRole("textbox", { name: "Pace minimum" }).fill("0");
    await d.getByRole("textbox", { name: "Finishing minimum" }).fill("15");
    await d.getByRole("textbox", { name: "Finishing maximum" }).fill("12");
    await d.getByText("Finishing: the minimum is above the maximum.").waitFor();
    assert.equal(await d.getByRole("button", { name: "Apply" }).isDisabled(), true);
    await d.getByRole("textbox", { name: "Finishing maximum" }).fill("18");
    await d.getByRole("tab", { name: "Attributes (1)" }).waitFor();
    await d.getByText("Changes not applied").waitFor();
    await shots(s, "dialog-attributes");
    await d.getByRole("button", { name: "Apply" }).click();
    const f = await filters(s);
    assert.deepEqual(f.attributes, [{ key: "finishing", min: 15, max: 18 }]);
    assert.deepEqual(f.statRanges, [{ key: "goals", min: 0 }]);
    assert.deepEqual(f.topPerformers, { key: "progressive_passes", top: 7, group: "FB", pool: "all" });
    assert.deepEqual(lastQuery(s).filters.topPerformers, f.topPerformers);
    await done(s);
  });

  it("applies the youth intakes at once with the other changes, and closes without applying on Cancel or Escape", async () => {
    const { s } = await openPlayers(suite);
    await s.page.getByRole("button", { name: "All filters" }).click();
    const d = dialog(s);
    await d.getByRole("textbox", { name: "Age minimum" }).fill("17");
    await d.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await filters(s)).ageMin, undefined);
    await s.page.getByRole("button", { name: "All filters" }).click();
    await d.getByRole("textbox", { name: "Age minimum" }).fill("17");
    await s.page.keyboard.press("Escape");
    assert.equal(await d.count(), 0);
    await s.page.getByRole("button", { name: "All filters" }).click();
    await d.getByRole("radiogroup", { name: "Availability" }).getByRole("radio", { name: "Injured" }).click();
    await d.getByRole("textbox", { name: "Age minimum" }).fill("17");
    await d.getByRole("button", { name: "Show the latest youth intakes" }).click();
    assert.equal(await d.count(), 0);
    const f = await filters(s);
    assert.deepEqual([f.regens, f.ageMin, f.ageMax, f.availability], ["only", undefined, 16, "injured"]);
    assert.match(await sentence(s), /aged up to 16, of any ability, regens only, injured,/);
    await done(s);
  });

  it("stores money typed in the display currency as pounds, and disables expiry windows without a game date", async () => {
    const { s } = await openPlayers(suite, {
      gameDate: null,
      settings: { currency: "Euro" },
      setup: ({ s }) => s.bridge!.on("currencies", () => [{ id: "EUR", name: "Euro", short: "Euro", symbol: "€", rate: 1.164101 }]),
    });
    await s.page.getByRole("button", { name: "All filters" }).click();
    const d = dialog(s);
    await d.getByRole("textbox", { name: "Value (€) maximum" }).fill("2000000");
    const expiry = d.getByRole("radiogroup", { name: "Expires within" });
    assert.deepEqual(
      await Promise.all(["Any", "3 months", "6 months", "12 months"].map((n) => expiry.getByRole("radio", { name: n }).isDisabled())),
      [false, true, true, true],
    );
    await d.getByText("This save has no game date, so expiry windows are unavailable.").waitFor();
    await d.getByRole("button", { name: "Can be approached" }).click();
    assert.equal(await d.getByRole("checkbox", { name: "Pre-contract possible now" }).isDisabled(), true);
    for (const n of ["Youth contract (compensation likely)", "Amateur (free)", "Non-contract (free)", "Pre-contract possible now"]) {
      if (n !== "Pre-contract possible now") await d.getByRole("checkbox", { name: n }).uncheck();
    }
    await d.getByRole("checkbox", { name: "Pre-contract possible now" }).isChecked();
    await shots(s, "dialog-main");
    await d.getByRole("button", { name: "Apply" }).click();
    const f = await filters(s);
    assert.equal(f.feeMax, 1_718_064);
    assert.deepEqual(f.approach, { youth: false, amateur: false, nonContract: false, preContract: true });
    await s.page.getByRole("button", { name: /^All filters/ }).click();
    assert.equal(await d.getByRole("textbox", { name: "Value (€) maximum" }).inputValue(), "2000000");
    await done(s);
  });

  it("matches nations without accents, offers at most 12, and Escape inside the picker closes only its list", async () => {
    const nations = [{ name: "Côte d'Ivoire", players: 410 }, ...Array.from({ length: 20 }, (_, i) => ({ name: `Nation ${i + 1}`, players: 100 + i }))];
    const { s } = await openPlayers(suite, {
      setup: ({ s }) => {
        s.bridge!.on("nations", () => nations);
        s.bridge!.reject("role_catalogue", { code: "DATABASE", message: "database error: locked" });
      },
    });
    await s.page.getByRole("button", { name: "All filters" }).click();
    const d = dialog(s);
    assert.deepEqual(await d.getByRole("combobox", { name: "FM27 role" }).locator("option").allInnerTexts(), ["Any role"]);
    const combo = d.getByRole("combobox", { name: "Nationality" });
    await combo.fill("nation");
    assert.equal(await d.getByRole("listbox", { name: "Nations" }).getByRole("option").count(), 12);
    await combo.fill("cote");
    assert.deepEqual(await d.getByRole("listbox", { name: "Nations" }).getByRole("option").allInnerTexts(), ["Côte d'Ivoire\n410"]);
    await combo.press("Escape");
    assert.equal(await d.getByRole("listbox", { name: "Nations" }).count(), 0);
    assert.equal(await d.count(), 1);
    await combo.press("ArrowDown");
    await combo.press("Enter");
    await d.getByRole("button", { name: "Remove Côte d'Ivoire" }).waitFor();
    // Another tab and back: the nations are not asked again in this opening.
    await d.getByRole("tab", { name: "Attributes" }).click();
    await d.getByRole("tab", { name: "Main filters" }).click();
    assert.equal(s.bridge!.callsOf("nations").length, 1);
    assert.equal(await combo.getAttribute("placeholder"), "Add another nation");
    await d.getByRole("button", { name: "Apply" }).click();
    assert.deepEqual((await filters(s)).nations, ["Côte d'Ivoire"]);
    assert.match(await sentence(s), /from Côte d'Ivoire/);
    await done(s);
  });
});

describe("saved searches and the search banner", () => {
  const suite = browserSuite();

  it("loads a women's saved search, shows its banner until a filter changes, and deletes it from the banner", async () => {
    const { s, whole } = await openPlayers(suite, {
      setup: ({ whole }) => {
        whole.saved = [
          { id: "w-1", name: "Women's keepers", query: { filters: { gender: "Female", positions: ["GK"], shortlistId: "l-1" } as PlayerFilters, sort: { field: "age", direction: "asc" } } },
          { id: "m-1", name: "Young men", query: { filters: { ageMax: 21 } as PlayerFilters, sort: null as never } },
        ];
      },
    });
    const select = s.page.getByRole("combobox", { name: "Saved searches" });
    await select.selectOption({ label: "Women's keepers" });
    await s.page.locator(".search-banner").waitFor();
    assert.equal(await sentence(s), "Women's players at GK, accomplished or better, of any age, of any ability, sorted by age, youngest first");
    assert.equal((await filters(s)).shortlistId, undefined);
    assert.match(await s.page.locator(".search-banner").innerText(), /^Saved search Women's keepers: /);
    await shots(s, "saved-banner");

    await toggle(s, "Release clause").click();
    assert.equal(await s.page.locator(".search-banner").count(), 0);
    assert.equal(await select.inputValue(), "");
    await toggle(s, "Release clause").click();
    assert.equal(await s.page.locator(".search-banner").count(), 0);

    await select.selectOption({ label: "Young men" });
    assert.equal((await s.page.evaluate(() => window.qvPlayers().sort)).field, "ca");
    await s.page.locator(".search-banner").getByRole("button", { name: "Delete search" }).click();
    await s.page.getByRole("dialog", { name: "Delete “Young men”?" }).getByRole("button", { name: "Delete" }).click();
    await s.page.getByText("Deleted saved search “Young men”").waitFor();
    assert.deepEqual(whole.saved.map((x) => x.id), ["w-1"]);
    assert.equal(await s.page.locator(".search-banner").count(), 0);
    assert.equal((await filters(s)).ageMax, 21);
    await done(s);
  });

  it("saves from the bar under the typed name, and shows a refusal in the top bar", async () => {
    const { s, whole } = await openPlayers(suite);
    await toggle(s, "Transfer listed").click();
    await s.page.getByRole("button", { name: "Save search" }).click();
    await s.page.getByRole("textbox", { name: "Search name" }).fill("  Listed  ");
    await s.page.getByRole("dialog", { name: "Save search" }).getByRole("button", { name: "Save" }).click();
    await until(() => whole.saved.length === 1, "the saved search");
    assert.equal(whole.saved[0]!.name, "Listed");
    assert.deepEqual(whole.saved[0]!.query.sort, { field: "ca", direction: "desc", attribute: null, paOriginal: false });
    assert.equal((whole.saved[0]!.query.filters as PlayerFilters).transferListed, true);
    assert.equal("inFmShortlist" in whole.saved[0]!.query.filters, false);
    await s.page.waitForFunction(() => (document.querySelector("select[aria-label='Saved searches']") as HTMLSelectElement | null)?.value === "s-1");
    await s.page.getByRole("button", { name: "Delete this saved search" }).waitFor();

    s.bridge!.reject("save_search", { code: "INVALID_QUERY", message: "Those filters cannot be saved" });
    await s.page.getByRole("button", { name: "Save search" }).click();
    await s.page.getByRole("textbox", { name: "Search name" }).fill("Again");
    await s.page.getByRole("textbox", { name: "Search name" }).press("Enter");
    await s.page.locator(".top-error").getByText("Those filters cannot be saved").waitFor();
    await done(s);
  });

  it("shows the better banner for a hand-off, saves it at once and clears it", async () => {
    const { s, whole } = await openPlayers(suite);
    await s.page.evaluate(() => {
      const filters = { ...window.qvPlayers().filters, positions: ["STC"], role: { id: "AdvancedForward", minScore: 71 }, caMin: 130 };
      window.qvFrame.handToPlayers({
        filters,
        sort: { field: "roleScore", direction: "desc", attribute: null, paOriginal: false },
        context: {
          kind: "better",
          filters,
          record: { clubUid: "1024", clubName: "Westford Town", roleId: "AdvancedForward", roleName: "Advanced Forward", position: "STC", minScore: 71, starterName: "J. Lund", starterCa: 140 },
        },
      });
    });
    const banner = s.page.locator(".search-banner");
    await banner.waitFor();
    assert.equal(await banner.locator("p").innerText(), "Better than J. Lund as Advanced Forward (ST) for Westford Town: role score 71 or more, CA 130 or more.");
    await shots(s, "better-banner");
    await banner.getByRole("button", { name: "Save search" }).click();
    await s.page.getByText("Saved search “Better than J. Lund”").waitFor();
    assert.equal(whole.saved[0]!.name, "Better than J. Lund");
    await banner.getByText("Saved search Better than J. Lund:", { exact: false }).waitFor();
    await banner.getByRole("button", { name: "Clear" }).click();
    assert.equal(await banner.count(), 0);
    assert.equal(await sentence(s), DEFAULT_SENTENCE);
    await done(s);
  });
});

describe("whole-search actions", () => {
  const suite = browserSuite();

  it("saves the results as a list, asking again above 1,000 and never offering the list in scope", async () => {
    const { s, lists, players } = await openPlayers(suite, { total: 1200 });
    await s.page.getByText("1,200 players").waitFor();
    const button = s.page.getByRole("button", { name: "Save results as list…" });
    await s.page.getByRole("tab", { name: /Targets/ }).click();
    await button.click();
    const d = s.page.getByRole("dialog", { name: "Save results as a list" });
    await d.getByText("Adds all 1,200 players in these results, across every page.").waitFor();
    assert.deepEqual(await d.getByRole("combobox", { name: "Save to" }).locator("option").allInnerTexts(), ["A new list", "Favourites", "Empty"]);
    assert.equal(await d.getByRole("textbox", { name: "New list name" }).inputValue(), "Search results");
    await d.getByRole("button", { name: "Save" }).click();
    const large = s.page.getByRole("dialog", { name: "Save a large list?" });
    await large.getByText("That is 1,200 players. Lists work best with a focused search.").waitFor();
    await large.getByRole("button", { name: "Cancel" }).click();
    assert.equal(s.bridge!.callsOf("save_results_as_list").length, 0);

    players.total = 1000;
    await s.page.getByRole("tab", { name: /Favourites/ }).click();
    await s.page.getByText("1,000 players").waitFor();
    await button.click();
    await d.getByRole("combobox", { name: "Save to" }).selectOption({ label: "Targets" });
    await d.getByRole("button", { name: "Save" }).click();
    await s.page.getByText("Added to “Targets”: 19 players on the list").waitFor();
    const call = s.bridge!.callsOf("save_results_as_list")[0]!.args;
    assert.deepEqual([call.name, call.listId, (call.query as PlayerQuery).offset, (call.query as PlayerQuery).limit], [null, "l-1", 0, 500]);
    assert.equal((call.query as PlayerQuery).filters.shortlistId, "fav-1");
    assert.deepEqual(await s.page.evaluate(() => window.qvPlayers().scope), { kind: "list", id: "l-1" });
    assert.equal(lists.lists.find((l) => l.id === "l-1")!.count, 19);
    await done(s);
  });

  it("exports the CSV with the shown columns, shows its progress, and nothing on a cancelled dialog", async () => {
    const { s, whole } = await openPlayers(suite, { settings: { hideHidden: true, attributeColumns: ["pace", "consistency", "professionalism"], statColumns: ["goals"] } });
    s.bridge!.hold("export_csv");
    await s.page.getByRole("button", { name: "Export CSV" }).click();
    await s.page.getByRole("button", { name: "Exporting…" }).waitFor();
    assert.equal(await s.page.getByRole("button", { name: "Exporting…" }).isDisabled(), true);
    await until(() => s.bridge!.held.length === 1, "the held export");
    await s.bridge!.emit("export_progress", { lines: 500, total: 1234 });
    await s.page.getByText("500 of 1,234").waitFor();
    const q = s.bridge!.callsOf("export_csv")[0]!.args.query as PlayerQuery;
    assert.deepEqual([q.attributes, q.stats, q.offset, q.limit], [["pace"], ["goals"], 0, 500]);
    s.bridge!.held[0]!.resolve(1234);
    await s.page.getByText("Exported 1,234 players").waitFor();
    await s.page.getByRole("button", { name: "Export CSV" }).waitFor();

    await s.page.locator(".toast").getByRole("button", { name: "Dismiss" }).click();
    assert.equal(await s.page.getByText("Exported").count(), 0);
    await s.page.getByRole("button", { name: "Export CSV" }).click();
    await until(() => s.bridge!.held.length === 2, "the second export");
    s.bridge!.held[1]!.resolve(null);
    await s.page.getByRole("button", { name: "Export CSV" }).waitFor();
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await s.page.getByText("Exported").count(), 0);
    await done(s);
  });
});

describe("the value-for-money chart", () => {
  const suite = browserSuite();

  it("draws the spread with its verdicts, asks again for a new basis, not for a sort, and opens a card from a dot", async () => {
    const { s, whole } = await openPlayers(suite, { total: 25_000, settings: { wagePeriod: "month" } });
    whole.points.push({ uid: "3000009", name: "Nothing", output: 50, cost: 0, score: 0 });
    await toggle(s, "Value for money").click();
    await s.page.locator(".vfm-dot").first().waitFor();
    assert.equal(await s.page.locator(".vfm-dot").count(), 5);
    assert.deepEqual(
      [await s.page.locator(".vfm-bargain").count(), await s.page.locator(".vfm-fair").count(), await s.page.locator(".vfm-overpaid").count()],
      [2, 2, 1],
    );
    const call = s.bridge!.callsOf("vfm_points")[0]!.args.query as PlayerQuery;
    assert.deepEqual([call.limit, call.offset, call.attributes, call.filters.valueForMoney], [300, 0, [], { basis: "wage" }]);
    await s.page.getByRole("img", { name: "Season output against wage" }).getByText("Wage a month").waitFor();
    await s.page.getByText("This search is very broad", { exact: false }).waitFor();
    assert.match(await sentence(s), /judged on value for money against wage, sorted by value for money, best first$/);
    await shots(s, "vfm-chart");

    const asked = s.bridge!.callsOf("vfm_points").length;
    await token(s, "value for money, best first").click();
    await s.page.locator(".sort-choices").getByRole("button", { name: "Name", exact: true }).click();
    await until(() => lastQuery(s).sort.field === "name", "the sort by name");
    assert.equal(s.bridge!.callsOf("vfm_points").length, asked);

    const queriesBefore = s.bridge!.callsOf("query_players").length;
    await s.page.getByRole("radio", { name: "Against value" }).click();
    await until(() => s.bridge!.callsOf("vfm_points").length === asked + 1, "the points against value");
    await until(() => s.bridge!.callsOf("query_players").length > queriesBefore, "the results against value");
    assert.deepEqual(lastQuery(s).filters.valueForMoney, { basis: "value" });
    await s.page.getByRole("img", { name: "Season output against value" }).getByText("Transfer value").waitFor();

    await s.page.locator('.vfm-dot[data-uid="3000003"]').click();
    assert.equal((await s.page.evaluate(() => window.qvPlayers().open))?.uid, "3000003");
    await done(s);
  });

  it("says why nothing is drawn, and leaves out the very broad sentence at 20,000", async () => {
    const { s, whole } = await openPlayers(suite, { total: 20_000 });
    whole.points = [];
    await toggle(s, "Value for money").click();
    await s.page.getByText("No players in this search have enough minutes and a wage to judge.").waitFor();
    assert.equal(await s.page.getByText("This search is very broad", { exact: false }).count(), 0);
    await done(s);
  });
});
