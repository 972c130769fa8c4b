// Try in XI's rules: the reply read safely, the verdicts, the other slots,
// the number texts, the tooltips and the "Better" search of "Find more".
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  compareLabel, elsewhere, findMoreLabel, findMoreSearch, gradeFacts, hintText, readTryInXi, signedGain, spotTitle, verdict,
  type TryReply,
} from "../../src/lib/tryInXi";
import { example } from "../harness/command-table";

type Rec = Record<string, unknown>;
const starter = (uid: string, name: string | null, score: number, ca = 130) => ({ uid, name, score, familiarity: 20, ca });
const slot = (label: string, role: string, gain: number | null, s: Rec | null, position = label.toLowerCase()) => ({
  label, position, roleId: role.replace(/ /g, ""), role, score: gain === null ? null : 70, starter: s, gain,
});
const spot = (label: string, role: string, s: Rec | null, x = 50, y = 50) => ({ label, position: label.toLowerCase(), roleId: role, role, x, y, starter: s, backup: null, roleOptions: [], outOfPossessionRole: null });

const TRIED = starter("7", "Tomás Reyes", 74.0, 141);
const KEANE = starter("21", "Rob Keane", 66.0, 128);
/** Westford's XI with Reyes tried: he takes ST from Keane; Okafor holds AMR, Marsh DC. */
function reply(over: Rec = {}): TryReply {
  return readTryInXi({
    clubName: "Westford Town",
    formations: [{ id: "4-2-3-1", label: "4-2-3-1" }],
    formation: "4-2-3-1",
    xi: [spot("GK", "Goalkeeper", starter("1", "Sam Hale", 61)), spot("ST", "Advanced Forward", TRIED), spot("AMR", "Inside Forward", starter("3", "Ade Okafor", 72.1))],
    placed: 1,
    replaced: KEANE,
    xiScoreBefore: 68.2,
    xiScoreAfter: 68.9,
    slots: [
      slot("ST", "Advanced Forward", 8.0, KEANE, "stc"),
      slot("AMR", "Inside Forward", 1.5, starter("3", "Ade Okafor", 72.1)),
      slot("AML", "Inside Forward", 0, starter("4", "Jon Marsh", 70.0)),
      slot("AMC", "Advanced Playmaker", -2.5, starter("5", null, 71.0)),
      slot("DC", "Central Defender", null, starter("6", "Ivo Lind", 65.0)),
      slot("GK", "Goalkeeper", null, starter("1", "Sam Hale", 61)),
    ],
    ownPlayer: false,
    ...over,
  });
}
const notPlaced = (over: Rec = {}) => reply({ placed: null, replaced: null, xi: [spot("ST", "Advanced Forward", KEANE)], ...over });
const said = (r: TryReply, hidden = false, facts = null as { age: number | null; potential: number | null } | null) => {
  const v = verdict(r, hidden, facts);
  return { head: v.head, body: v.body, muted: v.muted, grade: v.grade?.word ?? null };
};

describe("Try in XI: the reply", () => {
  it("reads the example reply, and a placed index that is not a slot of the XI as not placed", () => {
    const r = readTryInXi(example("try_in_xi").reply);
    assert.equal(r.clubName, "Westford Town");
    assert.deepEqual(r.formations.map((f) => f.id), ["tactic:0", "4-2-3-1"]);
    assert.equal(r.placed, 0);
    assert.deepEqual(r.replaced, { uid: "2021", name: "Rob Keane", ca: 128, score: 66 });
    assert.equal(r.slots[0]!.gain, 8);
    for (const placed of [1, 11, -1, 0.5, "0", true, null, undefined]) {
      assert.equal(readTryInXi({ ...(example("try_in_xi").reply as Rec), placed }).placed, null, String(placed));
    }
    const empty = readTryInXi({ xi: "no", slots: [null, 3], ownPlayer: "yes", formations: null });
    assert.deepEqual(empty, { clubName: null, formations: [], formation: null, xi: [], placed: null, slots: [], ownPlayer: false, replaced: null, xiScoreBefore: null, xiScoreAfter: null });
    assert.deepEqual(verdict(empty, false, null), { head: "Wouldn’t start", body: "", muted: true, grade: null });
    assert.deepEqual(gradeFacts({ age: 21, reachable_pa: 150, pa: 170 }), { age: 21, potential: 150 });
    assert.deepEqual(gradeFacts({ age: "x", pa: 170 }), { age: null, potential: 170 });
  });

  it("writes gains signed with a minus sign and one decimal", () => {
    const cases: [number | null, string][] = [[2.5, "+2.5"], [8, "+8.0"], [-1, "\u22121.0"], [0, "0.0"], [-0.04, "0.0"], [null, "–"], [Number.NaN, "–"]];
    for (const [v, want] of cases) assert.equal(signedGain(v), want, String(v));
  });
});

describe("Try in XI: the verdict", () => {
  it("gives a player already at the club his slot, or that he doesn't make the XI, whatever the hidden-ability switch", () => {
    for (const hidden of [false, true]) {
      assert.deepEqual(said(reply({ ownPlayer: true }), hidden), { head: "Already at Westford Town", body: "He starts at ST as Advanced Forward.", muted: false, grade: null });
      assert.deepEqual(said(notPlaced({ ownPlayer: true }), hidden), { head: "Already at Westford Town", body: "He doesn’t make the best XI.", muted: false, grade: null });
    }
  });

  it("says where he starts, whom he replaces and how the XI's average moves", () => {
    assert.deepEqual(said(reply()), {
      head: "Starts at ST, Advanced Forward",
      body: "Role score 74.0 against Rob Keane’s 66.0. Rob Keane drops out of the XI. The XI’s average goes from 68.2 to 68.9.",
      muted: false,
      grade: null,
    });
    // An empty slot taken: nobody drops out.
    assert.equal(said(reply({ replaced: null })).body, "Role score 74.0. The XI’s average goes from 68.2 to 68.9.");
    // A club with no starter to measure him against: on the pitch, so he starts.
    const bare = reply({ replaced: null, xiScoreBefore: null, slots: [slot("ST", "Advanced Forward", null, null, "stc")] });
    assert.deepEqual(said(bare), { head: "Starts at ST, Advanced Forward", body: "Role score 74.0. The XI’s average goes from – to 68.9.", muted: false, grade: null });
  });

  it("explains why he wouldn't start, muted, with an unknown gain as incomplete attributes", () => {
    const behind = notPlaced({ slots: [slot("ST", "Advanced Forward", -2.5, KEANE)] });
    assert.deepEqual(said(behind), { head: "Wouldn’t start", body: "His best slot is ST as Advanced Forward, \u22122.5 against Rob Keane.", muted: true, grade: null });
    const unknown = notPlaced({ slots: [slot("ST", "Advanced Forward", null, KEANE)] });
    assert.equal(said(unknown).body, "His best slot is ST as Advanced Forward, where his attributes are incomplete.");
    const nobody = notPlaced({ slots: [slot("ST", "Advanced Forward", -1, starter("21", null, 66))] });
    assert.equal(said(nobody).body, "His best slot is ST as Advanced Forward, \u22121.0 against the starter.");
  });

  it("grades the matching slot (placed) or the best slot while CA and PA are hidden", () => {
    const young = { age: 20, potential: 170 };
    const placed = said(reply(), true, young);
    assert.equal(placed.head, `${placed.grade} signing for Westford Town`);
    assert.equal(placed.body, "He'd start at ST as Advanced Forward. Rob Keane drops out of the XI.");
    assert.equal(placed.muted, false);
    // +8 in the slot, young with potential above the starter's: a high grade; the best slot at −2.5 grades lower.
    assert.equal(placed.grade, "Excellent");
    const out = said(notPlaced({ clubName: null, slots: [slot("ST", "Advanced Forward", -2.5, KEANE)] }), true, null);
    assert.deepEqual(out, { head: "Good signing for your club", body: "He wouldn't start: his best place is ST as Advanced Forward, behind Rob Keane.", muted: true, grade: "Good" });
    // Placed at AMR (+1.5), though ST (+8) is his best slot: AMR is graded.
    const atAmr = said(reply({ xi: [spot("ST", "Advanced Forward", KEANE), spot("AMR", "Inside Forward", TRIED)], placed: 1 }), true, young);
    assert.equal(atAmr.grade, "Quality");
    // Placed in a slot that the slots list has under another role: the best slot is graded.
    const moved = said(reply({ xi: [spot("ST", "Poacher", TRIED)], placed: 0 }), true, young);
    assert.equal(moved.grade, "Excellent");
  });
});

describe("Try in XI: the side panel", () => {
  it("lists up to four other slots with their gains and who he would start over or sit behind", () => {
    const rows = elsewhere(reply(), false, null);
    assert.deepEqual(
      rows.map((r) => [r.label, r.value, r.trend, r.note]),
      [
        ["AMR", "+1.5", "up", "Would start over Ade Okafor"],
        ["AML", "0.0", "down", "Behind Jon Marsh"],
        ["AMC", "\u22122.5", "down", "Behind the starter"],
        ["DC", "–", null, "No score"],
      ],
    );
    assert.equal(elsewhere(reply({ slots: [slot("ST", "Advanced Forward", 8, KEANE)] }), false, null).length, 0, "only his own slot");
    assert.deepEqual(elsewhere(reply({ slots: [slot("AMR", "Inside Forward", 2, null)] }), false, null)[0]!.note, "Would start over nobody");
    // Not placed, every slot counts as elsewhere.
    assert.deepEqual(elsewhere(notPlaced(), false, null).map((r) => r.label), ["ST", "AMR", "AML", "AMC"]);
    const hidden = elsewhere(reply(), true, { age: 28, potential: 140 });
    assert.deepEqual(hidden.map((r) => r.grade !== null), [true, true, true, false], "no grade without a gain");
  });

  it("labels the buttons, the hint and the spots' tooltips", () => {
    assert.equal(compareLabel(reply()), "Compare with Rob Keane");
    assert.equal(compareLabel(reply({ replaced: null })), null);
    assert.equal(findMoreLabel(reply()), "Find more who’d start at ST");
    assert.equal(findMoreLabel(notPlaced({ slots: [slot("AMR", "Inside Forward", -1, KEANE)] })), "Find more who’d start at AMR");
    assert.equal(findMoreLabel(reply({ slots: [] })), null);
    assert.match(hintText(false), /^Role scores as on the club page’s Best XI, with your role weights; injured players left out\. Fit only/);
    assert.match(hintText(true), /^Grades weigh how much he'd improve each place/);
    const r = reply();
    assert.equal(spotTitle(r.xi[2]!, false), "Ade Okafor: Inside Forward, score 72.1");
    assert.equal(spotTitle(r.xi[2]!, true), "Ade Okafor: Inside Forward, 3½ stars");
    assert.equal(spotTitle({ ...r.xi[2]!, starter: { uid: "3", name: "", ca: null, score: null } }, false), "Unnamed: Inside Forward, score –");
    assert.equal(spotTitle({ ...r.xi[2]!, starter: null }, false), "AMR: nobody fits");
  });
});

describe("Try in XI: Find more", () => {
  const female = { uid: "7", name: "Ana Ruiz", gender: "Female" as const };

  it("searches above the slot's starter, rounded down, plus one, with his CA as the floor", () => {
    const cases: [number, number][] = [[68.7, 69], [69.0, 70], [0.4, 1]];
    for (const [score, min] of cases) {
      const s = findMoreSearch(reply({ slots: [slot("ST", "Advanced Forward", 3, starter("21", "Rob Keane", score, 128), "stc")] }), "1024", female)!;
      assert.equal(s.filters.role?.minScore, min, String(score));
    }
    const s = findMoreSearch(reply({ slots: [slot("ST", "Advanced Forward", 3, starter("21", "Rob Keane", 68.7, 128), "stc")] }), "1024", female)!;
    assert.equal(s.filters.gender, "Female");
    assert.equal(s.filters.targetClubUid, "1024");
    assert.deepEqual(s.filters.positions, ["STC"]);
    assert.equal(s.filters.positionMinRating, 15);
    assert.equal(s.filters.caMin, 128);
    assert.deepEqual(s.sort, { field: "roleScore", direction: "desc", attribute: null, paOriginal: false });
    assert.equal(s.context?.kind, "better");
    assert.deepEqual(s.context?.kind === "better" ? s.context.record : null, {
      clubUid: "1024", clubName: "Westford Town", gender: "Female", roleId: "AdvancedForward", roleName: "Advanced Forward",
      position: "STC", minScore: 69, starterName: "Rob Keane", starterCa: 128,
    });
    assert.equal(s.context?.filters, s.filters);
  });

  it("takes the slot he starts in, else his best slot; with no starter any level and no CA floor", () => {
    const placed = findMoreSearch(reply({ slots: [slot("AMR", "Inside Forward", 9, starter("3", "Ade Okafor", 72.1)), slot("ST", "Advanced Forward", 8, KEANE, "stc")] }), "1024", female)!;
    assert.deepEqual(placed.filters.positions, ["STC"], "the placed slot's entry, not the first");
    const best = findMoreSearch(notPlaced({ slots: [slot("AMR", "Inside Forward", -1, null, "amr")] }), "1024", female)!;
    assert.deepEqual(best.filters.positions, ["AMR"]);
    assert.equal(best.filters.role?.minScore, 0);
    assert.equal("caMin" in best.filters, false);
    assert.equal(findMoreSearch(notPlaced({ slots: [] }), "1024", female), null);
  });
});
