// The squad views' pure rules: short names, the gap search, the chart's
// geometry and label placement, the wage ladder, home-grown counts, the needs
// grades, costs and "Better" search, the contract sets, and which changes are
// worth showing and how each reads.
import assert from "node:assert/strict";
import { afterEach, describe, it } from "node:test";
import { resetDisplay, setHideAbility } from "../../src/lib/display";
import { bannerSummary, changeLine, changesCount, readChanges, worthShowing, type ChangeItem } from "../../src/lib/squad/changes";
import { contractSets, contractTables, nameList, readContracts, whyText, type ContractPlayer } from "../../src/lib/squad/contracts";
import { chipsShown, gapSearch, readAnalysis } from "../../src/lib/squad/depth";
import { lastName, shortName, twoLineName } from "../../src/lib/squad/names";
import { costText, gainRows, moreSearch, moreTooltip, noMoney, readNeeds, type NeedSlot } from "../../src/lib/squad/needs";
import { ageX, CHART, dotRadius, dotStyle, notHomeGrown, placeLabels, shareY, wageLadder } from "../../src/lib/squad/profile";

afterEach(() => resetDisplay());

describe("squad names", () => {
  it("shortens, takes the last word and breaks long names", () => {
    const cases: [string | null, string, string][] = [
      ["Jon Marsh", "J. Marsh", "Marsh"],
      ["Ana de Souza", "A. de Souza", "Souza"],
      ["Pelé", "Pelé", "Pelé"],
      ["", "?", "?"],
      [null, "?", "?"],
      ["  Élodie  Roux ", "É. Roux", "Roux"],
    ];
    for (const [name, short, last] of cases) {
      assert.equal(shortName(name), short, String(name));
      assert.equal(lastName(name), last, String(name));
    }
    assert.deepEqual(twoLineName("Jon Marsh"), ["Jon Marsh"]);
    assert.deepEqual(twoLineName("Maximilian Oberhauser"), ["Maximilian", "Oberhauser"]);
    assert.deepEqual(twoLineName("Bartholomewsworth"), ["Bartholomewsworth"]);
    assert.deepEqual(twoLineName(null), ["Nobody"]);
  });
});

describe("depth", () => {
  it("searches a gap at five under the starter level, never below 0", () => {
    const at = (level: number | null) => gapSearch({ positions: ["DC"], starterLevel: level }, "1024");
    const h = at(140);
    assert.equal(h.filters.caMin, 135);
    assert.equal(h.filters.targetClubUid, "1024");
    assert.deepEqual(h.filters.positions, ["DC"]);
    assert.equal(h.filters.positionMinRating, 15);
    assert.deepEqual(h.sort, { field: "ca", direction: "desc", attribute: null, paOriginal: false });
    assert.equal(h.context, null);
    assert.equal(at(5).filters.caMin, 0);
    assert.equal("caMin" in at(3).filters, false);
    assert.equal("caMin" in at(null).filters, false);
  });

  it("orders chips by half-stars then name while hidden, and reads a broken reply as empty", () => {
    const chips = [
      { uid: "1", name: "Zed Young", age: 20, ca: 113, tier: "squad" as const },
      { uid: "2", name: "Al Best", age: 22, ca: 124, tier: "squad" as const },
      { uid: "3", name: "Bo Top", age: 25, ca: 140, tier: "starter" as const },
    ];
    assert.deepEqual(chipsShown(chips, false).map((c) => c.uid), ["1", "2", "3"]);
    assert.deepEqual(chipsShown(chips, true).map((c) => c.uid), ["3", "2", "1"]);
    const empty = readAnalysis({ depth: "x", profile: [null, 3], homeGrown: null });
    assert.deepEqual(empty.depth, []);
    assert.deepEqual(empty.profile, []);
    assert.equal(empty.homeGrown.senior, 0);
  });
});

describe("the profile chart", () => {
  it("clamps ages and shares onto the chart", () => {
    assert.equal(ageX(40), CHART.right);
    assert.equal(ageX(null), CHART.left);
    assert.equal(ageX(16), CHART.left);
    assert.equal(shareY(0), CHART.bottom);
    assert.equal(shareY(1), CHART.top);
    assert.equal(dotStyle(null, 0), "fringe");
    assert.equal(dotStyle(26, 0.49), "warn");
    assert.equal(dotStyle(30, 0.5), "core");
    assert.equal(dotRadius(null, false), 3);
    assert.equal(dotRadius(200, false), 10);
    // While hidden the radius comes from the bottom of his half-star band.
    assert.equal(dotRadius(135, true), dotRadius(125, false));
  });

  type Labelled = { uid: string; name: string; x: number; y: number; r: number };
  const boxOf = (l: ReturnType<typeof placeLabels>[number]) => {
    const w = Array.from(l.text).length * 6.2;
    return l.anchor === "start" ? { x0: l.x, x1: l.x + w, y0: l.y - 11, y1: l.y + 1 } : { x0: l.x - w, x1: l.x, y0: l.y - 11, y1: l.y + 1 };
  };
  const meets = (a: { x0: number; x1: number; y0: number; y1: number }, b: typeof a) =>
    a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

  function checkPlaced(dots: Labelled[]) {
    const labels = placeLabels(dots);
    const boxes = labels.map(boxOf);
    for (let i = 0; i < boxes.length; i++) {
      assert.ok(boxes[i]!.x0 >= CHART.left - 1e-9 && boxes[i]!.x1 <= CHART.right + 1e-9, `inside: ${labels[i]!.text}`);
      for (let j = i + 1; j < boxes.length; j++) assert.ok(!meets(boxes[i]!, boxes[j]!), `${labels[i]!.text} / ${labels[j]!.text}`);
      for (const d of dots) {
        if (d.uid === labels[i]!.uid) continue;
        const sq = { x0: d.x - d.r - 1, x1: d.x + d.r + 1, y0: d.y - d.r - 1, y1: d.y + d.r + 1 };
        assert.ok(!meets(boxes[i]!, sq), `${labels[i]!.text} over the dot of ${d.name}`);
      }
    }
    return labels;
  }

  it("places labels right, then left, else not at all, never overlapping", () => {
    // Everyone on the bottom line at share 0: a crowd of 25 at a few ages.
    const crowd = Array.from({ length: 25 }, (_, i) => ({
      uid: String(i),
      name: `Player Longname${i}`,
      x: ageX(18 + (i % 5)),
      y: shareY(0),
      r: dotRadius(90 + i * 3, false),
    }));
    const placed = checkPlaced(crowd);
    assert.ok(placed.length > 0 && placed.length < crowd.length, `some but not all: ${placed.length}`);
    assert.ok(crowd.every((d) => d.y === CHART.bottom));

    // A dot at the right edge takes its label on the left; the bigger dot wins a contested place.
    const edge = checkPlaced([
      { uid: "a", name: "Old Veteran", x: ageX(38), y: shareY(0.5), r: 5 },
      { uid: "b", name: "Big Star", x: ageX(25), y: shareY(0.8), r: 9 },
      { uid: "c", name: "Small Fry", x: ageX(25) + 20, y: shareY(0.8), r: 3 },
    ]);
    assert.equal(edge.find((l) => l.uid === "a")?.anchor, "end");
    assert.ok(edge.some((l) => l.uid === "b"));

    // Randomised crowds keep the rule.
    let seed = 7;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    for (let round = 0; round < 20; round++) {
      checkPlaced(
        Array.from({ length: 30 }, (_, i) => ({
          uid: String(i),
          name: `N${"x".repeat(Math.floor(rnd() * 12))}`,
          x: ageX(16 + rnd() * 24),
          y: shareY(rnd()),
          r: dotRadius(60 + rnd() * 140, false),
        })),
      );
    }
  });

  it("builds the wage ladder from paid players, outlining the top half that barely plays", () => {
    const profile = Array.from({ length: 10 }, (_, i) => ({
      uid: String(i),
      name: `P ${i}`,
      age: 25,
      ca: 120,
      wage: i === 9 ? null : 10_000 - i * 1000,
      share: i < 5 ? 0.1 : 0.9,
    }));
    const rows = wageLadder(profile);
    assert.equal(rows.length, 9, "the unpaid player is not a row");
    assert.deepEqual(rows.map((r) => r.overpaid), [true, true, true, true, true, false, false, false, false]);
    assert.equal(rows[0]!.width, 100);
    assert.deepEqual([rows[0]!.shade, rows[8]!.shade], ["few", "most"]);
    assert.equal(wageLadder([{ uid: "x", name: null, age: null, ca: null, wage: 1, share: 0.3 }])[0]!.shade, "some");
    assert.equal(wageLadder(profile.map((p) => ({ ...p, wage: p.wage === null ? null : 10 })).concat([{ ...profile[0]!, uid: "rich", wage: 100_000 }]))[0]!.width, 2);
  });

  it("counts the players not home-grown, never below 0", () => {
    assert.equal(notHomeGrown(25, 3, 4), 18);
    assert.equal(notHomeGrown(2, 3, 4), 0);
  });
});

function slot(over: Partial<NeedSlot> = {}): NeedSlot {
  return {
    index: 0,
    label: "STC",
    role: "Centre Forward",
    roleId: "CentreForward",
    position: "stc",
    x: 50,
    y: 88,
    starter: { uid: "s", name: "Rob Keane", age: 30, ca: 128, score: 71.4 },
    best: { uid: "b", name: "Tomás Reyes", age: 22, ca: 141, pa: 168, score: 80, club: "Real Ostia", fee: 11_500_000, releaseFee: null, wage: 0, interest: "likely" },
    gain: 8,
    ...over,
  };
}

describe("needs", () => {
  const club = { uid: "1024", name: "Westford Town" };

  it("reads the no-money state only in Affordable with neither budget nor wage room", () => {
    assert.equal(noMoney("affordable", { transferBudget: 0, wageRoom: -12_000 }), true);
    assert.equal(noMoney("affordable", { transferBudget: null, wageRoom: null }), true);
    assert.equal(noMoney("affordable", { transferBudget: 1, wageRoom: -12_000 }), false);
    assert.equal(noMoney("wouldJoin", { transferBudget: 0, wageRoom: -12_000 }), false);
  });

  it("prices a signing by clause, fee or nothing", () => {
    assert.equal(costText({ releaseFee: 12_000_000, fee: 4_000_000, wage: null }).cost, "£12.0m clause");
    assert.equal(costText({ releaseFee: null, fee: 0, wage: null }).cost, "No fee");
    assert.equal(costText({ releaseFee: null, fee: null, wage: null }).cost, "Fee unknown");
    assert.deepEqual(costText({ releaseFee: null, fee: 4_500_000, wage: 20_000 }), { cost: "about £4.5m", wage: "£20k / wk now" });
  });

  it("asks More for 3 above the starter, with the mode's interest and fee ceiling", () => {
    assert.equal(moreTooltip(slot(), "wouldJoin", false), "Search Players for Centre Forward above 73, who would join");
    assert.equal(moreTooltip(slot({ best: { ...slot().best!, interest: "uncertain" } }), "affordable", false),
      "Search Players for Centre Forward above 73, who would or might join");
    assert.equal(moreTooltip(slot(), "any", true), "Search Players for Centre Forward better than your starter");
    const affordable = moreSearch(slot(), "affordable", club, 9_000_000);
    assert.deepEqual(affordable.filters.role, { id: "CentreForward", minScore: 75 });
    assert.deepEqual(affordable.filters.interest, { mode: "transfer", level: "likely" });
    assert.equal(affordable.filters.feeMax, 9_000_000);
    assert.equal(affordable.filters.caMin, 128);
    assert.deepEqual(affordable.filters.positions, ["STC"]);
    assert.equal(affordable.filters.targetClubUid, "1024");
    assert.deepEqual(affordable.sort, { field: "roleScore", direction: "desc", attribute: null, paOriginal: false });
    assert.equal(affordable.context?.kind, "better");
    assert.deepEqual((affordable.context as { record: unknown }).record, {
      clubUid: "1024", clubName: "Westford Town", gender: "Male", roleId: "CentreForward", roleName: "Centre Forward",
      position: "STC", minScore: 75, starterName: "Rob Keane", starterCa: 128,
    });
    const any = moreSearch(slot(), "any", club, 9_000_000);
    assert.equal(any.filters.interest, undefined);
    assert.equal(any.filters.feeMax, undefined);
    assert.equal(moreSearch(slot(), "affordable", club, -5).filters.feeMax, 0);
    const none = moreSearch(slot({ starter: null, best: { ...slot().best!, interest: "uncertain" } }), "wouldJoin", club, null);
    assert.equal((none.filters.role as { minScore: number }).minScore, 0);
    assert.equal(none.filters.caMin, undefined);
    assert.deepEqual(none.filters.interest, { mode: "transfer", level: "possible" });
  });

  it("orders the gains table by gain, or by grade while hidden, ties in pitch order", () => {
    const view = readNeeds({
      transferBudget: 20_000_000,
      wageRoom: 0,
      slots: [
        { ...slot(), gain: 4 },
        { ...slot(), best: null, gain: null },
        { ...slot(), gain: 9 },
        { ...slot(), gain: 4 },
      ],
    });
    assert.deepEqual(gainRows(view, false).map((s) => s.index), [2, 0, 3]);
    assert.deepEqual(gainRows(view, true).map((s) => s.index), [2, 0, 3]);
    // A much older signing grades below a younger one of the same gain.
    const older = readNeeds({ ...view, slots: [{ ...slot(), gain: 5, best: { ...slot().best!, age: 33 } }, { ...slot(), gain: 5 }] });
    assert.deepEqual(gainRows(older, true).map((s) => s.index), [1, 0]);
    assert.deepEqual(gainRows(older, false).map((s) => s.index), [0, 1]);
  });
});

function advised(over: Partial<ContractPlayer>): ContractPlayer {
  return {
    uid: "u", name: "Jo Player", age: 28, group: "CB", ca: 120, pa: 130, reachablePa: 120, growthStopped: true,
    contractEnd: "2027-06-30", wage: 10_000, value: 2_000_000, minutesShare: 0.5, advice: "call", reason: "A rule.", firstTeam: true,
    ...over,
  };
}

describe("contracts", () => {
  it("lists names by last word, two and a count beyond three", () => {
    const n = (names: string[]) => nameList(names.map((name) => ({ name })));
    assert.equal(n(["A Dunn", "B Pratt", "C Marsh", "D Keane"]), "Dunn, Pratt and 2 more");
    assert.equal(n(["A Dunn", "B Pratt", "C Marsh"]), "Dunn, Pratt and Marsh");
    assert.equal(n(["A Dunn", "B Pratt"]), "Dunn and Pratt");
    assert.equal(n(["A Dunn"]), "Dunn");
  });

  it("builds the four sets within the window and the season", () => {
    const view = readContracts({
      soon: "2028-01-15",
      seasonEnd: "2027-06-30",
      players: [
        advised({ uid: "go-in", advice: "go", contractEnd: "2027-12-31" }),
        advised({ uid: "go-late", advice: "go", contractEnd: "2029-06-30" }),
        advised({ uid: "renew-now", advice: "renew", contractEnd: "2027-06-30" }),
        advised({ uid: "short-later", advice: "short", contractEnd: "2027-09-01" }),
        advised({ uid: "no-end", advice: "renew", contractEnd: null }),
      ],
    });
    const sets = contractSets(view);
    const ids = (l: ContractPlayer[]) => l.map((p) => p.uid);
    assert.deepEqual(ids(sets.letGo), ["go-in"]);
    assert.deepEqual(ids(sets.seasonEnd), ["renew-now"]);
    assert.deepEqual(ids(sets.atRisk), ["renew-now"]);
    assert.deepEqual(ids(sets.renewals), ["renew-now", "short-later", "no-end"]);
    // While hidden, no contract end sorts first among the first team.
    assert.deepEqual(ids(contractTables(view.players, true).first)[0], "no-end");
  });

  it("adds the wage freed or the worth to the reason, and scrubs it while hidden", () => {
    assert.equal(whyText(advised({ advice: "go", reason: "Below squad level." })), "Below squad level. Frees £10k / wk.");
    assert.equal(whyText(advised({ advice: "renew", age: 21, reason: "A starter." })), "A starter.");
    assert.equal(whyText(advised({ advice: "renew", age: 22, reason: "A starter." })), "A starter. Worth £2.0m.");
    setHideAbility(true);
    assert.doesNotMatch(whyText(advised({ advice: "call", reason: "CA 120 against a level of 131." })), /\d{3}/);
  });
});

function item(over: Partial<ChangeItem>): ChangeItem {
  return {
    uid: "1", name: "Kai Dunn", kind: "ability", scope: "squad", position: "D (C)", age: 19, caBefore: 120, caAfter: 122,
    valueBefore: null, valueAfter: null, level: null, pa: 150, contractEnd: null, injury: null, until: null, clubBefore: null,
    clubAfter: null, ...over,
  };
}

describe("changes", () => {
  it("keeps ability changes of 3 or more, list players whose value moved, and star crossings while hidden", () => {
    const small = item({});
    const valued = item({ scope: "shortlist", valueBefore: 1_000_000, valueAfter: 1_200_000, clubAfter: "Real Ostia" });
    assert.deepEqual(worthShowing([small, valued, item({ caAfter: 117 })], false).length, 2);
    assert.equal(changeLine(valued, false).tag, "+2");
    assert.equal(changeLine(valued, false).text, "shortlist · Real Ostia · CA 120 → 122, value £1.0m → £1.2m");
    assert.equal(changeLine(item({ caAfter: 117 }), false).tag, "\u22123");
    const crossing = item({ caBefore: 111, caAfter: 113 });
    assert.equal(worthShowing([crossing], true).length, 1);
    assert.equal(changeLine(crossing, true).tag, "Up");
    assert.doesNotMatch(changeLine(crossing, true).text, /\d{3}/);
    assert.equal(worthShowing([item({ caBefore: 113, caAfter: 120 })], true).length, 0);
    const five = Array.from({ length: 5 }, (_, i) => item({ uid: String(i), caAfter: 121 }));
    assert.equal(changesCount(readChanges({ previousDate: "2027-01-09", items: five }), false), 0);
    assert.equal(changesCount(readChanges({ previousDate: null, items: [item({ kind: "youth" })] }), false), 0);
  });

  it("words every kind", () => {
    const lines: [Partial<ChangeItem>, string, string][] = [
      [{ kind: "ready", caAfter: 118, level: 115, age: 20 }, "Ready", "20, D (C) · CA 118: now squad level (115)"],
      [{ kind: "youth", age: 15, pa: -8 }, "New", "15, D (C) · PA 130–160"],
      [{ kind: "contract", contractEnd: "2027-06-30" }, "Contract", "in his last six months (to 30 Jun 2027): other clubs can talk to him"],
      [{ kind: "renewed", contractEnd: null }, "Renewed", "new deal to ?"],
      [{ kind: "injury", injury: null, until: "2027-02-01" }, "Injury", "injured, out until about 1 Feb 2027"],
      [{ kind: "listed", scope: "shortlist", clubAfter: "Real Ostia" }, "Listed", "shortlist · Real Ostia · now on the transfer list"],
      [{ kind: "moved", scope: "shortlist", clubBefore: null, clubAfter: "Real Ostia" }, "Moved", "shortlist · free agent → Real Ostia"],
      [{ kind: "joined", clubBefore: null }, "Joined", "from no club"],
      [{ kind: "left", clubAfter: null }, "Left", "released: now a free agent"],
      [{ kind: "left", clubAfter: "Real Ostia" }, "Left", "now at Real Ostia"],
    ];
    for (const [over, tag, text] of lines) assert.deepEqual([changeLine(item(over), false).tag, changeLine(item(over), false).text], [tag, text]);
    assert.equal(changeLine(item({ kind: "ready", caAfter: 118 }), true).text, "19, D (C) · ★★½: now squad level");
    assert.equal(bannerSummary([item({}), item({ scope: "shortlist" }), item({ scope: "shortlist" })]), "1 in your squad, 2 on your shortlists");
    assert.equal(bannerSummary([item({ scope: "shortlist" })]), "1 on your shortlists");
  });
});
