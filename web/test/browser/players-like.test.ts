// "Players like" over the player card in Chromium with the fake host bridge:
// the query after the pause, a stale reply dropped, the role select grouped
// from the catalogue, the level labels, meter, sorts, empty text and Escape.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake } from "../harness/card-fixtures";
import { example } from "../harness/command-table";
import { pauseClock, settingsWith, until } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";

type Reply = Record<string, unknown>;
const ROW = (example("similar_players").reply as { rows: Reply[] }).rows[0]!;
const REPLY = (rows: Reply[], over: Reply = {}) => ({ ...(example("similar_players").reply as Reply), referenceCa: 140, referenceScore: 78.5, rows, ...over });
const CATALOGUE = [
  { ...(example("role_catalogue").reply as Reply[])[0], id: "advancedPlaymaker", role: "Advanced Playmaker", phase: "inPossession" },
  { ...(example("role_catalogue").reply as Reply[])[0], id: "pressingForward", role: "Pressing Forward", phase: "outOfPossession" },
];

async function openLike(suite: ReturnType<typeof browserSuite>, setup: (s: PageSession) => void, settings?: Reply): Promise<PageSession> {
  const s = await suite.open({ bridge: true, viewport: { width: 1400, height: 1000 } });
  new PlayersFake(10).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  new CardFake().install(s.bridge!);
  s.bridge!.on("role_catalogue", () => CATALOGUE);
  if (settings) s.bridge!.on("ui_settings", () => settingsWith(settings));
  setup(s);
  await s.goto("/__probe__/players");
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator('.grid-row[data-uid="3000000"]').click();
  await s.page.getByRole("dialog", { name: "Player 1, player card" }).getByRole("button", { name: "Find similar players" }).click();
  await s.page.getByRole("dialog", { name: "Players like Player 1" }).waitFor();
  return s;
}

describe("Players like", () => {
  const suite = browserSuite();

  it("asks 150 ms after a change, drops a reply overtaken by a newer change, and draws the rows' level and match", async () => {
    const s = await openLike(suite, (s) => s.bridge!.hold("similar_players"));
    const dialog = s.page.getByRole("dialog", { name: "Players like Player 1" });
    while (s.bridge!.held.length < 1) await new Promise((r) => setTimeout(r, 10));
    const first = s.bridge!.held.shift()!;
    assert.deepEqual(first.call.args.query, { uid: "3000000", minStyle: 75, excludeSameClub: true, atPotential: false, caWithin: 10 });
    first.resolve(REPLY([ROW]));
    await dialog.getByText("Luca Bianchi").waitFor();
    assert.equal(await dialog.getByRole("combobox", { name: "Role" }).inputValue(), "advancedPlaymaker", "the reply's role is taken");
    assert.deepEqual(await dialog.getByRole("group", { name: "CA" }).getByRole("button").allInnerTexts(), ["Any", "Within 10 · 130–150", "Within 20", "140 or higher"]);
    while (s.bridge!.held.length < 1) await new Promise((r) => setTimeout(r, 10));
    s.bridge!.held.shift()!.resolve(REPLY([ROW]));

    await pauseClock(s.page);
    const asked = () => s.bridge!.callsOf("similar_players").length;
    const before = asked();
    await dialog.getByRole("button", { name: "Within 20" }).click();
    await s.page.clock.runFor(149);
    assert.equal(asked(), before, "nothing before the pause ends");
    await s.page.clock.runFor(1);
    await s.page.waitForFunction(() => true);
    while (s.bridge!.held.length < 1) await new Promise((r) => setTimeout(r, 10));
    const stale = s.bridge!.held.shift()!;
    assert.equal((stale.call.args.query as Reply).caWithin, 20);
    await dialog.getByRole("button", { name: "Any" }).click();
    await s.page.clock.runFor(150);
    while (s.bridge!.held.length < 1) await new Promise((r) => setTimeout(r, 10));
    const fresh = s.bridge!.held.shift()!;
    assert.equal("caWithin" in (fresh.call.args.query as Reply), false);
    fresh.resolve(REPLY([{ ...ROW, uid: "3000004", name: "Player 5", level: 120, style: 80, fee: null, clubName: null }, { ...ROW, level: 90, style: 95 }]));
    await dialog.getByText("Player 5").waitFor();
    stale.resolve(REPLY([]));
    await s.page.clock.runFor(10);
    assert.equal(await dialog.getByText("Player 5").count(), 1, "the overtaken reply is dropped");

    const row = dialog.locator('.players-like-row[data-uid="3000004"]');
    assert.equal(await row.locator(".level-fill").evaluate((e) => Math.round(parseFloat((e as HTMLElement).style.width))), 92);
    assert.equal(await row.locator(".level-mark").evaluate((e) => Math.round(parseFloat((e as HTMLElement).style.left))), 77);
    assert.equal(await row.locator(".level-meter").getAttribute("title"), "20% better in this role");
    assert.deepEqual((await row.locator("td").allInnerTexts()).slice(1).map((t) => t.trim()), ["No club", "24", "138 150", "—", "120", "80", "90"]);
    await dialog.getByRole("button", { name: "Style" }).click();
    assert.deepEqual(await dialog.locator(".players-like-row").evaluateAll((r) => r.map((x) => x.getAttribute("data-uid"))), ["2007", "3000004"]);
    assert.deepEqual(await dialog.locator("optgroup").evaluateAll((g) => g.map((x) => x.getAttribute("label"))), ["In possession", "Out of possession"]);
    await themedShots(s, "players-like", "rows");

    await row.click();
    await dialog.waitFor({ state: "detached" });
    await s.page.getByRole("dialog", { name: "Player 5, player card" }).waitFor();
    await closeChecked(s);
  });

  it("explains an empty list, shows a failure in an alert, and closes with Escape before the card", async () => {
    let fail = false;
    const s = await openLike(suite, (s) =>
      s.bridge!.on("similar_players", () => {
        if (fail) throw { code: "NOT_FOUND", message: "This player has no attributes to compare" };
        return REPLY([]);
      }),
    );
    const dialog = s.page.getByRole("dialog", { name: "Players like Player 1" });
    await dialog.getByText("No one reaches a style of 75 in this CA range. Lower the minimum style, widen the CA range or pick another role.").waitFor();
    fail = true;
    await dialog.getByLabel("Leave out the same club").uncheck();
    assert.equal(await dialog.getByRole("alert").innerText(), "This player has no attributes to compare");
    await s.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await s.page.getByRole("dialog", { name: "Player 1, player card" }).count(), 1, "the card stays open");
    await closeChecked(s);
  });

  it("words the level without CA, leaves out potential and the reference score, and shows stars while ability is hidden", async () => {
    let rows: Reply[] = [ROW];
    const s = await openLike(suite, (s) => s.bridge!.on("similar_players", () => REPLY(rows)), { hideAbility: true });
    const dialog = s.page.getByRole("dialog", { name: "Players like Player 1" });
    await dialog.getByText("Luca Bianchi").waitFor();
    assert.deepEqual(await dialog.getByRole("group", { name: "Ability" }).getByRole("button").allInnerTexts(), ["Any", "Much the same", "Close", "As good or better"]);
    assert.equal(await dialog.getByLabel("Compare at potential").count(), 0);
    assert.ok(s.bridge!.callsOf("similar_players").every((c) => (c.args.query as Reply).atPotential === false));
    assert.equal(
      await dialog.locator(".players-like-legend dd").first().innerText(),
      "Their Advanced Playmaker score as a percentage of Player 1's. 100 is as good, 80 is a fifth weaker, and over 100 is better in this role.",
    );
    assert.equal(await dialog.getByRole("columnheader", { name: "Ability / potential" }).count(), 1);
    const row = dialog.locator('.players-like-row[data-uid="2007"]');
    assert.deepEqual(await row.getByRole("img").evaluateAll((i) => i.map((x) => x.getAttribute("aria-label"))), ["Ability 3½ stars", "Potential 4 stars"]);

    rows = [];
    await dialog.getByRole("group", { name: "Ability" }).getByRole("button", { name: "Close" }).click();
    await until(() => s.bridge!.callsOf("similar_players").some((c) => (c.args.query as Reply).caWithin === 20), "the Close level asked");
    await dialog.getByText("No one reaches a style of 75 in this ability range. Lower the minimum style, widen the ability range or pick another role.").waitFor();
    await closeChecked(s);
  });
});
