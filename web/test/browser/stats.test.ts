// The card's Stats tab in Chromium with the fake host bridge: the stored set
// asked for at once, the NO_LEAGUE fallback, season totals, the pizza's
// slices, the bars, and the scatter and spread with their edge cases.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake } from "../harness/card-fixtures";
import { example } from "../harness/command-table";
import { Reject } from "../harness/fake-bridge";
import { settingsWith, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";
import { statDef } from "../../src/lib/stats";

const STAT_LABEL = (k: string) => statDef(k)!.label;

const PROBE = "/__probe__/players";
type Suite = ReturnType<typeof browserSuite>;
type Reply = Record<string, unknown>;

const KEYS = ["goals", "npxg", "shots", "shot_accuracy", "xa", "assists", "key_passes", "dribbles", "pass_accuracy", "progressive_passes", "tackles", "interceptions", "possession_lost", "fouls"];

function statRow(key: string, i: number): Reply {
  const base = (example("player_stats").reply as Reply).stats as Reply[];
  return { ...base[0], key, label: key.replace(/_/g, " "), group: i < 4 ? "shooting" : i < 8 ? "creating" : i < 10 ? "passing" : i < 12 ? "defending" : "running", groupLabel: "", percentile: i * 7, value: i / 10, display: (i / 10).toFixed(2), spread: [0, 0.5, 1.5], lowerIsBetter: i >= 12 };
}

/** A striker's reply for the keys asked (the host's set of fourteen without keys). */
function statsReply(a: Reply, over: Reply = {}): Reply {
  const keys = Array.isArray(a.keys) ? (a.keys as string[]) : KEYS;
  return { ...(example("player_stats").reply as Reply), uid: a.uid, pool: a.pool, poolLabel: a.pool === "league" ? "Serie A" : a.pool === "squad" ? "Squad" : "Top leagues", positionGroup: "ST", groupLabel: "strikers", season: a.season, stats: keys.map((k) => statRow(k, KEYS.indexOf(k))), ...over };
}

async function openStats(suite: Suite, setup: (s: PageSession) => void, settings?: Reply): Promise<PageSession> {
  const s = await suite.open({ bridge: true, viewport: { width: 1400, height: 1000 } });
  new PlayersFake(10).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  new CardFake().install(s.bridge!);
  s.bridge!.on("season_totals", () => example("season_totals").reply);
  s.bridge!.on("similar_stats", () => []);
  if (settings) s.bridge!.on("ui_settings", () => settingsWith(settings));
  setup(s);
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator(".grid-row[data-uid]").first().waitFor();
  await s.page.locator('.grid-row[data-uid="3000000"]').click();
  const card = s.page.getByRole("dialog", { name: "Player 1, player card" });
  await card.getByRole("tab", { name: "Stats" }).click();
  return s;
}

const statsCalls = (s: PageSession) => s.bridge!.calls.filter((c) => c.command === "player_stats").map((c) => c.args);

describe("the Stats tab", () => {
  const suite = browserSuite();

  it("asks again at once with the stored set, draws its slices and keeps the pool and chart choices", async () => {
    const s = await openStats(suite, (s) => {
      s.bridge!.on("player_stats", (a) => statsReply(a));
      void s.page.addInitScript(() => localStorage.setItem("quorvane.stats.set.ST", '["goals","shots"]'));
    });
    await s.page.locator(".pizza-slice").first().waitFor();
    await s.page.waitForFunction(() => document.querySelectorAll(".pizza-slice").length === 2);
    // The development build's strict mode may ask twice with the host's set before the reply.
    const keys = statsCalls(s).map((a) => JSON.stringify(a.keys));
    assert.deepEqual([...new Set(keys)], ["null", '["goals","shots"]'], "a stored set of two keys is sent as it is");
    const totals = s.page.getByRole("table", { name: "Season totals, all club games" });
    assert.deepEqual(await totals.locator("tbody tr").first().locator("th, td").allInnerTexts(), ["This season", "27 (24)", "2,140", "11", "7", "9.80", "5.20", "3", "0", "4", "7.21"]);
    assert.equal(await s.page.getByRole("button", { name: "Serie A" }).getAttribute("aria-pressed"), "true");

    await s.page.getByRole("button", { name: "Squad", exact: true }).click();
    await s.page.locator(".pizza-slice").first().waitFor();
    assert.equal(statsCalls(s).at(-1)!.pool, "squad");
    await s.page.getByRole("button", { name: "Bars" }).click();
    await s.page.locator(".stat-bar-row").first().waitFor();
    assert.deepEqual(
      await s.page.evaluate(() => [localStorage.getItem("quorvane.stats.pool"), localStorage.getItem("quorvane.stats.view")]),
      ["squad", "bars"],
    );
    await closeChecked(s);
  });

  it("draws fourteen slices with the narrow gap, a percentile of 0 at the minimum reach, and the bars' fills", async () => {
    const s = await openStats(suite, (s) => s.bridge!.on("player_stats", (a) => statsReply(a)));
    await s.page.waitForFunction(() => document.querySelectorAll(".pizza-slice").length === 14);
    const slices = await s.page.locator(".pizza-slice").evaluateAll((ps) => ps.map((p) => [Number(p.getAttribute("data-start")), Number(p.getAttribute("data-outer"))]));
    assert.ok(Math.abs(slices[0]![0]! - 0.035) < 1e-9, "0.035 radians at each side");
    assert.ok(Math.abs(slices[0]![1]! - 28.68) < 1e-9, "a percentile of 0 still reaches 28.68");
    assert.match((await s.page.locator(".stats-pizza svg").getAttribute("aria-label"))!, /^Pizza chart: goals 0th, npxg 7th/);
    await themedShots(s, "stats", "pizza");
    await s.page.getByRole("button", { name: "Bars" }).click();
    const fill = s.page.locator('.stat-bar-row[data-key="possession_lost"]');
    assert.equal(await fill.locator(".stat-bar-label").innerText(), "possession lost (fewer is better)");
    assert.equal(await fill.locator(".stat-bar-fill").evaluate((e) => (e as HTMLElement).style.width), "84%");
    await themedShots(s, "stats", "bars");
    await closeChecked(s);
  });

  it("falls back to Top leagues on NO_LEAGUE without storing it", async () => {
    const s = await openStats(suite, (s) =>
      s.bridge!.on("player_stats", (a) => {
        if (a.pool === "league") throw { code: "NO_LEAGUE", message: "This player's club has no league in this save" };
        return statsReply(a);
      }),
    );
    await s.page.locator(".pizza-slice").first().waitFor();
    const league = s.page.getByRole("button", { name: "League", exact: true });
    assert.equal(await league.isDisabled(), true);
    assert.equal(await league.getAttribute("title"), "The save doesn't run this player's league in detail");
    assert.equal(await s.page.getByRole("button", { name: "Top leagues" }).getAttribute("aria-pressed"), "true");
    assert.equal(await s.page.evaluate(() => localStorage.getItem("quorvane.stats.pool")), null);

    // The fallback is not stored: the next player starts from the league again.
    await s.page.keyboard.press("]");
    await s.page.getByRole("dialog", { name: "Player 2, player card" }).waitFor();
    await s.page.getByRole("tab", { name: "Stats" }).click();
    await s.page.locator(".pizza-slice").first().waitFor();
    const next = statsCalls(s).filter((a) => a.uid === "3000001");
    assert.equal(next[0]!.pool, "league");
    assert.equal(next.at(-1)!.pool, "topLeagues");
    await closeChecked(s);
  });

  it("plots the scatter with the group's axes and the spread's best and worst three; an empty scatter shows no dot", async () => {
    let empty = false;
    const s = await openStats(suite, (s) => {
      s.bridge!.on("player_stats", (a) => statsReply(a, { gender: "Female" }));
      s.bridge!.on("stats_scatter", () =>
        empty ? [] : [{ uid: "3000000", name: "Player 1", x: 2, y: 0.4 }, { uid: "7", name: "Ana Sousa", x: 2, y: 0.1 }, { uid: "8", name: "Bea Lima", x: 2, y: 0.3 }],
      );
    });
    await s.page.getByRole("button", { name: "Scatter and spread" }).click();
    await s.page.locator(".scatter-dot").first().waitFor();
    const call = s.bridge!.calls.find((c) => c.command === "stats_scatter")!.args;
    assert.deepEqual([call.x, call.y], ["shots", "npxg"]);
    const left = await s.page.locator(".scatter-dot").evaluateAll((d) => d.map((e) => (e as HTMLElement).style.left));
    assert.deepEqual(left, ["50%", "50%", "50%"], "peers all at one x stretch the axis to x − 1 .. x + 1");
    assert.equal(await s.page.locator(".spread-column h4").innerText(), "Where she sits");
    assert.equal(await s.page.locator(".spread-row").count(), 6, "the best three and the worst three");
    await themedShots(s, "stats", "scatter");

    empty = true;
    await s.page.getByLabel("Across").selectOption("goals");
    await s.page.getByText("goals across, npxg up · lines are the median · click a dot to open that player").waitFor();
    await s.page.locator(".scatter-plot").waitFor();
    assert.equal(await s.page.locator(".scatter-dot, .scatter-median-x").count(), 0);
    await closeChecked(s);
  });

  it("chooses the stats for the position group, stores them in the table's order and forgets them for Quorvane's set", async () => {
    const s = await openStats(suite, (s) => s.bridge!.on("player_stats", (a) => statsReply(a)));
    await s.page.waitForFunction(() => document.querySelectorAll(".pizza-slice").length === 14);
    await s.page.getByRole("button", { name: "Choose stats" }).click();
    const chooser = s.page.getByRole("dialog", { name: "Stats shown for strikers" });
    assert.equal(await chooser.getByText("The stats shown for every striker (pizza, bars and the matches). At least three.").count(), 1);
    assert.equal(await chooser.getByRole("checkbox", { checked: true }).count(), 14, "the shown stats start ticked");
    for (const label of KEYS.slice(2).map((k) => STAT_LABEL(k))) await chooser.getByLabel(label, { exact: true }).uncheck();
    assert.equal(await chooser.getByRole("button", { name: "Done" }).isDisabled(), true, "at least three");
    await chooser.getByLabel("Tackles won", { exact: true }).check();
    await chooser.getByText("3 chosen").waitFor();
    await chooser.getByRole("button", { name: "Done" }).click();
    await s.page.waitForFunction(() => document.querySelectorAll(".pizza-slice").length === 3);
    assert.deepEqual(statsCalls(s).at(-1)!.keys, ["goals", "npxg", "tackles"]);
    assert.equal(await s.page.evaluate(() => localStorage.getItem("quorvane.stats.set.ST")), '["goals","npxg","tackles"]');
    assert.deepEqual(s.bridge!.calls.filter((c) => c.command === "similar_stats").at(-1)!.args.keys, ["goals", "npxg", "tackles"]);

    await s.page.getByRole("button", { name: "Choose stats" }).click();
    await s.page.getByRole("button", { name: "Quorvane's set" }).click();
    await s.page.waitForFunction(() => document.querySelectorAll(".pizza-slice").length === 14);
    assert.equal(statsCalls(s).at(-1)!.keys, null);
    assert.equal(await s.page.evaluate(() => localStorage.getItem("quorvane.stats.set.ST")), null);
    await closeChecked(s);
  });

  it("lists who plays most like her and finds more in an overlay that takes Escape before the card", async () => {
    const similar = (example("similar_stats").reply as Reply[])[0]!;
    const s = await openStats(suite, (s) => {
      s.bridge!.on("player_stats", (a) => statsReply(a, { gender: "Female" }));
      s.bridge!.on("similar_stats", (a) => (a.profile && (a.profile as Reply).level === "atLeast" ? [] : [similar, { ...similar, uid: "3000004", name: "Player 5", club: null }]));
    });
    const list = s.page.getByRole("region", { name: /Plays most like her/ });
    await list.waitFor();
    assert.equal(await list.getByRole("heading").innerText(), "Plays most like her by the shape of her stats");
    assert.deepEqual(await list.locator("li .value-muted").allInnerTexts(), ["AM (C) · Northvale · 24 · CA 138", "AM (C) · No club · 24 · CA 138"]);
    assert.deepEqual(s.bridge!.calls.filter((c) => c.command === "similar_stats").map((c) => c.args.profile), [null]);

    await list.getByRole("button", { name: "Find more players with this profile" }).click();
    const overlay = s.page.getByRole("dialog", { name: "Players with Player 1's profile" });
    await overlay.getByRole("cell", { name: "Northvale" }).waitFor();
    assert.deepEqual(s.bridge!.calls.filter((c) => c.command === "similar_stats").at(-1)!.args.profile, { limit: 25, maxAge: null, excludeSameClub: true });
    await overlay.getByRole("button", { name: "At least hers" }).click();
    await overlay.getByText("No one in this position group matches within these limits. Widen the level, raise the age limit or include her club.").waitFor();
    await overlay.getByLabel("Maximum age").fill("23");
    await overlay.getByLabel("Leave out her club").uncheck();
    await overlay.getByText(/No one in this position group/).waitFor();
    assert.deepEqual(s.bridge!.calls.filter((c) => c.command === "similar_stats").at(-1)!.args.profile, { limit: 25, maxAge: 23, excludeSameClub: false, level: "atLeast" });
    await themedShots(s, "stats", "similar-overlay");

    await s.page.keyboard.press("Escape");
    await overlay.waitFor({ state: "detached" });
    assert.equal(await s.page.getByRole("dialog", { name: "Player 1, player card" }).count(), 1, "the card stays open");
    await list.getByRole("button", { name: "Player 5" }).click();
    await s.page.getByRole("dialog", { name: "Player 5, player card" }).waitFor();
    await closeChecked(s);
  });

  it("notes a partial season, and keeps the season buttons beside last season's empty text", async () => {
    const s = await openStats(suite, (s) =>
      s.bridge!.on("player_stats", (a) =>
        a.season === "last" ? null : statsReply(a, { partial: true, totals: { apps: 5, minutes: 1234 }, enoughMinutes: false, minutesFloor: 1000 }),
      ),
    );
    await s.page.getByText(/^FM played only some/).waitFor();
    assert.equal(
      await s.page.locator(".stats-partial").innerText(),
      "FM played only some of this player's matches in full detail (5 games, 1,234 minutes recorded), so per-90 figures can't be trusted and there are no percentiles.",
    );
    assert.equal(await s.page.locator(".stats-minutes").innerText(), "2,140 minutes · 27 games · needs 1000 to compare");

    await s.page.getByRole("button", { name: "Last season" }).click();
    await s.page.getByText("No stats kept from last season.").waitFor();
    assert.equal(statsCalls(s).at(-1)!.season, "last");
    assert.equal(await s.page.getByRole("button", { name: "Last season" }).getAttribute("aria-pressed"), "true");
    await s.page.getByRole("button", { name: "This season" }).click();
    await s.page.locator(".stats-partial").waitFor();
    assert.equal(statsCalls(s).at(-1)!.season, "this");
    await closeChecked(s);
  });

  it("shows the host's message, the fallback text or the no-games text in place of the tab", async () => {
    const cases: { answer: () => unknown; text: string; alert: boolean }[] = [
      { answer: () => { throw new Reject(example("player_stats").errors!.find((e) => e.code === "STATS_NEED_RELOAD")!); }, text: "Load the save again to see stats: they came with Quorvane 1.2", alert: true },
      { answer: () => { throw new Reject({ code: "INTERNAL", message: "" }); }, text: "Stats unavailable", alert: true },
      { answer: () => null, text: "No club games this season yet, so there are no stats to compare.", alert: false },
    ];
    let answer: (a: Reply) => unknown = (a) => statsReply(a);
    const s = await openStats(suite, (s) => s.bridge!.on("player_stats", (a) => answer(a)));
    for (const [i, c] of cases.entries()) {
      answer = c.answer;
      // Each case on the next player, with the Stats tab kept open.
      await s.page.keyboard.press("]");
      const card = s.page.getByRole("dialog", { name: `Player ${i + 2}, player card` });
      await card.waitFor();
      await card.getByRole("tab", { name: "Stats" }).click();
      await card.getByText(c.text, { exact: true }).waitFor();
      assert.equal(await card.getByRole("alert").filter({ hasText: c.text }).count(), c.alert ? 1 : 0, c.text);
      assert.equal(await card.locator(".stats-controls, .stats-pizza").count(), 0, "nothing of the tab is left");
    }
    await closeChecked(s);
  });

  it("shows stars and the level words in place of CA while ability is hidden", async () => {
    const similar = (example("similar_stats").reply as Reply[])[0]!;
    const s = await openStats(
      suite,
      (s) => {
        s.bridge!.on("player_stats", (a) => statsReply(a));
        s.bridge!.on("similar_stats", () => [similar]);
      },
      { hideAbility: true },
    );
    const list = s.page.getByRole("region", { name: /Plays most like him/ });
    await list.waitFor();
    // CA 138 is seven half-stars.
    assert.deepEqual(await list.locator("li .value-muted").allInnerTexts(), ["AM (C) · Northvale · 24 · CA ★★★½"]);
    await list.getByRole("button", { name: "Find more players with this profile" }).click();
    const overlay = s.page.getByRole("dialog", { name: "Players with Player 1's profile" });
    await overlay.getByRole("cell", { name: "Northvale" }).waitFor();
    assert.deepEqual(await overlay.getByRole("group", { name: "Level compared with Player 1" }).getByRole("button").allInnerTexts(), ["Any", "Close to his", "At least his"]);
    assert.deepEqual(await overlay.getByRole("columnheader").allInnerTexts(), ["Player", "Club", "Age", "Ability / potential", "Minutes", "Match"]);
    assert.equal(await overlay.getByRole("img", { name: "Ability 3½ stars" }).count(), 1);
    assert.equal(await overlay.getByText("138", { exact: true }).count(), 0, "no CA number");
    await overlay.getByRole("button", { name: "Close to his" }).click();
    await until(() => (s.bridge!.callsOf("similar_stats").at(-1)!.args.profile as Reply | null)?.level === "close", "the close level asked");
    await closeChecked(s);
  });
});
