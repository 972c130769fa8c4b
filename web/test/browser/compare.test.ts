// Compare players in Chromium with the fake host bridge: the set from the
// card, the Stats tab and the row menu, headers, stats with the first player's
// keys and the NO_LEAGUE retry, the cards' remove, replace and add with the
// player search, the radar and the compared table.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake } from "../harness/card-fixtures";
import { example } from "../harness/command-table";
import { pauseClock, settingsWith, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";

type Reply = Record<string, unknown>;
const KEYS = ["goals", "shots", "xa", "key_passes", "tackles"];
const BASE = example("player_stats").reply as Reply;
const statsFor = (a: Reply) => {
  const keys = Array.isArray(a.keys) ? (a.keys as string[]) : KEYS;
  const seed = Number(a.uid) % 7;
  return { ...BASE, uid: a.uid, pool: a.pool, stats: keys.map((k, i) => ({ ...(BASE.stats as Reply[])[0], key: k, label: k, percentile: (seed * 13 + i * 17) % 100, display: String(i) })) };
};

async function openCompare(suite: ReturnType<typeof browserSuite>, setup: (s: PageSession) => void = () => undefined, settings?: Reply): Promise<PageSession> {
  const s = await suite.open({ bridge: true, viewport: { width: 1400, height: 1000 } });
  new PlayersFake(10).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  new CardFake().install(s.bridge!);
  s.bridge!.on("player_stats", (a) => statsFor(a));
  if (settings) s.bridge!.on("ui_settings", () => settingsWith(settings));
  setup(s);
  await s.goto("/__probe__/players");
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator(".grid-row[data-uid]").first().waitFor();
  return s;
}

const dialog = (s: PageSession) => s.page.getByRole("dialog", { name: "Compare players" });
const cards = (s: PageSession) => dialog(s).locator(".compare-card[data-uid]");

describe("Compare players", () => {
  const suite = browserSuite();

  it("keeps the last four of five, hides the add card at four and the remove buttons at two", async () => {
    const s = await openCompare(suite);
    await s.page.evaluate(() => window.qvFrame.addToCompare(["3000000", "3000001", "3000002", "3000003", "3000004"]));
    await cards(s).nth(3).locator(".compare-name", { hasText: "Player 5" }).waitFor();
    assert.deepEqual(await cards(s).evaluateAll((c) => c.map((x) => x.getAttribute("data-uid"))), ["3000001", "3000002", "3000003", "3000004"]);
    assert.equal(await dialog(s).getByRole("button", { name: "Add a player" }).count(), 0);
    await dialog(s).locator("table[aria-label='Stats compared'] tbody tr").first().waitFor();
    await themedShots(s, "compare", "four");
    const stats = s.bridge!.callsOf("player_stats").filter((c) => c.args.uid !== "3000001").at(-1)!;
    assert.deepEqual(stats.args.keys, KEYS, "the others are asked with the first player's keys");

    await dialog(s).getByRole("button", { name: "Remove Player 5" }).click();
    await dialog(s).getByRole("button", { name: "Add a player" }).waitFor();
    await dialog(s).getByRole("button", { name: "Remove Player 4" }).click();
    await s.page.waitForFunction(() => document.querySelectorAll(".compare-card[data-uid]").length === 2);
    assert.equal(await dialog(s).getByRole("button", { name: /^Remove / }).count(), 0, "two players cannot lose one");
    assert.equal(await dialog(s).getByRole("img", { name: "Radar of the players' percentiles" }).locator("polygon").count(), 2);

    await s.page.keyboard.press("Escape");
    await dialog(s).waitFor({ state: "detached" });
    assert.deepEqual(await s.page.evaluate(() => window.qvFrame.compare), []);
    await closeChecked(s);
  });

  it("retries a second player without a league pool against the top leagues and marks the best of a row", async () => {
    const s = await openCompare(suite, (s) =>
      s.bridge!.on("player_stats", (a) => {
        if (a.uid === "3000001" && a.pool === "league") throw { code: "NO_LEAGUE", message: "This player's club has no league in this save" };
        return statsFor(a);
      }),
    );
    await s.page.evaluate(() => window.qvFrame.addToCompare(["3000000", "3000001"]));
    const row = dialog(s).locator("tr[data-key='goals']");
    await row.waitFor();
    // Percentiles of goals: 3 × 13 = 39 for the first, 4 × 13 = 52 for the second.
    assert.deepEqual(await row.locator("td").allInnerTexts().then((t) => t.map((x) => x.replace(/\s+/g, " ").trim())), ["0 39th", "0 52nd"]);
    assert.equal(await row.locator("td b").innerText(), "52nd", "the row's best is bold");
    // The development build's strict mode may ask twice; each ask is the league, then the top leagues.
    const pools = s.bridge!.callsOf("player_stats").filter((c) => c.args.uid === "3000001").map((c) => String(c.args.pool));
    assert.deepEqual([...new Set(pools)], ["league", "topLeagues"]);
    assert.equal(pools[0], "league");
    assert.match(await cards(s).nth(1).locator(".compare-line").innerText(), /2,140 min$/);
    await closeChecked(s);
  });

  it("adds a player found by name 180 ms after typing, opens from the card and the row menu, and explains a first player without stats", async () => {
    const s = await openCompare(suite);
    await s.page.locator('.grid-row[data-uid="3000000"]').click();
    await s.page.getByRole("dialog", { name: "Player 1, player card" }).getByRole("button", { name: "Compare", exact: true }).click();
    await cards(s).first().waitFor();
    await pauseClock(s.page);
    await dialog(s).getByRole("button", { name: "Add a player" }).click();
    const before = s.bridge!.callsOf("query_players").length;
    await dialog(s).getByLabel("Search a player by name").fill("Player");
    await s.page.clock.runFor(179);
    assert.equal(s.bridge!.callsOf("query_players").length, before);
    await s.page.clock.runFor(1);
    const found = dialog(s).getByRole("list", { name: "Players found" });
    await found.waitFor();
    const q = s.bridge!.callsOf("query_players").at(-1)!.args;
    assert.equal(q.generation, 0);
    assert.deepEqual([(q.query as Reply).limit, ((q.query as Reply).filters as Reply).gender, ((q.query as Reply).sort as Reply).field], [8, "All", "ca"]);
    assert.equal(await found.getByRole("button", { name: /^Player 1 / }).count(), 0, "the compared player is left out");
    assert.equal(await found.getByRole("button").count(), 7);
    await found.getByRole("button", { name: /^Player 7 / }).click();
    await s.page.waitForFunction(() => window.qvFrame.compare.join() === "3000000,3000006");

    await s.page.evaluate(() => window.qvFrame.setCompare([]));
    await s.page.keyboard.press("Escape");
    await s.page.locator(".player-card").waitFor({ state: "detached" });
    s.bridge!.on("player_stats", () => null);
    await s.page.locator('.grid-row[data-uid="3000002"]').click({ button: "right" });
    await s.page.getByRole("menuitem", { name: "Compare…" }).click();
    await dialog(s).getByText("Player 3 has no club games this season, so there is nothing to compare yet. Replace them with someone who has.").waitFor();
    await closeChecked(s);
  });

  it("drops the statistics asked for a set that has changed since, even when they arrive last", async () => {
    const s = await openCompare(suite, (s) => s.bridge!.hold("player_stats"));
    const held = s.bridge!.held;
    // Each reply says which set it was asked for, in the table's value column.
    const answer = (h: (typeof held)[number], mark: string) => h.resolve({ ...statsFor(h.call.args), stats: (statsFor(h.call.args).stats as Reply[]).map((r) => ({ ...r, display: mark })) });
    const take = async (uid: string) => {
      await until(() => held.some((h) => h.call.args.uid === uid), `a held call for ${uid}`);
      return held.splice(held.findIndex((h) => h.call.args.uid === uid), 1)[0]!;
    };

    // Calls the page made before a round trip through it have all reached the bridge.
    const roundTrip = () => s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));

    await s.page.evaluate(() => window.qvFrame.addToCompare(["3000000", "3000001"]));
    await until(() => held.length > 0, "the first player's call");
    await roundTrip();
    const oldLeads = held.splice(0);
    assert.ok(oldLeads.every((h) => h.call.args.uid === "3000000" && h.call.args.keys === null));
    await s.page.evaluate(() => window.qvFrame.addToCompare(["3000002"]));
    await cards(s).nth(2).waitFor();

    // The old set's first player answers while the new set's is still out: its others are asked, and held.
    for (const h of oldLeads) answer(h, "asked-before");
    // The new set's first player is still held, so every call for the second is the old set's.
    const forSecond = () => held.filter((h) => h.call.args.uid === "3000001");
    await until(() => forSecond().length >= oldLeads.length, "the old set's other player");
    await roundTrip();
    const oldOthers = forSecond();
    for (const h of oldOthers) held.splice(held.indexOf(h), 1);
    await dialog(s).getByText("Working out percentiles…").waitFor();

    answer(await take("3000000"), "asked-now");
    answer(await take("3000001"), "asked-now");
    answer(await take("3000002"), "asked-now");
    const table = dialog(s).getByRole("table", { name: "Stats compared" });
    await table.waitFor();
    for (const h of oldOthers) answer(h, "asked-before");
    // A round trip after the late reply: anything it changed is drawn by now.
    await roundTrip();
    assert.equal(await table.locator("thead th").count(), 4, "a column for each of the three and the stats'");
    assert.equal(await dialog(s).getByText("asked-before", { exact: false }).count(), 0);
    assert.equal(await table.locator("tbody td").filter({ hasText: /^asked-now / }).count(), KEYS.length * 3);
    await closeChecked(s);
  });

  it("shows star displays and sorts the search by stars while ability is hidden, and a name opens that player", async () => {
    const s = await openCompare(suite, () => undefined, { hideAbility: true });
    await s.page.evaluate(() => window.qvFrame.addToCompare(["3000000", "3000001"]));
    const first = cards(s).first();
    await first.locator(".compare-name", { hasText: "Player 1" }).waitFor();
    await dialog(s).locator("table[aria-label='Stats compared']").waitFor();
    const line = first.locator(".compare-line");
    assert.equal(await line.getByRole("img", { name: /^Ability / }).count(), 1);
    assert.equal(await line.getByRole("img", { name: /^Potential / }).count(), 1);
    assert.doesNotMatch(await line.innerText(), /CA|PA/);
    await dialog(s).getByRole("button", { name: "Add a player" }).click();
    await dialog(s).getByLabel("Search a player by name").fill("Player");
    await until(() => s.bridge!.callsOf("query_players").some((c) => ((c.args.query as Reply).filters as Reply).text === "Player"), "the search");
    const sort = (s.bridge!.callsOf("query_players").at(-1)!.args.query as Reply).sort as Reply;
    assert.deepEqual([sort.field, sort.direction, sort.stars], ["ca", "desc", true]);
    await s.page.keyboard.press("Escape");
    await dialog(s).getByRole("button", { name: "Add a player" }).waitFor();

    await cards(s).nth(1).getByRole("button", { name: "Player 2" }).click();
    await s.page.getByRole("dialog", { name: "Player 2, player card" }).waitFor();
    await dialog(s).waitFor({ state: "detached" });
    await closeChecked(s);
  });
});
