// Try in XI over the player card in Chromium with the fake host bridge: the
// request for the user's club, the pitch with the player placed or not, the
// verdicts, Compare with the replaced starter, the formation change and its
// failure, Escape before the card, and "Find more" landing in Players with
// the "better" banner.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake, detailFor } from "../harness/card-fixtures";
import { settingsWith, until } from "../harness/frame-fixtures";
import type { Handler } from "../harness/fake-bridge";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";

type Rec = Record<string, unknown>;
const PLAYER = "3000000";
const pick = (uid: string, name: string | null, score: number, ca: number) => ({ uid, name, score, familiarity: 20, ca });
const PLACES: [string, string, string, number, number][] = [
  ["GK", "gk", "Goalkeeper", 50, 4], ["DR", "dr", "Full-Back", 88, 22], ["DCR", "dc", "Central Defender", 62, 18],
  ["DCL", "dc", "Central Defender", 38, 18], ["DL", "dl", "Full-Back", 12, 22], ["DMR", "dm", "Deep-Lying Playmaker", 62, 38],
  ["DML", "dm", "Ball-Winning Midfielder", 38, 38], ["AMR", "amr", "Inside Forward", 86, 64], ["AMC", "amc", "Advanced Playmaker", 50, 62],
  ["AML", "aml", "Winger", 14, 64], ["STC", "stc", "Centre Forward", 50, 86],
];
const STARTERS = [
  pick("2001", "Sam Hale", 61.2, 118), null, pick("2003", "Lee Ward", 70.4, 131), pick("2004", "Ian de la Cruz", 64.0, 118),
  pick("2005", "Zak Moss", 62.8, 116), pick("2006", "Jon Marsh", 71.0, 131), pick("2007", "Abe Moss", 66.3, 121),
  pick("2008", "Ade Okafor", 72.1, 150), pick("2009", "Maximilian Oberhauser", 69.9, 138), pick("2010", "Eli Pratt", 60.5, 112),
  pick("2021", "Rob Keane", 68.7, 128),
];
const KEANE = STARTERS[10]!;
const TRIED = pick(PLAYER, "Player 1", 74.0, 160);
const xi = (tried: boolean) =>
  PLACES.map(([label, position, role, x, y], i) => ({
    label, position, roleId: role.replace(/[ -]/g, ""), role, x, y,
    starter: tried && i === 10 ? TRIED : STARTERS[i], backup: null, roleOptions: [[role.replace(/[ -]/g, ""), role]], outOfPossessionRole: null,
  }));
const trySlot = (i: number, gain: number | null) => {
  const [label, position, role] = PLACES[i]!;
  return { label, position, roleId: role.replace(/[ -]/g, ""), role, score: gain === null ? null : 70, starter: STARTERS[i], gain };
};
const FORMATIONS = [{ id: "4-2-3-1", label: "4-2-3-1" }, { id: "4-4-2", label: "4-4-2" }, { id: "3-5-2", label: "3-5-2" }];

/** Player 1 takes STC from Rob Keane (68.7) at Westford Town. */
function placedReply(formation = "4-2-3-1", over: Rec = {}): Rec {
  return {
    clubName: "Westford Town", formations: FORMATIONS, formation, xi: xi(true), placed: 10, replaced: KEANE,
    xiScoreBefore: 66.1, xiScoreAfter: 66.6,
    slots: [trySlot(10, 5.3), trySlot(7, 1.9), trySlot(8, -0.6), trySlot(5, -3.0), trySlot(2, null)], ownPlayer: false, ...over,
  };
}
/** He starts nowhere: his best slot is STC, 1.2 behind Rob Keane. */
const benchReply = (over: Rec = {}) => placedReply("4-2-3-1", { xi: xi(false), placed: null, replaced: null, xiScoreAfter: 66.1, slots: [trySlot(10, -1.2), trySlot(7, -4.0)], ...over });

async function openTry(suite: ReturnType<typeof browserSuite>, answer: Handler, settings: Rec = {}): Promise<PageSession> {
  const s = await suite.open({ bridge: true, viewport: { width: 1400, height: 1000 } });
  new PlayersFake(10).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  const card = new CardFake().install(s.bridge!);
  card.details.set("2021", detailFor(2, { uid: "2021", name: "Rob Keane" }));
  card.details.set("2008", detailFor(7, { uid: "2008", name: "Ade Okafor" }));
  s.bridge!.on("try_in_xi", answer);
  s.bridge!.on("ui_settings", () => settingsWith(settings));
  await s.goto("/__probe__/players");
  await s.page.locator(`.grid-row[data-uid="${PLAYER}"]`).click();
  await tryButton(s).click();
  await dialog(s).waitFor();
  return s;
}
const cardDialog = (s: PageSession) => s.page.getByRole("dialog", { name: "Player 1, player card" });
const tryButton = (s: PageSession) => cardDialog(s).getByRole("button", { name: "Try in XI" });
const dialog = (s: PageSession) => s.page.getByRole("dialog", { name: "Try Player 1 in your XI" });
const verdictText = async (s: PageSession) => (await dialog(s).locator(".try-verdict").innerText()).replace(/\n+/g, "\n");
const tryCalls = (s: PageSession) => s.bridge!.callsOf("try_in_xi").map((c) => c.args);

describe("Try in XI", () => {
  const suite = browserSuite();

  it("tries the player at the user's club, marks his spot, says whom he replaces, and compares the two", async () => {
    const s = await openTry(suite, () => placedReply());
    assert.equal(await tryButton(s).getAttribute("title"), "Where he'd start in the club's best XI");
    // (The probe runs under StrictMode, which may ask twice on opening.)
    for (const args of tryCalls(s)) assert.deepEqual(args, { club: "1024", player: PLAYER, formation: null });
    const pitch = dialog(s).getByRole("group", { name: "Westford Town best XI with Player 1" });
    await pitch.waitFor();
    assert.equal(await pitch.locator(".pitch-spot").count(), 11);
    const tried = pitch.locator(".try-spot.tried");
    assert.deepEqual((await tried.innerText()).split("\n"), ["Player 1", "CA 160", "Role 74", "Centre Forward"]);
    assert.equal(await pitch.locator(".try-spot").nth(1).isDisabled(), true, "nobody at DR");
    assert.equal(await pitch.locator(".try-spot").nth(1).getAttribute("title"), "DR: nobody fits");
    assert.equal(await pitch.locator(".try-spot").nth(8).getAttribute("title"), "Maximilian Oberhauser: Advanced Playmaker, score 69.9");
    assert.equal(await pitch.locator(".try-spot").nth(8).locator(".two-line-name-line").count(), 2, "a long name on two lines");
    assert.match(await dialog(s).locator(".pitch-key").innerText(), /CA Current ability\s+Role Role rating in this slot\s+Player 1/);
    assert.equal(await verdictText(s), "Starts at STC, Centre Forward\nRole score 74.0 against Rob Keane’s 68.7. Rob Keane drops out of the XI. The XI’s average goes from 66.1 to 66.6.");
    const rows = await dialog(s).locator(".try-elsewhere li").allInnerTexts();
    assert.deepEqual(rows.map((r) => r.replace(/\s+/g, " ").trim()), [
      "AMR, Inside Forward +1.9 Would start over Ade Okafor",
      "AMC, Advanced Playmaker \u22120.6 Behind Maximilian Oberhauser",
      "DMR, Deep-Lying Playmaker \u22123.0 Behind Jon Marsh",
      "DCR, Central Defender – No score",
    ]);
    assert.equal(await dialog(s).locator(".try-elsewhere-value.up").count(), 1);
    assert.equal(await dialog(s).getByRole("radio", { name: "4-2-3-1" }).getAttribute("aria-checked"), "true");
    await themedShots(s, "try-in-xi", "placed");
    await s.emulateTheme("light");

    // A starter's spot opens his card in place of the dialog.
    await pitch.locator(".try-spot").nth(7).click();
    await dialog(s).waitFor({ state: "detached" });
    await s.page.getByRole("dialog", { name: "Ade Okafor, player card" }).waitFor();

    await s.page.locator(".player-card button[aria-label='Close player card']").click();
    await s.page.locator(`.grid-row[data-uid="${PLAYER}"]`).click();
    await tryButton(s).click();
    await dialog(s).getByRole("button", { name: "Compare with Rob Keane" }).click();
    await dialog(s).waitFor({ state: "detached" });
    assert.deepEqual(await s.page.evaluate(() => window.qvFrame.compare), [PLAYER, "2021"]);
    await s.page.getByRole("dialog", { name: "Compare players" }).waitFor();
    await closeChecked(s);
  });

  it("closes with Escape, the close button or the backdrop, leaving the card open", async () => {
    const s = await openTry(suite, () => placedReply());
    await dialog(s).getByRole("group", { name: "Westford Town best XI with Player 1" }).waitFor();
    await s.page.keyboard.press("Escape");
    await dialog(s).waitFor({ state: "detached" });
    assert.equal(await cardDialog(s).count(), 1, "Escape leaves the card open");
    await tryButton(s).click();
    await dialog(s).getByRole("button", { name: "Close Try in XI" }).click();
    await dialog(s).waitFor({ state: "detached" });
    await tryButton(s).click();
    await s.page.mouse.click(5, 5);
    await dialog(s).waitFor({ state: "detached" });
    assert.equal(await cardDialog(s).count(), 1);
    // With the dialog gone the card takes Escape again.
    await s.page.keyboard.press("Escape");
    await cardDialog(s).waitFor({ state: "detached" });
    await closeChecked(s);
  });

  it("asks again on a formation change, and a failure replaces the body while the formation buttons wait for a reply", async () => {
    let refuse: string | null = "That club is not in this snapshot";
    const s = await openTry(suite, (a) => {
      if (refuse && (a.formation === null || a.formation === "3-5-2")) throw { code: "NOT_FOUND", message: refuse };
      return placedReply((a.formation as string | null) ?? "4-2-3-1");
    });
    assert.equal(await dialog(s).getByRole("alert").innerText(), "That club is not in this snapshot");
    assert.equal(await dialog(s).getByRole("radiogroup", { name: "Formation" }).count(), 0, "no formation buttons without a reply");
    assert.equal(await dialog(s).locator(".pitch").count(), 0);
    await s.page.keyboard.press("Escape");

    refuse = "Unknown formation 3-5-2";
    s.bridge!.hold("try_in_xi");
    await tryButton(s).click();
    await until(() => s.bridge!.held.length > 0, "the first request");
    assert.equal(await dialog(s).locator(".try-xi-loading").innerText(), "Picking the XI…");
    assert.equal(await dialog(s).getByRole("radiogroup", { name: "Formation" }).count(), 0, "hidden until a reply arrives");
    for (const h of s.bridge!.held.splice(0)) h.resolve(placedReply());
    const formations = dialog(s).getByRole("radiogroup", { name: "Formation" });
    await formations.waitFor();
    assert.deepEqual(await formations.getByRole("radio").allInnerTexts(), ["4-2-3-1", "4-4-2", "3-5-2"]);

    await formations.getByRole("radio", { name: "4-4-2" }).click();
    await until(() => s.bridge!.held.length === 1, "the 4-4-2 request");
    const held = s.bridge!.held.shift()!;
    assert.deepEqual(held.call.args, { club: "1024", player: PLAYER, formation: "4-4-2" });
    held.resolve(placedReply("4-4-2"));
    await formations.locator('[role="radio"][aria-checked="true"]').filter({ hasText: "4-4-2" }).waitFor();

    await formations.getByRole("radio", { name: "3-5-2" }).click();
    await until(() => s.bridge!.held.length === 1, "the 3-5-2 request");
    s.bridge!.held.shift()!.reject({ code: "INVALID_QUERY", message: "Unknown formation 3-5-2" });
    await dialog(s).getByRole("alert").waitFor();
    assert.equal(await dialog(s).getByRole("alert").innerText(), "Unknown formation 3-5-2");
    assert.equal(await dialog(s).locator(".pitch").count(), 0, "the body is the message");
    assert.equal(await formations.getByRole("radio", { name: "4-4-2" }).getAttribute("aria-checked"), "true", "the last reply's formation");
    await closeChecked(s);
  });

  it("says why he would not start, and Find more lands in Players with the better banner", async () => {
    const s = await openTry(suite, () => benchReply());
    await dialog(s).locator(".pitch").waitFor();
    assert.equal(await dialog(s).locator(".try-spot.tried").count(), 0);
    assert.equal(await verdictText(s), "Wouldn’t start\nHis best slot is STC as Centre Forward, \u22121.2 against Rob Keane.");
    assert.equal(await dialog(s).locator(".try-verdict.muted").count(), 1);
    assert.equal(await dialog(s).getByRole("button", { name: /^Compare with/ }).count(), 0, "nobody replaced");
    await themedShots(s, "try-in-xi", "not-placed");
    await s.emulateTheme("light");

    await dialog(s).getByRole("button", { name: "Find more who’d start at STC" }).click();
    await dialog(s).waitFor({ state: "detached" });
    await s.page.locator(".player-card").waitFor({ state: "detached" });
    const p = await s.page.evaluate(() => window.qvPlayers());
    assert.deepEqual(p.filters.role, { id: "CentreForward", minScore: 69 });
    assert.deepEqual(p.filters.positions, ["STC"]);
    assert.equal(p.filters.caMin, 128);
    assert.equal(p.filters.targetClubUid, "1024");
    assert.equal(p.sort.field, "roleScore");
    const banner = s.page.locator(".search-banner-better");
    await banner.waitFor();
    assert.match(await banner.innerText(), /^Better than Rob Keane as Centre Forward \(ST\) for Westford Town: role score 69 or more, CA 128 or more\./);
    assert.equal(await s.page.evaluate(() => document.querySelector(".section-body")?.getAttribute("data-section")), "players");
    await closeChecked(s);
  });

  it("gives a player already at the club his slot, or that he misses the XI, with CA and PA hidden too", async () => {
    let own = placedReply("4-2-3-1", { ownPlayer: true });
    const s = await openTry(suite, () => own, { hideAbility: true });
    assert.equal(await verdictText(s), "Already at Westford Town\nHe starts at STC as Centre Forward.");
    await until(() => s.bridge!.callsOf("get_player").some((c) => c.args.uid === PLAYER) && s.bridge!.callsOf("get_player").length >= 2, "the detail for the grades");
    assert.equal(await dialog(s).locator(".try-elsewhere .grade-disc").count(), 3, "grades for the slots with a gain");
    assert.match(await dialog(s).locator(".pitch-key").innerText(), /Ability\s+★?\s*Role rating/);
    assert.match(await dialog(s).locator(".try-xi-hint").innerText(), /^Grades weigh how much he'd improve each place/);
    await s.page.keyboard.press("Escape");
    own = benchReply({ ownPlayer: true });
    await tryButton(s).click();
    assert.equal(await verdictText(s), "Already at Westford Town\nHe doesn’t make the best XI.");
    await closeChecked(s);
  });
});
