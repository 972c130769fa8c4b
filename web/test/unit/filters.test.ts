// The filter bar's words and toggles, the banners' sentences, saved searches
// read back, the whole-search request and the value-for-money chart's scale.
import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import type { PlayerFilters, Sort } from "../../src/client/types";
import { sortDescription } from "../../src/lib/columns";
import { betterSentence, loadedSearch } from "../../src/lib/context";
import { resetDisplay, setDisplayCurrency, setHideAbility, setHideHidden, setWagePeriod } from "../../src/lib/display";
import {
  abilityToken,
  ageToken,
  anchorRight,
  chooseSort,
  clearFamiliarity,
  filterChips,
  nationMatches,
  roleEntries,
  roleToken,
  sortChoices,
  suggestedListName,
  targetPhrase,
  toggleApproach,
  toggleFreeAgents,
  toggleValueForMoney,
  toggleXiFit,
  topPerformersGroup,
} from "../../src/lib/filterbar";
import { defaultFilters } from "../../src/lib/filters";
import { toPounds } from "../../src/lib/money";
import { wholeSearchQuery } from "../../src/lib/requests";
import { costScale, costTitle, costX, drawablePoints, outputY } from "../../src/lib/vfm";

const CA_DESC: Sort = { field: "ca", direction: "desc", attribute: null, paOriginal: false };
const F = (over: Partial<PlayerFilters> = {}): PlayerFilters => ({ ...defaultFilters(), ...over });

beforeEach(() => resetDisplay());

describe("the filter bar's tokens", () => {
  it("reads ages, abilities and roles as the sentence words them", () => {
    const cases: [Partial<PlayerFilters>, string][] = [
      [{}, "any age"],
      [{ ageMin: 18, ageMax: 21 }, "18–21"],
      [{ ageMin: 30 }, "30 or over"],
      [{ ageMax: 23 }, "up to 23"],
    ];
    for (const [f, want] of cases) assert.equal(ageToken(F(f)), want, JSON.stringify(f));
    assert.equal(abilityToken(F(), false), "any ability");
    assert.equal(abilityToken(F({ caMin: 120, paMax: 160, outlookMin: 140 }), false), "CA 120+, PA up to 160, 140+ at 24");
    assert.equal(abilityToken(F({ caMin: 112 }), true), "ability 2½ stars or more");
    const catalogue = roleEntries([{ id: "AdvancedPlaymaker", role: "Advanced Playmaker", phase: "inPossession" }, { nope: 1 }, null]);
    assert.equal(catalogue.length, 1);
    assert.equal(roleToken(F({ role: { id: "AdvancedPlaymaker", minScore: 70 } }), catalogue, false), "Advanced Playmaker 70+");
    assert.equal(roleToken(F({ role: { id: "BallWinningMidfielder" } }), catalogue, false), "Ball Winning Midfielder");
    assert.equal(roleToken(F({ role: { id: "AdvancedPlaymaker", minScore: 60 } }), catalogue, true), "Advanced Playmaker ★★½+");
  });

  it("words the chips in order, each with the clearing its Remove applies", () => {
    const f = F({
      statRanges: [{ key: "goals", min: 0.3 }],
      regens: "only",
      nations: ["Spain", "Brazil"],
      foot: "both",
      feeMax: 2_000_000,
      approach: { youth: false, amateur: false, nonContract: false, preContract: true },
      caChange: { months: 1, min: 5 },
      topPerformers: { key: "progressive_passes", top: 10, group: "FB", pool: "topLeagues" },
      valueForMoney: { basis: "wage" },
    });
    const chips = filterChips(f, false);
    assert.deepEqual(
      chips.map((c) => c.text),
      [
        "regens only",
        "from 2 nations",
        "two-footed",
        "value up to £2.0m",
        "CA up 5+ over 1 month",
        "who can agree a pre-contract now",
        "top 10% for progressive passes among full backs in the top leagues",
        "judged on value for money against wage",
        "1 stat limit",
      ],
    );
    assert.deepEqual(chips.map((c) => c.tab), ["main", "main", "main", "main", "main", "main", "stats", "main", "stats"]);
    assert.equal(chips[1]!.clear(f).nations, undefined);
    assert.equal(filterChips(f, true).some((c) => c.key === "caChange"), false);
    assert.deepEqual(filterChips(F({ feeKnownOnly: true }), false)[0]!.clear(F({ feeKnownOnly: true })).feeKnownOnly, false);
  });

  it("names the recruiting target, with the fallbacks when its name is unknown", () => {
    assert.equal(targetPhrase(F(), "Westford"), null);
    assert.equal(targetPhrase(F({ targetClubUid: "1" }), null), ", for the club you are recruiting for");
    assert.equal(targetPhrase(F({ targetClubUid: "1", interest: { mode: "loan", level: "possible" } }), "Westford"), ", who'd possibly join Westford on loan");
    assert.equal(targetPhrase(F({ targetClubUid: "1", interest: { mode: "both", level: "likely" } }), null), ", who'd likely join the club on a transfer or loan");
  });

  it("clears the positions with the familiarity token, and places a popover by the 55 per cent rule", () => {
    const f = clearFamiliarity(F({ positions: ["DC"], positionMinRating: 18 }));
    assert.deepEqual([f.positions, f.positionMinRating], [[], undefined]);
    assert.deepEqual([anchorRight(550, 1000), anchorRight(551, 1000)], [false, true]);
    assert.deepEqual([topPerformersGroup(["DL"]), topPerformersGroup([]), topPerformersGroup(["SW", "GK"])], ["FB", "ST", "CB"]);
  });
});

describe("the quick toggles and the sort popover", () => {
  it("keeps free agents and approach apart", () => {
    const approached = toggleApproach(F({ freeAgentsOnly: true }));
    assert.deepEqual([approached.freeAgentsOnly, !!approached.approach], [false, true]);
    const free = toggleFreeAgents({ ...approached, expiringWithinMonths: 6 });
    assert.deepEqual([free.freeAgentsOnly, free.approach, free.expiringWithinMonths], [true, undefined, undefined]);
    const off = toggleFreeAgents({ ...free, approach: { youth: true, amateur: true, nonContract: true, preContract: true } });
    assert.deepEqual([off.freeAgentsOnly, !!off.approach], [false, true]);
  });

  it("turns value for money and the XI filter into each other's opposite, sorted by role score", () => {
    const vfm = toggleValueForMoney(F({ xiFit: { clubUid: "9" } }), CA_DESC);
    assert.deepEqual([vfm.filters.valueForMoney, vfm.filters.xiFit, vfm.sort.field, vfm.sort.direction], [{ basis: "wage" }, undefined, "roleScore", "desc"]);
    assert.equal(toggleXiFit(F(), CA_DESC, null), null);
    const xi = toggleXiFit(vfm.filters, vfm.sort, "55")!;
    assert.deepEqual([xi.filters.xiFit, xi.filters.valueForMoney], [{ clubUid: "55" }, undefined]);
    assert.deepEqual(toggleXiFit(F({ targetClubUid: "7" }), CA_DESC, "55")!.filters.xiFit, { clubUid: "7" });
  });

  it("starts Age ascending and Value descending, and flips the current field", () => {
    const age = chooseSort(CA_DESC, "age");
    assert.equal(sortDescription(age, F(), false), "age, youngest first");
    assert.equal(sortDescription(chooseSort(CA_DESC, "value"), F(), false), "Value, highest first");
    assert.equal(chooseSort(age, "age").direction, "desc");
    assert.equal(sortDescription(CA_DESC, F(), false), "CA, highest first");
    const plain = sortChoices(F(), false).map((c) => c.field);
    assert.equal(plain.includes("roleScore") || plain.includes("transferInterest"), false);
    const hidden = sortChoices(F({ role: { id: "x" }, targetClubUid: "1" }), true);
    assert.deepEqual(hidden.slice(0, 3).map((c) => c.label), ["Ability", "Potential", "Age"]);
    assert.equal(hidden.some((c) => c.field === "roleScore") && hidden.some((c) => c.field === "loanInterest"), true);
  });
});

describe("banners and saved searches", () => {
  const record = { clubUid: "1", clubName: "Westford Town", roleId: "AdvancedForward", roleName: "Advanced Forward", position: "STC", starterName: "J. Lund", starterCa: 140 };
  const text = (w: { text: string }[]) => w.map((x) => x.text).join("");

  it("reads the better search's record, ST for STC, and survives a record with nothing in it", () => {
    assert.equal(
      text(betterSentence({ ...record, minScore: 72 }, F({ caMin: 130 }), false)),
      "Better than J. Lund as Advanced Forward (ST) for Westford Town: role score 72 or more, CA 130 or more.",
    );
    assert.equal(text(betterSentence(record, F(), true)), "Better than J. Lund as Advanced Forward (ST) for Westford Town: any level.");
    assert.equal(text(betterSentence({}, F(), false)), "Better than the starter as the role: role score any.");
    assert.equal(betterSentence(record, F(), false)[1]!.bold, true);
  });

  it("loads a saved search over men's defaults: its gender wins, scope keys go, a missing sort is the default", () => {
    const saved = { id: "s", name: "W", query: { filters: { gender: "Female", ageMax: 21, shortlistId: "l-1", inFmShortlist: true } as PlayerFilters, sort: null as unknown as Sort } };
    const { filters, sort } = loadedSearch(saved, { field: "pa", direction: "desc" });
    assert.deepEqual(filters, { ...F({ gender: "Female", ageMax: 21 }) });
    assert.deepEqual([sort.field, sort.direction], ["pa", "desc"]);
    assert.deepEqual(loadedSearch({ id: "x", name: "x", query: null as never }, { field: "ca", direction: "desc" }).filters, F({ gender: "Male" }));
  });

  it("suggests the new list's name from the recruiting target", () => {
    assert.equal(suggestedListName(F()), "Search results");
    assert.equal(suggestedListName(F({ targetClubUid: "1", interest: { mode: "loan", level: "likely" } })), "Loan targets");
    assert.equal(suggestedListName(F({ targetClubUid: "1", interest: { mode: "both", level: "likely" } })), "Transfer targets");
  });
});

describe("whole-search requests and typed amounts", () => {
  it("asks the export for no hidden or personality column while those are hidden, with stars in hide-ability mode", () => {
    setHideHidden(true);
    setHideAbility(true);
    const q = wholeSearchQuery(F(), CA_DESC, 500, { attributeColumns: ["pace", "consistency", "professionalism", "finishing"], statColumns: ["goals"] });
    assert.deepEqual([q.attributes, q.stats, q.sort.stars, q.offset, q.limit], [["pace", "finishing"], ["goals"], true, 0, 500]);
  });

  it("stores a value typed in euros as pounds and shows it back as typed", () => {
    setDisplayCurrency({ id: "EUR", name: "Euro", short: "Euro", symbol: "€", rate: 1.164101 });
    const pounds = toPounds(2_000_000);
    assert.equal(pounds, 1_718_064);
    assert.equal(Math.round(pounds * 1.164101), 2_000_000);
  });

  it("matches nations without accents, at most 12, leaving out those chosen", () => {
    const all = [{ name: "Côte d'Ivoire", players: 5 }, ...Array.from({ length: 20 }, (_, i) => ({ name: `Land ${i}`, players: i }))];
    assert.deepEqual(nationMatches(all, [], "cote").map((n) => n.name), ["Côte d'Ivoire"]);
    assert.equal(nationMatches(all, [], "land").length, 12);
    assert.deepEqual(nationMatches(all, ["Côte d'Ivoire"], "COTE"), []);
  });
});

describe("the value-for-money chart's scale", () => {
  it("spans at least 0.5 and puts equal or single costs at the left edge", () => {
    const two = costScale([1000, 1000])!;
    assert.equal(two.span, 0.5);
    assert.equal(costX(1000, two), 54);
    assert.equal(costScale([5000])!.span, 0.5);
    assert.equal(costScale([]), null);
    assert.deepEqual([outputY(100), outputY(0), outputY(50)], [12, 260, 136]);
  });

  it("cuts at the 98th percentile, so the dearest sit at the right edge", () => {
    const costs = Array.from({ length: 100 }, (_, i) => 1000 * (i + 1));
    const s = costScale(costs)!;
    assert.ok(Math.abs(s.lo - Math.log(1000)) < 1e-12);
    assert.ok(Math.abs(s.lo + s.span - Math.log(99_000)) < 1e-12);
    assert.equal(costX(100_000, s), 548);
  });

  it("leaves out a point with no cost above 0 and names the wage period in the title", () => {
    const pts = drawablePoints([
      { uid: "1", name: "a", output: 50, cost: 0, score: 1 },
      { uid: "2", name: "b", output: 50, cost: 900, score: 1 },
      { uid: "3", name: "c", output: null, cost: 900, score: 1 },
      null,
    ]);
    assert.deepEqual(pts.map((p) => p.uid), ["2"]);
    assert.equal(costTitle("wage"), "Wage a week");
    setWagePeriod("month");
    assert.equal(costTitle("wage"), "Wage a month");
    assert.equal(costTitle("value"), "Transfer value");
  });
});
