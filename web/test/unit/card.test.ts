// The player card's pure rules: gems, the pitch's summary, the clause texts,
// the deal and tags read from a detail, and the development figures.
import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import type { HistoryPoint } from "../../src/client/types";
import { CLAUSE_KINDS, clauseTexts, contractTypeLabel } from "../../src/lib/clauses";
import { developmentChart, gapShare, recordedGain, starChanges } from "../../src/lib/development";
import { resetDisplay, setHideHidden } from "../../src/lib/display";
import { gemShapes, gems } from "../../src/lib/gems";
import { familiarityLevel, pitchName, pitchSpots, pitchSummary, readRatings, spokenList } from "../../src/lib/pitch";
import { cardTags, dealTerms, readTraits, type Detail } from "../../src/lib/playerCard";
import { keepInside } from "../../src/ui/card/RowMenu";

beforeEach(() => resetDisplay());

describe("gems", () => {
  const cases: [string, number, Parameters<typeof gems>[1], number][] = [
    ["below the level: 3 − 4/4", 70, { best: 80, bestUid: "x", second: 60, level: 74 }, 2],
    ["between level and best: 3 + 2 × 3/6", 77, { best: 80, bestUid: "x", second: 60, level: 74 }, 4],
    ["at or above the best", 81, { best: 80, bestUid: "x", second: 60, level: 74 }, 5],
    ["himself the best: against the second", 70, { best: 70, bestUid: "me", second: 66, level: 64 }, 5],
    ["himself the best, compared with the second best", 60, { best: 70, bestUid: "me", second: 66, level: 64 }, 2],
    ["himself the best with no second best", 40, { best: 70, bestUid: "me", second: null, level: 70 }, 5],
    ["the level above the reference is capped by it", 68, { best: 70, bestUid: "x", second: 60, level: 75 }, 2.5],
    ["a close reference divides by at least 2", 70.5, { best: 71, bestUid: "x", second: 60, level: 70 }, 3.5],
    ["far below clamps at 0", 10, { best: 80, bestUid: "x", second: 60, level: 74 }, 0],
  ];
  for (const [name, score, bench, want] of cases) it(name, () => assert.equal(gems(score, bench, "me"), want));
  it("gives none without a score or a benchmark, and draws halves", () => {
    assert.equal(gems(null, { best: 80 }, "me"), null);
    assert.equal(gems(70, null, "me"), null);
    assert.deepEqual(gemShapes(2.5), ["full", "full", "half", "empty", "empty"]);
  });
});

describe("the pitch", () => {
  const only = (over: Record<string, number>) => {
    const all: Record<string, number> = {};
    for (const c of ["gk", "dl", "dc", "dr", "wbl", "wbr", "dm", "ml", "mc", "mr", "aml", "amc", "amr", "stc"]) all[c] = 1;
    return pitchSpots(readRatings({ ...all, ...over }));
  };
  it("places each position by its card depth and picker across value", () => {
    const spots = pitchSpots(readRatings({ stc: 20 }));
    const at = (c: string) => spots.find((s) => s.code === c)!;
    assert.deepEqual([at("STC").x, at("STC").y], [87, 50]);
    assert.deepEqual([at("GK").x, at("GK").y], [7, 50]);
    assert.deepEqual([at("WBL").x, at("WBL").y], [40, 13]);
    assert.deepEqual(at("STC").glow, { width: 39, opacity: 1 });
    assert.equal(at("DC").glow, null);
  });
  it("reads the levels of the ratings", () => {
    const levels = [null, 1, 2, 5, 10, 15, 18].map((r) => familiarityLevel(r));
    assert.deepEqual(levels, ["missing", "ineffective", "awkward", "unconvincing", "competent", "accomplished", "natural"]);
  });
  it("reads natural at STC and unfamiliar in goal, defence and midfield", () => {
    const spots = only({ stc: 20 });
    assert.deepEqual(pitchSummary(spots), { natural: "Natural STC 20", accomplished: "", rest: "Unfamiliar in goal, defence and midfield." });
    assert.equal(pitchName(spots), "Position familiarity, attacking to the right: strongest at striker");
  });
  it("sorts by rating and lists competent and unconvincing positions", () => {
    const spots = only({ stc: 19, amc: 18, amr: 16, mc: 12, ml: 6, dm: 4 });
    const s = pitchSummary(spots)!;
    assert.equal(s.natural, "Natural STC 19, AMC 18");
    assert.equal(s.accomplished, "Accomplished AMR 16");
    assert.equal(s.rest, "Competent at MC 12. Unconvincing at ML 6. Unfamiliar in goal and defence.");
    assert.equal(
      pitchName(spots),
      "Position familiarity, attacking to the right: strongest at striker, attacking midfielder centre and attacking midfielder right",
    );
  });
  it("knows nothing without ratings, and an unrated area is not unfamiliar", () => {
    assert.equal(pitchSummary(pitchSpots(readRatings(null))), null);
    assert.equal(pitchName(pitchSpots(readRatings({}))), "Position familiarity unknown");
    assert.equal(pitchSummary(pitchSpots(readRatings({ gk: 1 })))!.rest, "Unfamiliar in goal.");
    assert.equal(spokenList(["a", "b", "c"]), "a, b and c");
  });
});

describe("clauses", () => {
  const EXAMPLES: Record<string, [Record<string, unknown>, string]> = {
    release: [{ value: 5e6, until: "2028-06-30" }, "Minimum fee release: £5.0m, until 30 Jun 2028"],
    release_continental: [{ value: 2e7 }, "Minimum fee release for clubs in a continental competition: £20.0m"],
    release_foreign: [{ value: 3e6 }, "Release to foreign clubs: £3.0m"],
    release_domestic: [{ value: 4e6 }, "Release to domestic clubs: £4.0m, until 1 Jan 2029"],
    release_domestic_higher_division: [{ value: 1e6 }, "Release to domestic clubs in a higher division: £1.0m"],
    release_champions_league: [{ value: 9e6 }, "Minimum fee release for Champions League clubs: £9.0m"],
    relegation_release_active: [{ value: 2e6 }, "Relegation release, now active: £2.0m"],
    non_promotion_release_active: [{ value: 2e6 }, "Non-promotion release, now active: £2.0m"],
    relegation_release: [{}, "Release if relegated: —"],
    non_promotion_release: [{ value: 500_000 }, "Release if not promoted: £500k"],
    yearly_wage_rise: [{ parameter: 10 }, "Yearly wage rise: 10%"],
    promotion_wage_rise: [{ parameter: 20 }, "Wage rise on promotion: 20%"],
    top_division_promotion_wage_rise: [{ parameter: 25 }, "Wage rise on promotion to the top division: 25%"],
    relegation_wage_drop: [{}, "Wage drop on relegation: ?%"],
    top_division_relegation_wage_drop: [{ parameter: 30 }, "Wage drop on relegation from the top division: 30%"],
    optional_extension: [{ parameter: 1 }, "Club can extend by 1 year"],
    extension_after_league_games: [{ parameter: 20 }, "One-year extension after 20 league games in the final season"],
    wage_after_caps: [{ value: 20000, parameter: 10 }, "Wage rises to £20k / wk after 10 international appearances"],
    seasonal_league_goals_bonus: [{ value: 50000, parameter: 15 }, "£50k bonus at 15 league goals in a season"],
    gate_receipts_percentage: [{ parameter: 5 }, "Gate receipts paid to the player: 5%"],
    coaching_compensation_percentage: [{ parameter: 50 }, "Compensation due if he leaves for a coaching job: 50%"],
    waive_compensation_coaching_role: [{}, "Club waives compensation if offered a coaching job"],
    match_highest_earner: [{}, "Match highest earner clause"],
    salary_paid_by_sponsor: [{ parameter: 40 }, "Salary paid by sponsor: 40%"],
    sell_on_percentage: [{ parameter: 15 }, "Sell-on fee: 15%"],
    sell_on_profit_percentage: [{ parameter: 20, value: 1e6 }, "Sell-on fee: 20% of the profit on a sale over £1.0m"],
    appearance_fee: [{ value: 2000 }, "Appearance fee: £2k"],
    goal_bonus: [{ value: 3000 }, "Goal bonus: £3k"],
    assist_bonus: [{ value: 1500 }, "Assist bonus: £2k"],
    clean_sheet_bonus: [{ value: 4000 }, "Clean sheet bonus: £4k"],
    international_cap_bonus: [{ value: 10000 }, "International cap bonus: £10k"],
    unused_sub_fee: [{ value: 500 }, "Unused substitute fee: £500"],
    goals_assists_bonus: [{ value: 25000, parameter: 20 }, "£25k bonus at 20 goals plus assists"],
    wage_after_league_games: [{ value: 30000, parameter: 25 }, "Wage rises to £30k / wk after 25 league games for the club"],
    extension_after_league_games_promoted: [
      { parameter: 15 },
      "One-year extension after 15 league games in the final season, if the club is promoted",
    ],
    injury_release: [{}, "Injury release clause"],
    non_playing_job_release: [{}, "Release if offered a non-playing job"],
    mls_guaranteed_contract: [{}, "MLS guaranteed contract"],
    extension_after_promotion: [{ parameter: 2 }, "Extends by 2 years on promotion"],
    extension_after_league_games_avoid_relegation: [
      { parameter: 18 },
      "One-year extension after 18 league games in the final season, if the club avoids relegation",
    ],
    seasonal_league_assists_bonus: [{ value: 10000, parameter: 12 }, "£10k bonus at 12 league assists in a season"],
  };
  const BONUSES = ["appearance_fee", "goal_bonus", "assist_bonus", "clean_sheet_bonus", "international_cap_bonus", "unused_sub_fee", "goals_assists_bonus"];

  it("has a text for each of the 41 kinds, the seven bonuses apart", () => {
    assert.equal(CLAUSE_KINDS.length, 41);
    assert.deepEqual([...CLAUSE_KINDS].sort(), Object.keys(EXAMPLES).sort());
    for (const kind of CLAUSE_KINDS) {
      const [fields, text] = EXAMPLES[kind]!;
      const got = clauseTexts([{ kind, ...fields }], { releaseDomesticUntil: "2029-01-01" });
      const bonus = BONUSES.includes(kind);
      assert.deepEqual(got, { bonuses: bonus ? [text] : [], clauses: bonus ? [] : [text], undecoded: 0 }, kind);
    }
  });
  it("orders by the table, counts unknown kinds, and reads the JSON text or nothing", () => {
    const list = [{ kind: "sell_on_percentage", parameter: 10 }, { kind: "mystery" }, { kind: "release", value: 1e6 }];
    assert.deepEqual(clauseTexts(list), { bonuses: [], clauses: ["Minimum fee release: £1.0m", "Sell-on fee: 10%"], undecoded: 1 });
    assert.deepEqual(clauseTexts(JSON.stringify(list)).undecoded, 1);
    assert.deepEqual(clauseTexts("not json"), { bonuses: [], clauses: [], undecoded: 0 });
    assert.equal(contractTypeLabel("mls_generation_adidas"), "Generation adidas");
    assert.equal(contractTypeLabel("mystery"), "—");
  });
});

describe("the deal and the tags", () => {
  const term = (d: Detail, name: string) => dealTerms(d).find((t) => t.term === name);
  const text = (d: Detail, name: string) => term(d, name)?.lines.map((l) => l.map((p) => p.text).join("")).join(" | ");

  it("reads a free agent as Free with no contract", () => {
    const d: Detail = { uid: "1", club_state: "no_registration", contract_end: "2028-06-30", value_estimate: 1e6 };
    assert.equal(text(d, "Value"), "Free");
    assert.equal(text(d, "Contract"), "—");
  });
  it("joins two bans, and counts them in the tags", () => {
    const d: Detail = {
      uid: "1",
      ban_count: 2,
      bans: [
        { scope: "nation", nation: "Spain", issued: "2027-03-02" },
        { scope: "competition", competition: "Copa Liga" },
      ],
    };
    assert.equal(text(d, "Suspension"), "Ban in Spain's competitions, issued 2 Mar 2027; Ban in Copa Liga");
    assert.deepEqual(cardTags(d)[0], { text: "2 bans pending", tone: "gold" });
    assert.equal(text({ uid: "1", ban_count: 1, bans: "nonsense" }, "Suspension"), "Ban pending");
  });
  it("keeps the known clauses and notes the undecoded ones", () => {
    const d: Detail = { uid: "1", clauses: [{ kind: "goal_bonus", value: 1000 }, { kind: "release", value: 2e6 }, { kind: "novel" }], loyalty_weekly: 500, loyalty_remaining: 26000 };
    assert.equal(text(d, "Clauses"), "Minimum fee release: £2.0m");
    assert.equal(term(d, "Clauses")!.note, "1 more term of kinds not yet decoded.");
    assert.equal(text(d, "Bonuses"), "Loyalty bonus: £500 a week, £26k left | Goal bonus: £1k");
    assert.equal(text({ uid: "1" }, "Clauses"), "None recorded");
    assert.equal(term({ uid: "1" }, "Bonuses"), undefined);
  });
  it("reads an estimate with the model's range and note, and the unknown values", () => {
    const d: Detail = { uid: "1", club_state: "resolved", fee: null, value_estimate: 2e6, value_model: { rangeLow: 0.5, rangeHigh: 2, trainedOn: 41234, medianFactor: 1.024 } };
    assert.equal(text(d, "Value"), "≈ £2.0m (£1.0m–£4.0m)");
    assert.equal(
      term(d, "Value")!.note,
      "FM has no value for this player, so this is a Quorvane estimate from 41,234 known values in this save. Typically within ×1.02; the range covers 80% of tested players.",
    );
    assert.equal(text({ uid: "1", value_state: "zero" }, "Value"), "Unknown (FM stores 0)");
    assert.equal(text({ uid: "1", value_state: "placeholder" }, "Value"), "Unknown (FM stores no value for this player)");
  });
  it("reads the season, loan, status and foot terms", () => {
    const d: Detail = {
      uid: "2002000001",
      season_apps: 1, season_starts: 0, season_minutes: 1890, season_goals: 0, season_assists: 2, season_rating: null,
      on_loan: 1, loan_parent_name: "Northvale", loan_end: "2027-06-30",
      transfer_listed: null, loan_listed: 0, loan_unavailable: 1, left_foot: 12, right_foot: null,
    };
    assert.equal(text(d, "This season"), "1 appearance, 1,890 minutes, 2 assists");
    assert.equal(text(d, "Loan"), "On loan from Northvale until 30 Jun 2027");
    assert.equal(text(d, "Transfer status"), "Unknown");
    assert.equal(text(d, "Loan status"), "Unavailable for loan");
    assert.deepEqual(term(d, "Left foot")!.foot, { word: "Fairly Strong", rating: 12, level: 4 });
    assert.equal(text(d, "Right foot"), "—");
    setHideHidden(true);
    assert.equal(term(d, "Left foot")!.foot!.rating, null);
    assert.deepEqual(cardTags(d).map((t) => t.text), ["On loan from Northvale", "Regen"]);
  });
  it("reads traits in the object form, as bare names and as the players table's text", () => {
    assert.deepEqual(readTraits([{ bit: 3, name: "Dives Into Tackles", source: "inferred" }, { bit: 60, name: "Trait 60", source: "unknown" }]), [
      { name: "Dives Into Tackles", inferred: true, unknownBit: null },
      { name: "Trait 60", inferred: false, unknownBit: 60 },
    ]);
    assert.deepEqual(readTraits(["Shoots From Distance"]).map((t) => t.name), ["Shoots From Distance"]);
    assert.deepEqual(readTraits("Shoots From Distance, Runs With Ball Often").map((t) => t.name), ["Shoots From Distance", "Runs With Ball Often"]);
    assert.deepEqual(readTraits(null), []);
  });
});

describe("development", () => {
  const h = (gameDate: string, ca: number | null, pa: number | null = 160, value: number | null = 1e6, clubName: string | null = "A"): HistoryPoint => ({ gameDate, ca, pa, value, clubName });
  it("records a gain only over at least 60 days", () => {
    assert.equal(recordedGain([h("2026-07-01", 120), h("2026-08-15", 124)]), null);
    assert.deepEqual(recordedGain([h("2026-07-01", 120), h("2026-09-01", 124)]), { gain: 4, since: "2026-07-01", perYear: 24 });
    assert.deepEqual(recordedGain([h("2026-07-01", 124), h("2027-07-01", 120)]), { gain: -4, since: "2026-07-01", perYear: null });
  });
  it("shares the gap to PA, none when PA equals CA", () => {
    assert.equal(gapShare(141, 168, 149), 30);
    assert.equal(gapShare(150, 150, 150), null);
  });
  it("collapses points within one half-star step while ability is hidden", () => {
    const kept = starChanges([h("2026-07-01", 121), h("2026-09-01", 123), h("2026-11-01", 126), h("2027-01-01", 126, 160, 2e6)]);
    assert.deepEqual(kept.map((p) => p.gameDate), ["2026-07-01", "2026-11-01", "2027-01-01"]);
  });
  it("draws the chart on its 300 × 90 box", () => {
    const c = developmentChart([h("2026-07-01", 120, 150), h("2027-07-01", 130, null)]);
    assert.deepEqual(c.ca.map((p) => [p.x, p.y]), [[6, 84 - (5 / 40) * 78], [294, 84 - (15 / 40) * 78]]);
    assert.equal(c.pa.length, 1);
  });
});

describe("the row menu's place", () => {
  it("stays 8 px inside the window", () => {
    assert.equal(keepInside(850, 300, 900), 900 - 300 - 8);
    assert.equal(keepInside(100, 300, 900), 100);
    assert.equal(keepInside(-20, 300, 900), 8);
  });
});
