// The Players section in Chromium over the fake host bridge: the results table
// (paging, generations, the virtual grid, sorting, columns, keyboard), the
// search state rules, Recruiting for and the lists bar.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { PlayerFilters, PlayerQuery } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageOptions, type PageSession } from "../harness/browser";
import { pauseClock, settingsWith, until } from "../harness/frame-fixtures";
import { cellsCrossingEdges, gridScroll, shownTooltip } from "../harness/layout-checks.mjs";
import { generatedRow, ListsFake, PlayersFake } from "../harness/players-fixtures";

const PROBE = "/__probe__/players";
const DEFAULTS: PlayerFilters = {
  gender: "Male",
  feeKnownOnly: false,
  freeAgentsOnly: false,
  positions: [],
  positionMinRating: 15,
  excludeTargetPlayers: true,
  includeTargetLoanedOut: true,
};

interface Opened {
  s: PageSession;
  players: PlayersFake;
  lists: ListsFake;
}

type Suite = ReturnType<typeof browserSuite>;

async function openPlayers(
  suite: Suite,
  o: { total?: number; settings?: Record<string, unknown>; setup?(x: Opened): void; page?: PageOptions } = {},
): Promise<Opened> {
  const s = await suite.open({ bridge: true, ...o.page });
  const players = new PlayersFake(o.total ?? 6000).install(s.bridge!);
  const lists = new ListsFake().install(s.bridge!);
  // No update or changes banner above the list: these tests place the list's
  // own popovers and toasts in the window.
  s.bridge!.on("check_for_update", () => ({
    current: "1.5.3", latest: null, newer: false, url: null, notes: null, canInstall: false,
  }));
  s.bridge!.on("changes_since_last_load", () => ({ previousDate: null, currentDate: null, items: [] }));
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  o.setup?.({ s, players, lists });
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  return { s, players, lists };
}

const queries = (s: PageSession) => s.bridge!.callsOf("query_players");
const lastQuery = (s: PageSession) => queries(s).at(-1)!.args.query as PlayerQuery;
const countText = (s: PageSession) => s.page.locator(".results-count").innerText();
const headings = (s: PageSession) => s.page.locator(".grid-head [role=columnheader]").allInnerTexts();
const rowCount = (s: PageSession) => s.page.locator(".grid-body .grid-row").count();
const changeSettings = (s: PageSession, over: Record<string, unknown>) =>
  s.page.evaluate((o) => window.qvFrame.changeSettings({ ...window.qvFrame.settings, ...o }), over);

const done = closeChecked;

const shots = (s: PageSession, name: string) => themedShots(s, "players", name);

describe("the players list", () => {
  const suite = browserSuite();

  it("reads one player, and no players over the empty message", async () => {
    const { s, players } = await openPlayers(suite, { total: 1 });
    await s.page.getByText("1 player", { exact: true }).waitFor();
    assert.deepEqual(lastQuery(s), {
      filters: { ...DEFAULTS, inFmShortlist: false },
      sort: { field: "ca", direction: "desc", attribute: null, paOriginal: false, stars: false },
      offset: 0,
      limit: 200,
      attributes: [],
      stats: [],
    });
    players.total = 0;
    await s.page.getByRole("searchbox", { name: "Search players by name or club" }).fill("nobody");
    await s.page.getByRole("searchbox", { name: "Search players by name or club" }).press("Enter");
    await s.page.getByText("No players match these filters.").waitFor();
    assert.equal(await countText(s), "0 players");
    assert.equal(lastQuery(s).filters.text, "nobody");
    await done(s);
  });

  it("reads missing fields as no value, and shows a failed page's message until a page arrives", async () => {
    const { s, players } = await openPlayers(suite, {
      total: 3,
      setup: ({ s }) => s.bridge!.reject("query_players", { code: "INVALID_QUERY", message: "Unknown attribute pace" }),
    });
    await s.page.getByRole("alert").getByText("Unknown attribute pace").waitFor();
    assert.equal(await countText(s), "Searching…");
    await s.page.getByText("Searching players…").waitFor();
    players.rows = (i) => ({ uid: `u${i}`, name: null, stats: null, attributes: null }) as never;
    players.install(s.bridge!);
    await s.page.getByRole("searchbox", { name: "Search players by name or club" }).fill("x");
    await s.page.getByRole("searchbox", { name: "Search players by name or club" }).press("Enter");
    await s.page.getByText("3 players").waitFor();
    assert.equal(await s.page.getByRole("alert").count(), 0);
    assert.equal(await s.page.getByText("Unnamed").count(), 3);
    await done(s);
  });

  it("keeps a new order's rows out of sight and out of reach until its page arrives, then draws each row's own cells", async () => {
    const { s, players } = await openPlayers(suite, { total: 6000 });
    await s.page.locator(".grid-row[data-uid]").first().waitFor();
    const firstRow = s.page.locator('.grid-row[aria-rowindex="2"]');
    assert.equal(await firstRow.getAttribute("data-uid"), "3000000");
    assert.equal(await firstRow.locator(".chip-fm").count(), 0);
    // The new first row is on the FM shortlist: the elements drawn again must gain its chip.
    players.rows = (i) => generatedRow(i === 0 ? 3 : i + 5000);
    s.bridge!.hold("query_players");
    await s.page.locator(".grid-head").getByRole("button", { name: "Name" }).click();
    await until(() => s.bridge!.held.length === 1, "the new order's first page");
    await s.page.getByText("Searching players…").waitFor();
    assert.equal(await s.page.locator(".grid-row[data-uid], .grid-box .grid-row[aria-rowindex]").count(), 0);
    assert.equal(await s.page.locator(".grid-box").getAttribute("aria-hidden"), "true");
    assert.equal(await s.page.locator(".grid-box").evaluate((el) => el.getBoundingClientRect().height), 0);
    const held = s.bridge!.held[0]!;
    held.resolve(players.answer(held.call.args));
    await s.page.locator('.grid-row[data-uid="3000003"][aria-rowindex="2"]').waitFor();
    assert.equal(await s.page.locator(".grid-box").getAttribute("aria-hidden"), null);
    assert.equal(await firstRow.locator(".chip-fm").count(), 1);
    assert.equal(await firstRow.locator(".player-name").innerText(), "Player 4");
    assert.equal(await s.page.locator('.grid-row[aria-rowindex="3"]').getAttribute("data-uid"), String(3_000_000 + 5001));
    await done(s);
  });

  it("draws only the rows in view and 20 each side, and fetches only the pages that come into view", async () => {
    const { s } = await openPlayers(suite, { total: 6000 });
    await s.page.getByText("6,000 players").waitFor();
    await s.page.locator(".grid-row[data-uid]").first().waitFor();
    const body = s.page.locator(".grid-body");
    // The heading row sticks to the scroller's top and covers the rows under it.
    const height = await body.evaluate((el) => el.clientHeight - el.querySelector<HTMLElement>(".grid-head")!.offsetHeight);
    const inView = Math.ceil(height / 34);
    assert.equal(await rowCount(s), inView + 20);
    assert.equal(await s.page.locator(".grid-box").evaluate((el) => el.style.height), `${6000 * 34}px`);
    assert.equal(await s.page.locator(".grid-row").nth(3).evaluate((el) => el.style.transform), `translateY(${3 * 34}px)`);
    assert.deepEqual(queries(s).map((c) => (c.args.query as PlayerQuery).offset), [0]);

    await body.evaluate((el) => (el.scrollTop = 5000 * 34));
    const first = 5000 - 20;
    const last = 5000 + inView - 1 + 20;
    const wanted = [];
    for (let p = Math.floor(first / 200); p <= Math.floor(last / 200); p++) wanted.push(p * 200);
    await s.page.locator('.grid-row[aria-rowindex="5002"][data-uid]').waitFor();
    const offsets = queries(s).map((c) => (c.args.query as PlayerQuery).offset);
    assert.deepEqual(offsets, [0, ...wanted]);
    assert.equal(new Set(queries(s).map((c) => `${c.args.generation}:${(c.args.query as PlayerQuery).offset}`)).size, offsets.length);
    const rendered = await s.page.locator(".grid-row").evaluateAll((rows) => rows.map((r) => Number(r.getAttribute("aria-rowindex")) - 2));
    assert.deepEqual([Math.min(...rendered), Math.max(...rendered)], [first, last]);

    const uids = await s.page.evaluate(() => window.qvPlayers().loadedUids);
    assert.equal(uids.length, 600);
    assert.deepEqual([uids[0], uids[199], uids[200], uids[599]], ["3000000", "3000199", "3004800", "3005199"]);

    await body.evaluate((el) => (el.scrollTop = 0));
    await s.page.locator('.grid-row[aria-rowindex="2"][data-uid]').waitFor();
    await s.page.locator('.grid-row[data-uid="3000002"]').click();
    assert.equal(await s.page.evaluate(() => window.qvPlayers().open?.uid), "3000002");
    await s.page.getByRole("dialog", { name: "Player card" }).waitFor();
    await s.page.keyboard.press("Escape");
    await s.page.locator('.grid-row[data-uid="3000004"]').click({ button: "right", position: { x: 300, y: 10 } });
    const state = await s.page.evaluate(() => window.qvPlayers());
    assert.deepEqual([state.open, state.selected, state.rowMenu?.uid], [null, "3000004", "3000004"]);
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(queries(s).length, offsets.length, "scrolling back fetches nothing");
    await done(s);
  });

  it("drops the reply of an older generation and shows the later search's count", async () => {
    const { s, players } = await openPlayers(suite, { total: 500, setup: ({ s }) => s.bridge!.hold("query_players") });
    await until(() => s.bridge!.held.length === 1, "the first page");
    s.bridge!.held[0]!.resolve(players.answer(s.bridge!.held[0]!.call.args));
    await s.page.getByText("500 players").waitFor();
    await pauseClock(s.page);
    const box = s.page.getByRole("searchbox", { name: "Search players by name or club" });
    await box.fill("ta");
    await s.page.clock.runFor(300);
    await until(() => s.bridge!.held.length === 2, "the first search");
    await box.fill("tam");
    await s.page.clock.runFor(300);
    await until(() => s.bridge!.held.length === 3, "the second search");
    const [, older, newer] = s.bridge!.held;
    assert.deepEqual([older!.call.args.generation, newer!.call.args.generation], [2, 3]);
    assert.equal((newer!.call.args.query as PlayerQuery).filters.text, "tam");
    assert.equal(await countText(s), "Searching…");
    newer!.resolve(players.answer(newer!.call.args, 42));
    await s.page.getByText("42 players").waitFor();
    older!.resolve(players.answer(older!.call.args, 7));
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(await countText(s), "42 players");
    await done(s);
  });

  it("refreshes after a new favourite with the rows kept on screen, and updates the star when the reply lands", async () => {
    const { s, players } = await openPlayers(suite, { total: 300 });
    const star = s.page.getByRole("button", { name: "Add Player 1 to Favourites" });
    await star.waitFor();
    assert.equal(await star.getAttribute("title"), "Add to Favourites");
    s.bridge!.hold("query_players");
    await star.click();
    await until(() => s.bridge!.held.length === 1, "the refreshed page");
    assert.deepEqual(s.bridge!.callsOf("toggle_favourite").map((c) => c.args), [{ uid: "3000000" }]);
    const held = s.bridge!.held[0]!;
    assert.equal(held.call.args.generation, 2);
    assert.equal((held.call.args.query as PlayerQuery).offset, 0);
    // The old rows stay while the new page is on its way.
    assert.equal(await countText(s), "300 players");
    await s.page.getByRole("button", { name: "Add Player 1 to Favourites" }).waitFor();
    held.resolve(players.answer(held.call.args));
    const on = s.page.getByRole("button", { name: "Remove Player 1 from Favourites" });
    await on.waitFor();
    assert.equal(await on.getAttribute("aria-pressed"), "true");
    assert.equal(await on.innerText(), "★");
    await done(s);
  });

  it("moves the selection with Up and Down through the loaded rows and stays at both ends", async () => {
    const { s } = await openPlayers(suite, { total: 30 });
    await s.page.getByText("30 players").waitFor();
    const body = s.page.locator(".grid-body");
    await body.focus();
    const selected = () => s.page.locator('.grid-row[aria-selected="true"]').getAttribute("data-uid");
    await s.page.keyboard.press("ArrowUp");
    assert.equal(await selected(), "3000000");
    await s.page.keyboard.press("ArrowUp");
    assert.equal(await selected(), "3000000");
    for (let i = 0; i < 29; i++) await s.page.keyboard.press("ArrowDown");
    assert.equal(await selected(), "3000029");
    await s.page.keyboard.press("ArrowDown");
    assert.equal(await selected(), "3000029");
    const scrolled = await body.evaluate((el) => el.scrollTop + el.clientHeight >= 30 * 34 - 1);
    assert.ok(scrolled, "the last row is scrolled into view");
    await s.page.keyboard.press("Enter");
    assert.equal(await s.page.evaluate(() => window.qvPlayers().open?.uid), "3000029");
    // Closing the card gives the focus back to the table.
    await s.page.keyboard.press("Escape");
    await s.page.keyboard.press("Shift+F10");
    const row = await s.page.locator('.grid-row[data-uid="3000029"]').boundingBox();
    const state = await s.page.evaluate(() => window.qvPlayers());
    assert.equal(state.open, null);
    assert.deepEqual(state.rowMenu, { uid: "3000029", x: row!.x + 40, y: row!.y + row!.height, name: "Player 30", favourite: false });
    await done(s);
  });

  it("sorts from the headings with the arrow and sort state on the active one", async () => {
    const { s } = await openPlayers(suite, { total: 400 });
    await s.page.getByText("400 players").waitFor();
    const ca = s.page.getByRole("columnheader", { name: "CA", exact: true });
    assert.equal(await ca.getAttribute("aria-sort"), "descending");
    const age = s.page.getByRole("columnheader", { name: "Age", exact: true });
    assert.equal(await age.getAttribute("aria-sort"), "none");
    await age.getByRole("button").click();
    await until(() => lastQuery(s).sort.field === "age", "the age sort");
    assert.deepEqual([lastQuery(s).sort.direction, await age.getAttribute("aria-sort"), await age.innerText()], ["desc", "descending", "Age ▼"]);
    await age.getByRole("button").click();
    await until(() => lastQuery(s).sort.direction === "asc", "ascending");
    assert.equal(await age.innerText(), "Age ▲");
    await s.page.getByRole("columnheader", { name: "PA", exact: true }).getByRole("button").click();
    const paShows = s.page.getByRole("combobox", { name: "PA shows" });
    await paShows.selectOption("original potential");
    await until(() => lastQuery(s).sort.paOriginal === true, "the original potential");
    assert.deepEqual([lastQuery(s).sort.field, lastQuery(s).sort.direction], ["pa", "desc"]);
    await s.page.getByRole("columnheader", { name: "Name", exact: true }).getByRole("button").click();
    await until(() => lastQuery(s).sort.field === "name", "the name sort");
    assert.deepEqual([lastQuery(s).sort.direction, lastQuery(s).sort.paOriginal], ["asc", true]);
    assert.equal(await paShows.count(), 0);
    await done(s);
  });

  it("in hide-ability mode sends a stored At 24 sort as CA descending with stars, without the At 24 column", async () => {
    const { s } = await openPlayers(suite, { total: 400, settings: { hideAbility: true, defaultSortField: "outlook" } });
    await until(() => queries(s).some((c) => (c.args.query as PlayerQuery).sort.stars === true), "a hide-ability request");
    await s.page.getByText("400 players").waitFor();
    assert.deepEqual(lastQuery(s).sort, { field: "ca", direction: "desc", attribute: null, paOriginal: false, stars: true });
    const heads = await headings(s);
    assert.ok(!heads.includes("At 24"));
    assert.ok(heads.includes("Ability ▼") && heads.includes("Potential"), heads.join("|"));
    await shots(s, "hide-ability");
    await done(s);
  });

  it("lays out the grid by the rule: template, minimum width, and one scroller whose bars sit beside the tracks", async () => {
    const { s } = await openPlayers(suite, { total: 400, settings: { hiddenColumns: ["foot", "development", "release", "wage"] } });
    await s.page.getByText("400 players").waitFor();
    const grid = () =>
      s.page.evaluate(() => {
        const head = document.querySelector<HTMLElement>(".grid-head")!;
        const body = document.querySelector<HTMLElement>(".grid-body")!;
        const row = document.querySelector<HTMLElement>(".grid-row[data-uid]")!;
        const cells = (el: HTMLElement) => [...el.children].map((c) => Math.round(c.getBoundingClientRect().left));
        return {
          template: head.style.gridTemplateColumns,
          minWidth: document.querySelector<HTMLElement>(".results-grid")!.style.minWidth,
          headLefts: cells(head),
          rowLefts: cells(row),
          sideways: body.scrollWidth > body.clientWidth,
        };
      });
    const narrow = await grid();
    assert.equal(narrow.template, "30px minmax(170px, 2.2fr) 46px 80px minmax(130px, 1.6fr) minmax(90px, 1fr) 54px 58px 52px 82px 96px minmax(150px, 1.5fr)");
    assert.equal(narrow.minWidth, "1180px");
    assert.deepEqual(narrow.headLefts, narrow.rowLefts, "the headings line up with the cells");
    assert.equal(narrow.sideways, false);
    await changeSettings(s, { hiddenColumns: [], attributeColumns: ["pace", "finishing"], statColumns: ["goals"] });
    await s.page.getByRole("columnheader", { name: "Gls" }).waitFor();
    const wide = await grid();
    assert.equal(wide.minWidth, `${1490 + 44 + 44 + 84}px`);
    assert.equal(wide.sideways, true);
    assert.deepEqual(wide.headLefts, wide.rowLefts, "the headings line up with the cells");
    assert.deepEqual(lastQuery(s).attributes, ["pace", "finishing"]);
    assert.deepEqual(lastQuery(s).stats, ["goals"]);
    await shots(s, "attribute-and-stat-columns");
    await done(s);
  });

  it("saves each chooser change as the whole settings record and falls back from a removed sorted column", async () => {
    const { s } = await openPlayers(suite, { total: 400, settings: { attributeColumns: ["pace"] } });
    await s.page.getByText("400 players").waitFor();
    await s.page.getByRole("columnheader", { name: "Pac" }).getByRole("button").click();
    await until(() => lastQuery(s).sort.field === "attribute", "the attribute sort");
    assert.deepEqual([lastQuery(s).sort.attribute, lastQuery(s).sort.direction], ["pace", "desc"]);
    await s.page.getByRole("button", { name: "Columns (14)" }).click();
    const chooser = s.page.getByRole("dialog", { name: "Columns shown" });
    await shots(s, "column-chooser");
    await chooser.getByRole("checkbox", { name: "Pace" }).uncheck();
    await until(() => s.bridge!.callsOf("set_ui_settings").length === 1, "the settings save");
    const sent = s.bridge!.callsOf("set_ui_settings")[0]!.args.settings as Record<string, unknown>;
    assert.equal(Object.keys(sent).length, 20);
    assert.deepEqual(sent.attributeColumns, []);
    await until(() => lastQuery(s).sort.field === "ca", "the default sort");
    assert.deepEqual(lastQuery(s).attributes, []);

    await chooser.getByRole("checkbox", { name: "Foot" }).uncheck();
    await until(() => s.bridge!.callsOf("set_ui_settings").length === 2, "the second save");
    assert.deepEqual((s.bridge!.callsOf("set_ui_settings")[1]!.args.settings as Record<string, unknown>).hiddenColumns, ["foot"]);
    assert.ok(!(await headings(s)).includes("Foot"));
    s.bridge!.reject("set_ui_settings", { code: "INVALID_SETTING", message: "Those columns cannot be saved" });
    await chooser.getByRole("group", { name: "Technical" }).getByRole("button", { name: "All" }).click();
    await s.page.getByRole("alert").getByText("Those columns cannot be saved").waitFor();
    await chooser.getByRole("button", { name: "Done" }).click();
    assert.equal(await chooser.count(), 0);
    await done(s);
  });

  it("redraws every wage for a new wage period without asking the host again", async () => {
    const { s } = await openPlayers(suite, { total: 50 });
    await s.page.getByText("50 players").waitFor();
    await s.page.locator(".grid-row[data-uid] .cell-wage").first().waitFor();
    assert.equal(await s.page.locator(".grid-row[data-uid] .cell-wage").first().innerText(), "£42k");
    const before = queries(s).length;
    await changeSettings(s, { wagePeriod: "month" });
    await s.page.getByRole("columnheader", { name: "Wage/mth" }).waitFor();
    const wages = await s.page.locator(".grid-row[data-uid] .cell-wage").allInnerTexts();
    assert.ok(wages.length > 10 && wages.every((w) => w === "£182k"), wages.join(","));
    assert.equal(queries(s).length, before);
    await done(s);
  });

  it("takes a hand-off with value for money and a role: one role-type column, Value for money", async () => {
    const { s } = await openPlayers(suite, { total: 40 });
    await s.page.getByText("40 players").waitFor();
    const filters = { ...DEFAULTS, role: { id: "ap_s" }, valueForMoney: { basis: "wage" } };
    await s.page.evaluate((f) => window.qvFrame.handToPlayers({ filters: f, sort: { field: "roleScore", direction: "desc" } }), filters);
    await until(() => !!lastQuery(s).filters.valueForMoney, "the handed-over search");
    assert.equal(lastQuery(s).sort.field, "roleScore");
    const heads = await headings(s);
    assert.ok(heads.includes("Value for money ▼"), heads.join("|"));
    assert.ok(!heads.some((h) => h.startsWith("Role")));
    await done(s);
  });
});

describe("the players search state", () => {
  const suite = browserSuite();

  it("follows a new default gender while the filters are untouched, and not after a change", async () => {
    const { s } = await openPlayers(suite, { total: 10 });
    await s.page.getByText("10 players").waitFor();
    await changeSettings(s, { defaultGender: "Female" });
    await until(() => lastQuery(s).filters.gender === "Female", "women's football");
    const box = s.page.getByRole("searchbox", { name: "Search players by name or club" });
    await box.fill("ana");
    await box.press("Enter");
    await until(() => lastQuery(s).filters.text === "ana", "the text search");
    await changeSettings(s, { defaultGender: "Male" });
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(lastQuery(s).filters.gender, "Female");
    await done(s);
  });

  it("searches clubs from two letters 120 ms after the last key and uses only the latest reply", async () => {
    const { s } = await openPlayers(suite, { total: 10 });
    await s.page.getByText("10 players").waitFor();
    await pauseClock(s.page);
    await s.page.getByRole("button", { name: /^Recruiting for/ }).click();
    const field = s.page.getByRole("combobox", { name: "Search clubs" });
    s.bridge!.hold("search_clubs");
    await field.pressSequentially("ab");
    await s.page.clock.runFor(119);
    assert.equal(s.bridge!.callsOf("search_clubs").length, 0);
    await s.page.clock.runFor(1);
    await until(() => s.bridge!.held.length === 1, "the club search");
    assert.deepEqual(s.bridge!.held[0]!.call.args, { text: "ab" });
    await field.pressSequentially("c");
    await s.page.clock.runFor(120);
    await until(() => s.bridge!.held.length === 2, "the later club search");
    const [slow, fast] = s.bridge!.held;
    fast!.resolve([{ uid: "2200", name: "Abcott Ladies", gender: "Female", reputation: 2100, players: 24 }]);
    await s.page.getByRole("option", { name: /Abcott Ladies/ }).waitFor();
    slow!.resolve([{ uid: "2300", name: "Abbey Rovers", gender: "Male", reputation: 1500, players: 30 }]);
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await s.page.getByRole("listbox", { name: "Clubs" }).getByRole("option").allInnerTexts(), ["Abcott Ladies\n24 players"]);

    await field.press("ArrowDown");
    await field.press("Enter");
    await until(() => lastQuery(s).filters.targetClubUid === "2200", "the target club");
    assert.equal(lastQuery(s).filters.gender, "Female");
    await done(s);
  });

  it("shows the chosen club, sets the interest filter and keeps an interest sort only with a target", async () => {
    const { s } = await openPlayers(suite, {
      total: 60,
      setup: ({ s }) =>
        s.bridge!.on("club_profile", (a) =>
          a.uid === "1024"
            ? { uid: "1024", name: "Westford Town", gender: "Male", referenceCa: 131.4, referenceReputation: 3900, decodedPlayers: 31, topWage: 52000 }
            : { uid: String(a.uid), name: "Abcott Ladies", gender: "Female", referenceCa: 98, referenceReputation: 2100, decodedPlayers: 24, topWage: 4000 },
        ),
    });
    await s.page.getByText("60 players").waitFor();
    const button = s.page.getByRole("button", { name: /^Recruiting for/ });
    assert.equal(await button.textContent(), "Recruiting for Any club");
    await button.click();
    const panel = s.page.getByRole("dialog", { name: "Recruiting for" });
    await panel.getByText("Choose a club to see which players it could sign").waitFor();
    await shots(s, "recruiting-for-any-club");
    await panel.getByRole("button", { name: "Use my club: Westford Town" }).click();
    await until(() => lastQuery(s).filters.targetClubUid === "1024", "my club as target");
    await panel.getByText("Squad reference CA 131 from 31 players · men's football").waitFor();
    await panel.getByRole("button", { name: "Transfer" }).click();
    await until(() => lastQuery(s).filters.interest?.mode === "transfer", "the interest filter");
    assert.deepEqual(lastQuery(s).filters.interest, { mode: "transfer", level: "likely" });
    await panel.getByRole("combobox", { name: "Interest level" }).selectOption("possible");
    await until(() => lastQuery(s).filters.interest?.level === "possible", "the level");
    await shots(s, "recruiting-for-panel");
    await s.page.keyboard.press("Escape");
    assert.equal(await panel.count(), 0);
    assert.equal(await button.textContent(), "Recruiting for Westford Town");

    const heads = await headings(s);
    assert.deepEqual(heads.slice(-4), ["FM int.", "Transfer est.", "Loan est.", "Status"]);
    await s.page.getByRole("columnheader", { name: "Transfer est." }).getByRole("button").click();
    await until(() => lastQuery(s).sort.field === "transferInterest", "the interest sort");
    await s.setWindowSize(1840, 900);
    await s.page.locator(".grid-body").evaluate((el) => (el.scrollLeft = 0));
    await shots(s, "target-club-interest-columns");
    await s.setWindowSize(1440, 900);

    await button.click();
    await panel.getByRole("button", { name: "Change" }).click();
    await until(() => !lastQuery(s).filters.targetClubUid, "no target");
    assert.equal(lastQuery(s).sort.field, "ca");
    assert.equal(lastQuery(s).filters.interest, undefined);
    await panel.getByRole("button", { name: "Use my club: Westford Town" }).click();
    await until(() => lastQuery(s).sort.field === "transferInterest", "the interest sort back");
    await done(s);
  });

  it("recruits for my club when the setting is on", async () => {
    const { s } = await openPlayers(suite, { total: 5, settings: { recruitForMyClub: true } });
    await until(() => queries(s).some((c) => (c.args.query as PlayerQuery).filters.targetClubUid === "1024"), "my club as target");
    await done(s);
  });
});

describe("the lists bar", () => {
  const suite = browserSuite();

  it("creates a list with the name as typed, and nothing from spaces", async () => {
    const { s } = await openPlayers(suite, { total: 20 });
    await s.page.getByRole("tab", { name: "★ Favourites 3" }).waitFor();
    assert.deepEqual(await s.page.getByRole("tablist", { name: "Player lists" }).getByRole("tab").allInnerTexts(), [
      "All players", "In FM shortlist", "★ Favourites\n3", "Targets\n12", "Empty\n0",
    ]);
    await s.page.getByRole("button", { name: "+ New list" }).click();
    const field = s.page.getByRole("textbox", { name: "List name" });
    await field.fill("  Scouts  ");
    await field.press("Enter");
    await until(() => s.bridge!.callsOf("create_shortlist").length === 1, "the new list");
    assert.deepEqual(s.bridge!.callsOf("create_shortlist")[0]!.args, { name: "  Scouts  " });
    const tab = s.page.getByRole("tab", { name: "Scouts 0" });
    await tab.waitFor();
    assert.equal(await tab.getAttribute("aria-selected"), "true");
    await until(() => lastQuery(s).filters.shortlistId === "new-1", "the list's players");

    await s.page.getByRole("button", { name: "+ New list" }).click();
    await field.fill("   ");
    await field.press("Enter");
    await field.waitFor({ state: "detached" });
    await s.page.getByRole("button", { name: "+ New list" }).click();
    await field.fill("Later");
    await field.press("Escape");
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(s.bridge!.callsOf("create_shortlist").length, 1);
    await done(s);
  });

  it("renames the chosen list, and deletes it only when confirmed, back to All players", async () => {
    const { s } = await openPlayers(suite, { total: 20 });
    await s.page.getByRole("tab", { name: "Targets 12" }).click();
    await s.page.getByRole("button", { name: "Rename" }).click();
    const field = s.page.getByRole("textbox", { name: "List name" });
    assert.equal(await field.inputValue(), "Targets");
    await field.fill("Summer targets");
    await field.blur();
    await until(() => s.bridge!.callsOf("rename_shortlist").length === 1, "the rename");
    assert.deepEqual(s.bridge!.callsOf("rename_shortlist")[0]!.args, { id: "l-1", name: "Summer targets" });
    await s.page.getByRole("tab", { name: "Summer targets 12" }).waitFor();

    await s.page.getByRole("button", { name: "Delete list" }).click();
    const dialog = s.page.getByRole("dialog", { name: "Delete “Summer targets”?" });
    await dialog.getByText("This removes the list and its 12 entries. The players themselves stay in the database, and your notes are kept.").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal(s.bridge!.callsOf("delete_shortlist").length, 0);
    assert.equal(await s.page.getByRole("tab", { name: "Summer targets 12" }).getAttribute("aria-selected"), "true");
    await s.page.getByRole("button", { name: "Delete list" }).click();
    await dialog.getByRole("button", { name: "Delete list" }).click();
    await until(() => s.bridge!.callsOf("delete_shortlist").length === 1, "the delete");
    assert.deepEqual(s.bridge!.callsOf("delete_shortlist")[0]!.args, { id: "l-1" });
    await s.page.getByRole("tab", { name: "Summer targets 12" }).waitFor({ state: "detached" });
    assert.equal(await s.page.getByRole("tab", { name: "All players" }).getAttribute("aria-selected"), "true");
    await until(() => lastQuery(s).filters.shortlistId === undefined, "all players again");
    await done(s);
  });

  it("exports a list to FM, names its missing players, and clears both notes on All players", async () => {
    const { s } = await openPlayers(suite, {
      total: 12,
      setup: ({ lists }) => (lists.missing["l-1"] = [{ uid: "1999", name: "Sid Gale" }, { uid: "1998", name: null }]),
    });
    await s.page.getByRole("tab", { name: "Empty 0" }).click();
    await s.page.getByRole("button", { name: "Rename" }).waitFor();
    assert.equal(await s.page.getByRole("button", { name: "Export to FM" }).count(), 0);

    await s.page.getByRole("tab", { name: "Targets 12" }).click();
    const missing = s.page.getByText("Not in this save (2): Sid Gale, uid 1998. They stay on the list in case they return.");
    await missing.waitFor();
    await s.page.getByRole("button", { name: "Export to FM" }).click();
    const note = s.page.getByText('Saved to FM27\'s shortlists folder as "Targets.fmf". In FM, use Import Shortlist on the Shortlist screen.');
    await note.waitFor();
    await shots(s, "lists-bar-missing-players");
    s.bridge!.reject("export_fm_shortlist", { code: "NO_FM_FOLDER", message: "FM27's shortlists folder was not found. Open FM27 once, then try again." });
    await s.page.getByRole("button", { name: "Export to FM" }).click();
    await s.page.getByText("FM27's shortlists folder was not found. Open FM27 once, then try again.").waitFor();

    await s.page.getByRole("tab", { name: "All players" }).click();
    await missing.waitFor({ state: "detached" });
    assert.equal(await s.page.locator(".lists-note").count(), 0);
    await s.page.getByRole("tab", { name: "In FM shortlist" }).click();
    await s.page.getByText("Players on your in-game shortlist in this save.", { exact: false }).waitFor();
    await until(() => lastQuery(s).filters.inFmShortlist === true, "the in-game shortlist");
    await done(s);
  });

  it("names every player of a list whose players all left the save, and keeps them on it", async () => {
    const { s } = await openPlayers(suite, {
      total: 0,
      setup: ({ lists }) => {
        lists.lists.push({ id: "gone", name: "Old squad", count: 3, kind: "list", staffCount: 0 });
        lists.missing.gone = [{ uid: "11", name: "Ada Moss" }, { uid: "12", name: "Ben Ruiz" }, { uid: "13", name: "Cy Hall" }];
      },
    });
    await s.page.getByRole("tab", { name: "Old squad 3" }).click();
    await s.page.getByText("Not in this save (3): Ada Moss, Ben Ruiz, Cy Hall. They stay on the list in case they return.").waitFor();
    await s.page.getByText("No players match these filters.").waitFor();
    assert.equal(s.bridge!.callsOf("set_shortlist_member").length, 0);
    assert.equal(s.bridge!.callsOf("delete_shortlist").length, 0);
    await done(s);
  });
});

// Rows whose texts are longer than their cells: a long nation, a PA range
// with its mark, a status note of several parts, a long club and name.
function longRow(i: number) {
  if (i === 0) {
    return generatedRow(0, {
      nation: "United States",
      pa: -8,
      reachablePa: 128,
      growthStopped: true,
      injuredUntil: "2027-06-02",
      onLoan: true,
      loanParentName: "Real Ostia Club de Fútbol",
      transferListed: true,
      loanListed: true,
    });
  }
  if (i === 1) return generatedRow(1, { nation: "Bosnia and Herzegovina", pa: -9, reachablePa: null, clubName: "Sporting Clube Atlético Northvale United" });
  if (i === 2) return generatedRow(2, { name: "Maximiliano Alejandro Fernández-Castellanos", nation: "Trinidad and Tobago" });
  return generatedRow(i);
}

describe("the players list's layout", () => {
  const suite = browserSuite();
  const SIZES = [
    { width: 1440, height: 900 },
    { width: 1024, height: 640 },
  ];

  it("keeps every text inside its cell, ending cut texts with an ellipsis, at 1440 × 900 and 1024 × 640, light and dark", async () => {
    const { s } = await openPlayers(suite, { total: 400, setup: ({ players: p }) => void (p.rows = longRow) });
    await s.page.getByText("400 players").waitFor();
    await s.page.getByText("United States").waitFor();
    for (const size of SIZES) {
      await s.setWindowSize(size.width, size.height);
      for (const theme of ["light", "dark"] as const) {
        await s.emulateTheme(theme);
        assert.deepEqual(await s.page.evaluate(cellsCrossingEdges), [], `${size.width} × ${size.height} ${theme}`);
        await s.screenshot("players", `layout-${size.width}x${size.height}`, theme);
      }
      const nation = s.page.locator(".grid-row[data-uid='3000000'] .nation-name");
      assert.equal(await nation.innerText(), "United States");
      assert.ok(await nation.evaluate((el) => el.scrollWidth > el.clientWidth && getComputedStyle(el).textOverflow === "ellipsis"), "the nation is cut with an ellipsis");
      const pa = s.page.locator(".grid-row[data-uid='3000000'] .value-pa");
      assert.equal(await pa.innerText(), "130–160*");
      assert.ok(await pa.evaluate((el) => el.scrollWidth > el.clientWidth), "the PA range is cut");
    }
    await done(s);
  });

  it("gives a cut text's full text in the tooltip, and keeps tooltips at the window's edges inside it", async () => {
    const { s } = await openPlayers(suite, { total: 400, setup: ({ players: p }) => void (p.rows = longRow) });
    await s.page.getByText("400 players").waitFor();
    await s.page.getByText("United States").waitFor();
    const tip = async (hover: () => Promise<void>) => {
      await s.page.mouse.move(1, 1);
      await s.page.locator(".qv-tooltip").waitFor({ state: "detached" });
      await hover();
      await s.page.locator(".qv-tooltip").waitFor();
      return (await s.page.evaluate(shownTooltip))!;
    };
    for (const size of SIZES) {
      await s.setWindowSize(size.width, size.height);
      const row = s.page.locator(".grid-row[data-uid='3000000']");
      const nation = await tip(() => row.locator(".nation-name").hover());
      assert.equal(nation.text, "United States");
      const pa = await tip(() => row.locator(".value-pa").hover());
      assert.match(pa.text, /^130–160\*Can no longer reach this potential\./);
      const star = await tip(() => row.locator(".star-button").hover({ position: { x: 2, y: 8 } }));
      assert.equal(star.text, "Add to Favourites");
      assert.ok(star.inside, `the star's tooltip at ${JSON.stringify(star.box)}`);
      await s.screenshot("players", `tooltip-star-${size.width}`, "light");
      const columns = await tip(() => s.page.getByRole("button", { name: "Columns" }).hover());
      assert.equal(columns.text, "Choose the columns in the player list, attributes included");
      assert.ok(columns.inside, `the Columns tooltip at ${JSON.stringify(columns.box)}`);
      await s.screenshot("players", `tooltip-columns-${size.width}`, "light");
      const auto = await tip(() => s.page.locator(".status-auto").hover());
      assert.equal(auto.text, "Re-reads Career.fm each time you save in Football Manager. Change in Settings.");
      assert.ok(auto.inside, `the auto-update tooltip at ${JSON.stringify(auto.box)}`);
      await s.screenshot("players", `tooltip-auto-update-${size.width}`, "light");
    }
    // The page's tooltip stands in for the element's own while the pointer is on it.
    const star = s.page.locator(".grid-row[data-uid='3000000'] .star-button");
    await tip(() => star.hover());
    assert.equal(await star.getAttribute("title"), null);
    await s.page.mouse.move(1, 1);
    await s.page.locator(".qv-tooltip").waitFor({ state: "detached" });
    assert.equal(await star.getAttribute("title"), "Add to Favourites");
    await done(s);
  });

  it("scrolls sideways below the grid's minimum width inside the window, and shows Status whole above it", async () => {
    const { s } = await openPlayers(suite, { total: 400 });
    await s.page.getByText("400 players").waitFor();
    for (const size of [...SIZES, { width: 1540, height: 900 }]) {
      await s.setWindowSize(size.width, size.height);
      const g = (await s.page.evaluate(gridScroll))!;
      assert.equal(g.lastKey, "cell-status");
      // Headless Chromium draws no scroll bars; the end-to-end test looks at the real window's.
      const bar = await s.page.locator(".grid-body").evaluate((el) => {
        const r = el.getBoundingClientRect();
        return { right: r.right, bottom: r.bottom };
      });
      assert.ok(bar.right <= size.width && bar.bottom <= size.height, `${size.width}: the scroller ends inside the window`);
      if (size.width >= 1490 + g.verticalBar) {
        assert.deepEqual([g.sideways, g.lastWhole], [false, true], `${size.width}: no sideways scroll`);
      } else {
        assert.deepEqual([g.sideways, g.lastWhole, g.lastWholeAtEnd], [true, false, true], `${size.width}: scrolls sideways to Status`);
      }
    }
    await done(s);
  });

  it("shows the refusal of a new list as a notice outside the top bar, which keeps its layout", async () => {
    const { s } = await openPlayers(suite, {
      total: 40,
      setup: ({ s: x }) => void x.bridge!.reject("create_shortlist", { code: "NO_CAREER", message: "Lists need a career: load a save first" }),
    });
    await s.page.getByText("40 players").waitFor();
    const search = s.page.getByRole("searchbox").first();
    const before = await search.boundingBox();
    await s.page.getByRole("button", { name: "+ New list" }).click();
    await s.page.getByRole("textbox", { name: "List name" }).fill("Targets 2");
    await s.page.keyboard.press("Enter");
    const notice = s.page.getByRole("alert").getByText("Lists need a career: load a save first");
    await notice.waitFor();
    const bar = (await s.page.locator(".top-bar").boundingBox())!;
    const box = (await notice.boundingBox())!;
    assert.ok(box.y >= bar.y + bar.height, `the notice at ${JSON.stringify(box)} lies under the top bar`);
    assert.equal(await s.page.locator(".top-bar [role=alert]").count(), 0);
    assert.deepEqual(await search.boundingBox(), before, "the search box keeps its place and size");
    await shots(s, "list-refused");
    await s.page.getByRole("alert").getByRole("button", { name: "Dismiss" }).click();
    assert.equal(await s.page.getByRole("alert").count(), 0);
    await done(s);
  });
});
