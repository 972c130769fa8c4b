// My squad in Chromium over the fake host bridge: the section's tabs and the
// request each view makes, the squad list, the depth, profile, home-grown,
// needs, contracts and changes views, and the changes banner.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { PlayerQuery } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { importEvent, overviewWith, settingsWith, snapshot, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";
import { analysisReply, changeItem, changesReply, contractsReply, needsReply, needsSlot, signing } from "../harness/squad-fixtures";

const PROBE = "/__probe__/players";
type Suite = ReturnType<typeof browserSuite>;
type Rec = Record<string, unknown>;

interface Replies {
  analysis?: (args: Rec) => unknown;
  needs?: (args: Rec) => unknown;
  contracts?: (args: Rec) => unknown;
  changes?: (args: Rec) => unknown;
  teams?: () => unknown;
  settings?: Rec;
  total?: number;
}

async function openSquad(suite: Suite, r: Replies = {}): Promise<{ s: PageSession; players: PlayersFake }> {
  const s = await suite.open({ bridge: true });
  const players = new PlayersFake(r.total ?? 40).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  s.bridge!.on("squad_analysis", r.analysis ?? (() => analysisReply()));
  s.bridge!.on("squad_needs", r.needs ?? (() => needsReply()));
  s.bridge!.on("squad_contracts", r.contracts ?? (() => contractsReply()));
  s.bridge!.on("changes_since_last_load", r.changes ?? (() => changesReply()));
  if (r.teams) s.bridge!.on("squad_teams", r.teams);
  if (r.settings) s.bridge!.on("ui_settings", () => settingsWith(r.settings!));
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "My squad" }).click();
  await s.page.getByRole("heading", { name: "Westford Town's squad" }).waitFor();
  return { s, players };
}

const tab = (s: PageSession, name: string) => s.page.getByRole("navigation", { name: "Squad views" }).getByRole("button", { name, exact: false }).first();
const calls = (s: PageSession, command: string) => s.bridge!.callsOf(command);
const squadQueries = (s: PageSession) =>
  calls(s, "query_players").map((c) => (c.args.query as PlayerQuery).filters).filter((f) => f.squad);
const sectionText = (s: PageSession) => s.page.locator(".squad-body").innerText();

async function shots(s: PageSession, name: string) {
  await themedShots(s, "squad", name);
  await s.emulateTheme("light");
}

const done = closeChecked;

describe("My squad", () => {
  const suite = browserSuite();

  describe("the section and the squad list", () => {
    it("lists the club's own and loaned-in players by team, with the Team column, switches and the team picker", async () => {
      let teams = ["First", "U21", "U18"];
      const { s, players } = await openSquad(suite, { teams: () => teams });
      const tabs = await s.page.getByRole("navigation", { name: "Squad views" }).getByRole("button").allInnerTexts();
      assert.deepEqual(tabs.map((t) => t.replace(/\d+$/, "").trim()), ["Squad", "Depth", "Profile", "Home-grown", "Needs", "Contracts", "Changes"]);
      assert.equal(await tab(s, "Squad").getAttribute("aria-current"), "page");
      await s.page.getByText("40 players", { exact: true }).waitFor();
      const first = calls(s, "query_players").map((c) => c.args.query as PlayerQuery).find((q) => q.filters.squad)!;
      assert.equal(first.filters.gender, "All");
      assert.deepEqual(first.filters.squad, { clubUid: "1024", own: true, loanedIn: true, loanedOut: false, team: null });
      assert.deepEqual(first.sort, { field: "team", direction: "asc", attribute: null, paOriginal: false, stars: false });
      const heads = await s.page.locator(".grid-head [role=columnheader]").allInnerTexts();
      assert.equal(heads[heads.findIndex((h) => h.startsWith("Name")) + 1]!.replace(/[▲▼]/g, "").trim(), "Team");

      const who = s.page.getByRole("group", { name: "Who to show" });
      await who.getByRole("button", { name: "Loaned out" }).click();
      await until(() => squadQueries(s).at(-1)!.squad!.loanedOut === true, "loaned out in the query");
      assert.equal(await who.getByRole("button", { name: "Loaned out" }).getAttribute("aria-pressed"), "true");
      await who.getByRole("combobox", { name: "Team" }).selectOption("U21");
      await until(() => squadQueries(s).at(-1)!.squad!.team === "U21", "the team in the query");
      await shots(s, "squad-list");

      // A reload whose club has lost the U21 drops it from the filter; one team hides the picker.
      teams = ["First"];
      await s.page.evaluate(() => {
        window.qvFrame.fetchOverview();
      });
      s.bridge!.on("overview", () => overviewWith(snapshot({ id: "second-snapshot" })));
      await s.page.evaluate(() => window.qvFrame.fetchOverview());
      await until(() => squadQueries(s).at(-1)!.squad!.team === null, "the team dropped");
      assert.equal(await who.getByRole("combobox", { name: "Team" }).count(), 0);

      // The PA sort shows the PA note above the squad list; an empty list disables Export CSV.
      await s.page.locator(".grid-head").getByRole("button", { name: "PA" }).click();
      await s.page.getByRole("combobox", { name: "PA shows" }).selectOption("original");
      await until(() => (calls(s, "query_players").at(-1)!.args.query as PlayerQuery).sort.paOriginal === true, "the note's choice in the sort");
      await s.page.getByText("40 players", { exact: true }).waitFor();
      await until(() => true);
      await s.page.waitForFunction(() => !(document.querySelector(".squad-who .btn:last-child") as HTMLButtonElement).disabled);
      players.total = 0;
      await who.getByRole("button", { name: "Own players" }).click();
      await s.page.getByText("No players match these filters.").waitFor();
      assert.equal(await s.page.getByRole("button", { name: "Export CSV" }).isDisabled(), true);
      await done(s);
    });

    it("exports the squad list with its filters and sort, and a save without a manager lands on Players", async () => {
      const { s } = await openSquad(suite, { teams: () => ["First"] });
      await s.page.getByText("40 players", { exact: true }).waitFor();
      assert.equal(await s.page.getByRole("combobox", { name: "Team" }).count(), 0, "one team: no picker");
      s.bridge!.on("export_csv", () => 40);
      await s.page.getByRole("button", { name: "Export CSV" }).click();
      await s.page.getByText("Exported 40 players").waitFor();
      const q = calls(s, "export_csv")[0]!.args.query as PlayerQuery;
      assert.equal(q.limit, 500);
      assert.equal(q.filters.squad!.clubUid, "1024");
      assert.equal(q.sort.field, "team");
      s.bridge!.on("overview", () => overviewWith(snapshot({ id: "no-manager", manager: null })));
      await s.page.evaluate(() => window.qvFrame.fetchOverview());
      const nav = s.page.getByRole("navigation", { name: "Sections" });
      await until(() => true);
      await nav.getByRole("button", { name: "Players" }).waitFor();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      assert.equal(await nav.getByRole("button", { name: "My squad" }).count(), 0);
      await done(s);
    });

    it("asks each view's command, shares the formation and drops outdated replies", async () => {
      const { s } = await openSquad(suite);
      await tab(s, "Depth").click();
      await s.page.getByRole("table", { name: "Squad depth by position and season" }).waitFor();
      assert.deepEqual(calls(s, "squad_analysis").map((c) => c.args), [{ query: { uid: "1024" } }]);
      assert.equal(await s.page.getByRole("radio", { name: "4-2-3-1" }).getAttribute("aria-checked"), "true");
      await s.page.getByRole("radio", { name: "4-4-2" }).click();
      await until(() => calls(s, "squad_analysis").length === 2, "the refetch");
      assert.deepEqual(calls(s, "squad_analysis")[1]!.args, { query: { uid: "1024", formation: "4-4-2" } });
      await tab(s, "Needs").click();
      await until(() => calls(s, "squad_needs").length === 1, "squad_needs");
      assert.deepEqual(calls(s, "squad_needs")[0]!.args, { uid: "1024", formation: "4-4-2", mode: "affordable" });
      await tab(s, "Contracts").click();
      await until(() => calls(s, "squad_contracts").length === 1, "squad_contracts");
      assert.deepEqual(calls(s, "squad_contracts")[0]!.args, { uid: "1024", formation: "4-4-2", everyone: false });

      // Depth to Profile draws from the reply held and asks again; a failure replaces the view.
      await tab(s, "Depth").click();
      await until(() => calls(s, "squad_analysis").length === 3, "the depth refetch");
      await s.page.getByRole("table", { name: "Squad depth by position and season" }).waitFor();
      s.bridge!.hold("squad_analysis");
      await tab(s, "Profile").click();
      await s.page.getByRole("img", { name: "Share of minutes against age" }).waitFor();
      await until(() => s.bridge!.held.length === 1, "the profile's request");
      s.bridge!.held[0]!.reject({ code: "NO_SNAPSHOT", message: "Load a saved game to begin" });
      await s.page.getByText("Load a saved game to begin").waitFor();
      assert.equal(await s.page.getByRole("img", { name: "Share of minutes against age" }).count(), 0);
      await done(s);
    });

    it("asks Needs with no formation first and adopts the reply's; a reply overtaken by a newer one is dropped", async () => {
      const { s } = await openSquad(suite, { needs: (a) => needsReply({ formation: "4-4-2", mode: a.mode }) });
      s.bridge!.hold("squad_needs");
      await tab(s, "Needs").click();
      await s.page.getByText("Searching for players who'd beat your XI…").waitFor();
      await until(() => s.bridge!.held.length === 1, "squad_needs");
      assert.deepEqual(s.bridge!.held[0]!.call.args, { uid: "1024", formation: null, mode: "affordable" });
      s.bridge!.held[0]!.resolve(needsReply({ formation: "4-4-2" }));
      await s.page.getByRole("radio", { name: "Would join" }).click();
      await until(() => s.bridge!.held.length === 2, "the second request");
      assert.deepEqual(s.bridge!.held[1]!.call.args, { uid: "1024", formation: "4-4-2", mode: "wouldJoin" });
      assert.equal(calls(s, "squad_needs").length, 2, "adopting the formation asks nothing more");
      s.bridge!.held[1]!.resolve(needsReply({ formation: "4-4-2" }));
      await s.page.getByText("Players who would likely join, whatever they would cost.", { exact: false }).waitFor();

      s.bridge!.hold("squad_analysis");
      await tab(s, "Depth").click();
      await until(() => s.bridge!.held.length === 3, "squad_analysis");
      assert.deepEqual(s.bridge!.held[2]!.call.args, { query: { uid: "1024", formation: "4-4-2" } });
      s.bridge!.held[2]!.resolve(analysisReply({ formation: "4-4-2" }));
      await s.page.getByRole("radio", { name: "4-2-3-1" }).click();
      await until(() => s.bridge!.held.length === 4, "the first change");
      await s.page.getByRole("radio", { name: "4-4-2" }).click();
      await until(() => s.bridge!.held.length === 5, "the second change");
      const named = (group: string) => analysisReply({ depth: [{ ...(analysisReply().depth as Rec[])[0]!, group }] });
      s.bridge!.held[4]!.resolve(named("Newest"));
      await s.page.getByRole("rowheader", { name: /Newest/ }).waitFor();
      s.bridge!.held[3]!.resolve(named("Overtaken"));
      await s.page.waitForTimeout(100);
      assert.equal(await s.page.getByRole("rowheader", { name: /Overtaken/ }).count(), 0);
      await done(s);
    });
  });

  describe("depth", () => {
    it("draws the grid with chips and warnings, and a warning searches Players for the gap", async () => {
      const { s } = await openSquad(suite);
      await tab(s, "Depth").click();
      const grid = s.page.getByRole("table", { name: "Squad depth by position and season" });
      await grid.waitFor();
      assert.deepEqual(await grid.locator("thead th").allInnerTexts(), ["", "Now, 2026/27", "2027/28", "2028/29", "2029/30"]);
      const cb = grid.locator("tbody tr").nth(1);
      assert.match(await cb.locator("th").innerText(), /CB\s*2 in the XI, level 140/);
      assert.deepEqual(await cb.locator("td").first().locator(".depth-chip").allInnerTexts(), ["L. Ward 27 · 131", "I. de la Cruz 20 · 118", "Z. Moss 24 · 118", "A. Moss 25 · 121"]);
      assert.equal(await cb.locator(".depth-chip.tier-prospect").first().getAttribute("title"), "Prospect: 21 or under, potential at starter level");
      const empty = cb.locator("td").nth(2);
      assert.equal(await empty.locator(".depth-chip").count(), 0);
      assert.match((await empty.getAttribute("class")) ?? "", /empty/);
      await shots(s, "depth");

      await empty.getByRole("button", { name: "No one under contract" }).click();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      const applied = await s.page.evaluate(() => ({ f: window.qvPlayers().filters, sort: window.qvPlayers().sort, context: window.qvPlayers().context }));
      assert.equal(applied.f.caMin, 135);
      assert.equal(applied.f.targetClubUid, "1024");
      assert.deepEqual(applied.f.positions, ["DC"]);
      assert.equal(applied.f.positionMinRating, 15);
      assert.equal(applied.sort.field, "ca");
      assert.equal(applied.sort.direction, "desc");
      assert.equal(applied.context, null);
      await until(() => (calls(s, "query_players").at(-1)!.args.query as PlayerQuery).filters.caMin === 135, "the gap search");

      // A starter level of 3 asks for no minimum.
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "My squad" }).click();
      await tab(s, "Depth").click();
      await s.page.getByRole("table", { name: "Squad depth by position and season" }).locator("tbody tr").nth(2).getByRole("button", { name: "No one under contract" }).first().click();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      const low = await s.page.evaluate(() => window.qvPlayers().filters);
      assert.equal(low.caMin, undefined);
      assert.deepEqual(low.positions, ["STC"]);
      await done(s);
    });

    it("shows stars while CA and PA are hidden, chips of one half-star by name", async () => {
      const { s } = await openSquad(suite, { settings: { hideAbility: true } });
      await tab(s, "Depth").click();
      const cb = s.page.getByRole("table", { name: "Squad depth by position and season" }).locator("tbody tr").nth(1);
      await cb.waitFor();
      assert.match(await cb.locator("th").innerText(), /level ★★★/);
      const chips = await cb.locator("td").first().locator(".depth-chip").allInnerTexts();
      assert.deepEqual(chips.map((c) => c.split(" ").slice(0, -3).join(" ")), ["L. Ward", "A. Moss", "I. de la Cruz", "Z. Moss"]);
      assert.doesNotMatch(await sectionText(s), /\b1[0-9]{2}\b/);
      assert.match(await sectionText(s), /close to the XI's weakest starter/);
      await shots(s, "depth-hidden");
      await done(s);
    });
  });

  describe("profile and home-grown", () => {
    it("charts minutes against age, marks the overpaid and counts the home-grown", async () => {
      const { s } = await openSquad(suite);
      await tab(s, "Profile").click();
      const chart = s.page.getByRole("img", { name: "Share of minutes against age" });
      await chart.waitFor();
      assert.equal(await chart.locator("circle").count(), 7, "a dot for every player, the unpaid one too");
      const dot = (name: string) => chart.locator("circle").filter({ has: s.page.locator(`title:text-matches("^${name}:")`) });
      const old = await dot("Old Timer").evaluate((c) => [c.getAttribute("cx"), c.getAttribute("class")]);
      assert.deepEqual(old, ["546", "dot dot-warn"], "aged 40 plots at 38");
      const noAge = await dot("No Age").evaluate((c) => [c.getAttribute("cx"), c.getAttribute("class")]);
      assert.deepEqual(noAge, ["46", "dot dot-fringe"]);
      assert.equal(await s.page.locator(".ladder-row").count(), 6, "no ladder row without a wage");
      assert.deepEqual(await s.page.locator(".ladder-row.overpaid .ladder-name").allInnerTexts(), ["R. Keane", "O. Timer"]);
      assert.equal(await s.page.locator(".ladder-row").nth(1).getAttribute("title"), "£18k, 100% of minutes");
      await shots(s, "profile");

      await tab(s, "Home-grown").click();
      await s.page.getByText("Trained in England, elsewhere").waitFor();
      assert.deepEqual(await s.page.locator(".squad-count-n").allInnerTexts(), ["3", "4", "18"]);
      await s.page.getByText("Of 25 first-team players.", { exact: false }).waitFor();
      assert.equal(await s.page.getByRole("cell", { name: "In England" }).count(), 4);
      assert.deepEqual(await s.page.locator(".squad-card").filter({ hasText: "On the way" }).locator("tbody tr td:nth-child(3)").allInnerTexts(), ["150", "130–160"]);
      await shots(s, "homegrown");
      await done(s);
    });

    it("shows no CA or PA number in either view while hidden", async () => {
      const { s } = await openSquad(suite, { settings: { hideAbility: true } });
      await tab(s, "Profile").click();
      await s.page.getByRole("img", { name: "Share of minutes against age" }).waitFor();
      const titles = await s.page.locator("circle title").allTextContents();
      for (const t of titles) assert.doesNotMatch(t, /CA \d/);
      assert.doesNotMatch(await s.page.locator(".ladder").innerText(), /\d/);
      await tab(s, "Home-grown").click();
      await s.page.getByText("Home-grown now").waitFor();
      const tables = await s.page.locator(".squad-table").allInnerTexts();
      for (const t of tables) assert.doesNotMatch(t, /\b(1[0-9]{2}|[5-9][0-9])\b(?! )/);
      assert.equal(await s.page.getByRole("columnheader", { name: "Potential" }).count(), 1);
      await done(s);
    });
  });

  describe("needs", () => {
    it("draws the pitch and the gains table, and More starts the Better search", async () => {
      const { s } = await openSquad(suite);
      await tab(s, "Needs").click();
      const pitch = s.page.getByRole("group", { name: "4-2-3-1: your XI with the best signing for each slot" });
      await pitch.waitFor();
      assert.equal(await pitch.locator(".pitch-spot").count(), 11);
      assert.equal(await pitch.locator(".spot-starter").first().isDisabled(), true, "no starter in goal");
      assert.equal(await pitch.locator(".spot-none").first().innerText(), "No one");
      const rows = s.page.locator(".needs-table tbody tr");
      assert.equal(await rows.count(), 3);
      assert.deepEqual((await rows.locator("td:first-child b").allInnerTexts()), ["STC", "AMC", "DR"]);
      const text = await rows.allInnerTexts();
      assert.match(text[0]!, /Tomás Reyes, 22 · Real Ostia\s*CA 141 · PA 168 · Role 80 · Would join/);
      assert.match(text[1]!, /CA 141 · Role 76 · Would join/, "aged 24: no PA part");
      assert.match(text[1]!, /No fee/);
      assert.match(text[2]!, /PA 168/, "aged 23: a PA part");
      assert.match(text[2]!, /£12\.0m clause/);
      assert.match(text[2]!, /Might join/);
      assert.equal(await pitch.locator(".spot-best.uncertain").count(), 1);
      const more = rows.first().getByRole("button", { name: "More" });
      assert.equal(await more.getAttribute("title"), "Search Players for Centre Forward above 73, who would join");
      await shots(s, "needs-across");

      await more.click();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      const p = await s.page.evaluate(() => window.qvPlayers());
      assert.deepEqual(p.filters.role, { id: "CentreForward", minScore: 75 });
      assert.equal(p.filters.feeMax, 12_000_000);
      assert.deepEqual(p.filters.interest, { mode: "transfer", level: "likely" });
      assert.equal(p.sort.field, "roleScore");
      assert.equal(p.context?.kind, "better");
      assert.equal((p.context as { record: { position: string } }).record.position, "STC");
      const banner = s.page.locator(".search-banner-better");
      await banner.waitFor();
      assert.match(await banner.innerText(), /^Better than Rob Keane as Centre Forward \(ST\) for Westford Town: role score 75 or more, CA 128 or more\./);

      // Any player clears the interest and the fee ceiling.
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "My squad" }).click();
      await tab(s, "Needs").click();
      await s.page.getByRole("radio", { name: "Any player" }).click();
      await until(() => calls(s, "squad_needs").at(-1)!.args.mode === "any", "mode any");
      await s.page.locator(".needs-table tbody tr").first().getByRole("button", { name: "More" }).click();
      await s.page.waitForFunction(() => document.querySelector(".section-body")?.getAttribute("data-section") === "players");
      const any = await s.page.evaluate(() => window.qvPlayers().filters);
      assert.equal(any.interest, undefined);
      assert.equal(any.feeMax, undefined);
      await done(s);
    });

    it("shows the no-money hint with the starters on the pitch, and stands upright in a narrow container", async () => {
      const { s } = await openSquad(suite, { needs: () => needsReply({ transferBudget: 0, wageRoom: -12_000 }) });
      await tab(s, "Needs").click();
      await s.page.getByText("You have no transfer budget and the wage bill is over budget", { exact: false }).waitFor();
      assert.equal(await s.page.getByText("would score 3 or more above any of your starters", { exact: false }).count(), 0);
      assert.equal(await s.page.locator(".spot-starter:not([disabled])").count(), 10);
      const shape = async (width: number) => {
        await s.page.locator(".pitch-box").evaluate((el, w) => ((el as HTMLElement).style.width = `${w}px`), width);
        return s.page.locator(".pitch").evaluate((el) => {
          const r = el.getBoundingClientRect();
          return r.width > r.height ? "across" : "upright";
        });
      };
      assert.equal(await shape(701), "across");
      assert.equal(await shape(700), "upright");
      // Upright, the striker stands above the keeper's slot; across, to its right.
      const spots = s.page.locator(".pitch-spot");
      const gk = await spots.first().boundingBox();
      const st = await spots.last().boundingBox();
      assert.ok(st!.y < gk!.y, "attacking upward");
      await shots(s, "needs-upright");
      await shape(701);
      const gk2 = await spots.first().boundingBox();
      const st2 = await spots.last().boundingBox();
      assert.ok(st2!.x > gk2!.x, "attacking right");
      await done(s);
    });

    it("grades the signings while hidden, ties in pitch order", async () => {
      const slots = needsReply().slots as Rec[];
      const same = signing({ uid: "5010", name: "Twin One" });
      slots[3] = needsSlot(3, { best: same, gain: 6 });
      slots[4] = needsSlot(4, { best: { ...same, uid: "5011", name: "Twin Two" }, gain: 6 });
      const { s } = await openSquad(suite, { settings: { hideAbility: true }, needs: () => needsReply({ slots }) });
      await tab(s, "Needs").click();
      await s.page.getByRole("heading", { name: "Best signings, by grade" }).waitFor();
      assert.ok((await s.page.locator(".needs-table .grade-disc").count()) === 5);
      const names = await s.page.locator(".needs-table tbody tr td:nth-child(3) .squad-name").allInnerTexts();
      assert.ok(names.indexOf("Twin One") + 1 === names.indexOf("Twin Two"), names.join(", "));
      assert.doesNotMatch(await s.page.locator(".needs-table").innerText(), /CA \d|PA \d|Role \d/);
      const key = await s.page.locator(".pitch-key").innerText();
      assert.match(key, /Ability[\s\S]*Role rating/);
      assert.doesNotMatch(key, /CA/);
      await shots(s, "needs-hidden");
      await done(s);
    });
  });

  describe("contracts", () => {
    it("sums the sets into the cards and splits the tables", async () => {
      const { s } = await openSquad(suite);
      await tab(s, "Contracts").click();
      await s.page.getByRole("heading", { name: "First team" }).waitFor();
      const cards = await s.page.locator(".squad-count").allInnerTexts();
      // Sam Late is advised to go, but his deal runs past the window: listed, not counted.
      assert.match(cards[0]!, /£12k \/ wk[\s\S]*Hardly$/);
      assert.match(cards[1]!, /£3\.1m[\s\S]*Keane: worth keeping, with deals ending 30 Jun 2027/);
      assert.match(cards[2]!, /2[\s\S]*Keane and Dunn/);
      const first = await s.page.locator(".squad-card").filter({ hasText: "First team" }).locator("tbody tr").allInnerTexts();
      assert.equal(first.length, 4);
      assert.match(first[3]!, /Sam Late/);
      assert.match(first[0]!, /Short renewal/);
      assert.match(first[0]!, /Worth £3\.1m\./);
      assert.match(first[1]!, /Frees £12k \/ wk\./);
      assert.doesNotMatch(first[2]!, /Worth/, "21: no worth part");
      assert.match(await s.page.locator(".squad-card").filter({ hasText: "Reserves and youth" }).innerText(), /Loan out/);
      await shots(s, "contracts");
      await s.page.getByRole("radio", { name: "Everyone" }).click();
      await until(() => calls(s, "squad_contracts").at(-1)!.args.everyone === true, "everyone");
      await done(s);
    });

    it("keeps the cards with their empty texts over an empty reply, and scrubs the reasons while hidden", async () => {
      const { s } = await openSquad(suite, { contracts: () => contractsReply({ players: [] }) });
      await tab(s, "Contracts").click();
      await s.page.getByText("No contracts end in the next 18 months.").waitFor();
      const cards = await s.page.locator(".squad-count").allInnerTexts();
      assert.match(cards[0]!, /No one to let go/);
      assert.match(cards[1]!, /No one worth keeping is out of contract this season/);
      assert.match(cards[2]!, /None due/);
      await s.close();

      const hidden = await openSquad(suite, { settings: { hideAbility: true } });
      await tab(hidden.s, "Contracts").click();
      await hidden.s.page.getByRole("heading", { name: "First team" }).waitFor();
      assert.doesNotMatch(await hidden.s.page.locator(".squad-body").innerText(), /CA \d|\b1[0-9]{2}\b/);
      await done(hidden.s);
    });
  });

  describe("changes", () => {
    it("announces the changes worth showing, opens them with See them and stays hidden for the snapshot", async () => {
      const { s } = await openSquad(suite);
      const banner = s.page.locator(".changes-banner");
      await banner.waitFor();
      assert.equal(
        (await banner.innerText()).replace(/\s+/g, " ").trim(),
        "◆ 6 changes since your last load on 9 Jan 2027: 4 in your squad, 2 on your shortlists. See them ×",
      );
      assert.equal(await tab(s, "Changes").locator(".squad-badge").getAttribute("aria-label"), "6 changes");
      await shots(s, "changes-banner");
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Players" }).click();
      await banner.getByRole("button", { name: "See them" }).click();
      await s.page.getByRole("navigation", { name: "Show" }).waitFor();
      assert.equal(await tab(s, "Changes").getAttribute("aria-current"), "page");
      assert.equal(await banner.count(), 0);
      const lines = await s.page.locator(".changes-line").allInnerTexts();
      assert.deepEqual(lines.map((l) => l.replace(/\s+/g, " ").trim()), [
        "+6 Kai Dunn D (C) · CA 98 → 104",
        "+2 Listed Riser shortlist · Real Ostia · CA 120 → 122, value £1.0m → £1.2m",
        "New New Kid 15, M (C) · PA 160",
        "Contract Run Out in his last six months (to 30 Jun 2027): other clubs can talk to him",
        "Injury Hurt Knee Torn ligament, out until about 1 Aug 2027",
        "Moved Gone Man shortlist · Northvale → Real Ostia",
      ]);
      await shots(s, "changes");
      await s.page.getByRole("checkbox", { name: "Shortlisted players" }).uncheck();
      assert.equal(await s.page.locator(".changes-line").count(), 4);
      assert.equal(await s.page.getByRole("button", { name: "Moves and listings 0" }).isDisabled(), true);

      // Neither a section switch nor a refetch for the same snapshot brings it back; a new snapshot does.
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Players" }).click();
      await s.bridge!.emit("import", importEvent({ state: "running", auto: true }));
      await s.bridge!.emit("import", importEvent({ state: "ready", auto: true, duplicate: true }));
      await until(() => calls(s, "changes_since_last_load").length >= 2, "the refetch");
      await s.page.waitForTimeout(100);
      assert.equal(await banner.count(), 0);
      s.bridge!.on("overview", () => overviewWith(snapshot({ id: "later-snapshot" })));
      await s.page.evaluate(() => window.qvFrame.fetchOverview());
      await banner.waitFor();
      await done(s);
    });

    it("hides with ×, counts no small changes, reads the first load, and never asks during an import", async () => {
      const small = Array.from({ length: 5 }, (_, i) => changeItem({ uid: `70${i}`, caBefore: 120, caAfter: 121 }));
      let reply: Rec = changesReply({ items: small });
      const { s } = await openSquad(suite, { changes: () => reply });
      await until(() => calls(s, "changes_since_last_load").length === 1, "changes");
      await s.page.waitForTimeout(100);
      assert.equal(await s.page.locator(".changes-banner").count(), 0);
      assert.equal(await tab(s, "Changes").locator(".squad-badge").count(), 0);
      await tab(s, "Changes").click();
      await s.page.getByText("Nothing worth a mention changed since then.").waitFor();

      // An import clears the reply and asks nothing until it ends; a late reply for an old snapshot is dropped.
      const before = calls(s, "changes_since_last_load").length;
      await s.bridge!.emit("import", importEvent({ state: "running" }));
      await s.page.getByText("Comparing with your last load…").waitFor();
      assert.equal(calls(s, "changes_since_last_load").length, before);
      reply = changesReply();
      s.bridge!.hold("changes_since_last_load");
      await s.bridge!.emit("import", importEvent({ state: "failed", error: { code: "X", message: "no" } }));
      await until(() => s.bridge!.held.length === 1, "the request after the import");
      s.bridge!.on("overview", () => overviewWith(snapshot({ id: "first-of-career" })));
      await s.page.evaluate(() => window.qvFrame.fetchOverview());
      await until(() => s.bridge!.held.length === 2, "the request for the new snapshot");
      s.bridge!.held[0]!.resolve(changesReply());
      await s.page.waitForTimeout(100);
      assert.equal(await s.page.locator(".changes-banner").count(), 0, "the old snapshot's reply is dropped");
      s.bridge!.held[1]!.resolve(changesReply({ previousDate: null }));
      await s.page.getByText("This is the first load of this career that Quorvane still has", { exact: false }).waitFor();
      assert.equal(await s.page.locator(".changes-banner").count(), 0, "no banner on a first load");
      await done(s);
    });

    it("keeps × for the snapshot", async () => {
      const { s } = await openSquad(suite);
      const banner = s.page.locator(".changes-banner");
      await banner.getByRole("button", { name: "Hide until the next load" }).click();
      assert.equal(await banner.count(), 0);
      await tab(s, "Depth").click();
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Players" }).click();
      await s.page.waitForTimeout(50);
      assert.equal(await banner.count(), 0);
      await s.page.reload();
      await banner.waitFor();
      await done(s);
    });
  });
});
