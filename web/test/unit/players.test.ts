// The Players search rules, the column layout and sorting, and the paging of
// the virtual grid, as tables of cases.
import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import type { PlayerFilters, Sort } from "../../src/client/types";
import {
  columnsCount,
  gridTemplate,
  headingClick,
  layoutColumns,
  sortAfterColumns,
  sortDescription,
  sortInUse,
  type Column,
  type LayoutInput,
} from "../../src/lib/columns";
import { resetDisplay } from "../../src/lib/display";
import { defaultFilters } from "../../src/lib/filters";
import { approachStatus, footInfo, pagesToFetch, renderedRange, vfmWord } from "../../src/lib/rows";
import {
  careerChanged,
  clearFilters,
  contextHolds,
  correctSort,
  effectiveSort,
  filterCount,
  filtersInvalid,
  initialSearch,
  pressInterest,
  recruitForMyClub,
  scopeAfterLists,
  scopedFilters,
  settingsArrived,
  withTargetClub,
  withText,
} from "../../src/lib/search";

beforeEach(() => resetDisplay());

const CA_DESC = { field: "ca", direction: "desc" } as const;
const sort = (field: string, direction: "asc" | "desc" = "desc", attribute: string | null = null): Sort => ({
  field, direction, attribute, paOriginal: false,
});

describe("search state", () => {
  it("follows a new default gender and sort only while untouched", () => {
    const male = { gender: "Male" as const, sort: CA_DESC };
    const female = { gender: "Female" as const, sort: { field: "value", direction: "desc" as const } };
    const fresh = initialSearch();
    const after = settingsArrived(fresh, male, female);
    assert.equal(after.filters.gender, "Female");
    assert.deepEqual([after.sort.field, after.sort.direction], ["value", "desc"]);

    const touched = { ...fresh, filters: { ...fresh.filters, ageMax: 21 }, sort: sort("age", "asc") };
    const kept = settingsArrived(touched, male, female);
    assert.equal(kept.filters.gender, "Male");
    assert.deepEqual(kept.sort, touched.sort);
  });

  it("corrects a role-score sort and reads an interest sort without a target as the default", () => {
    const f = defaultFilters();
    assert.deepEqual(correctSort(sort("roleScore"), f, CA_DESC).field, "ca");
    for (const extra of [{ role: { id: "r1" } }, { xiFit: { clubUid: "1" } }, { valueForMoney: { basis: "wage" } }]) {
      assert.equal(correctSort(sort("roleScore"), { ...f, ...extra }, CA_DESC).field, "roleScore");
    }
    const interest = sort("transferInterest");
    assert.equal(effectiveSort(interest, f, CA_DESC).field, "ca");
    assert.equal(effectiveSort(interest, { ...f, targetClubUid: "1024" }, CA_DESC).field, "transferInterest");
    assert.equal(effectiveSort(sort("loanInterest"), f, { field: "age", direction: "asc" }).direction, "asc");
  });

  it("drops the target on a career change and fires recruiting for my club once per snapshot", () => {
    const target: PlayerFilters = { ...defaultFilters(), targetClubUid: "9", interest: { mode: "loan", level: "likely" }, fmInterestOnly: true };
    const dropped = careerChanged(target);
    assert.equal("targetClubUid" in dropped || "interest" in dropped || "fmInterestOnly" in dropped, false);
    assert.equal(careerChanged(defaultFilters()).gender, "Male");

    const on = { myClubUid: "1024", recruitForMyClub: true };
    let r = recruitForMyClub(null, { ...on, snapshotId: "A" }, defaultFilters());
    assert.deepEqual([r.lastFired, r.filters.targetClubUid], ["A", "1024"]);
    // Cleared by the user: the same snapshot does not set it again; another one does.
    r = recruitForMyClub(r.lastFired, { ...on, snapshotId: "A" }, defaultFilters());
    assert.equal(r.filters.targetClubUid, undefined);
    r = recruitForMyClub(r.lastFired, { ...on, snapshotId: "B" }, { ...defaultFilters(), targetClubUid: "7" });
    assert.deepEqual([r.lastFired, r.filters.targetClubUid], ["B", "7"]);
    // Off, then on again: fires at once.
    r = recruitForMyClub(r.lastFired, { ...on, snapshotId: "B", recruitForMyClub: false }, defaultFilters());
    r = recruitForMyClub(r.lastFired, { ...on, snapshotId: "B" }, defaultFilters());
    assert.equal(r.filters.targetClubUid, "1024");
    assert.equal(recruitForMyClub(null, { snapshotId: "C", myClubUid: null, recruitForMyClub: true }, defaultFilters()).lastFired, null);
  });

  it("returns to all players when loaded lists lack the chosen one", () => {
    const list = { kind: "list" as const, id: "l-2" };
    const lists = [{ id: "l-1", name: "A", count: 1, kind: "list" as const, staffCount: 0 }];
    assert.deepEqual(scopeAfterLists(list, lists), { kind: "all" });
    assert.deepEqual(scopeAfterLists(list, []), list);
    assert.deepEqual(scopeAfterLists(list, null), list);
    assert.deepEqual(scopeAfterLists({ kind: "list", id: "l-1" }, lists), { kind: "list", id: "l-1" });
  });

  it("counts filter groups, limits and ranges, but not the target or the scope", () => {
    const f = defaultFilters();
    const cases: [string, PlayerFilters, number][] = [
      ["defaults", f, 0],
      ["another gender", { ...f, gender: "All" }, 1],
      ["a range counts once", { ...f, ageMin: 18, ageMax: 23 }, 1],
      ["one end of a range", { ...f, feeMax: 1e6 }, 1],
      ["flags and lists", { ...f, feeKnownOnly: true, positions: ["DC"], nations: [] }, 2],
      ["attribute limits and stat ranges each", { ...f, attributes: [{ key: "pace", min: 15 }, { key: "flair", min: 12 }], statRanges: [{ key: "goals", min: 0.3 }] }, 3],
      [
        "not counted",
        { ...f, text: "x", targetClubUid: "1", interest: { mode: "loan", level: "likely" }, fmInterestOnly: true, xiFit: { clubUid: "1" }, valueForMoney: { basis: "wage" }, shortlistId: "l", inFmShortlist: true },
        0,
      ],
    ];
    for (const [name, filters, n] of cases) assert.equal(filterCount(filters, "Male"), n, name);
  });

  it("refuses inverted, negative or non-numeric ranges", () => {
    const f = defaultFilters();
    const cases: [PlayerFilters, boolean][] = [
      [f, false],
      [{ ...f, ageMin: 20, ageMax: 20 }, false],
      [{ ...f, ageMin: 25, ageMax: 20 }, true],
      [{ ...f, caMin: -1 }, true],
      [{ ...f, feeMax: Number.NaN }, true],
      [{ ...f, paMin: 150, paMax: 120 }, true],
      [{ ...f, attributes: [{ key: "pace", min: 16, max: 12 }] }, true],
      [{ ...f, statRanges: [{ key: "goals", min: 1, max: 0.5 }] }, true],
    ];
    for (const [filters, bad] of cases) assert.equal(filtersInvalid(filters), bad, JSON.stringify(filters));
  });

  it("Clear filters keeps the text, the target with its interest, and the club's gender", () => {
    const before: PlayerFilters = {
      ...withTargetClub(defaultFilters(), "77", "Female"),
      text: " Ana ",
      interest: { mode: "transfer", level: "possible" },
      excludeTargetPlayers: false,
      ageMax: 21,
      positions: ["STC"],
    };
    assert.deepEqual(clearFilters(before, "Male"), {
      ...defaultFilters(),
      gender: "Female",
      text: " Ana ",
      targetClubUid: "77",
      interest: { mode: "transfer", level: "possible" },
      excludeTargetPlayers: false,
    });
    assert.equal(clearFilters({ ...defaultFilters(), gender: "Female" }, "Male").gender, "Male");
  });

  it("keeps a search context only while the filters equal the ones it was made with", () => {
    const made = { ...defaultFilters(), role: { id: "r", minScore: 70 } };
    const context = { kind: "saved" as const, id: "s1", name: "Wingers", filters: made };
    assert.equal(contextHolds(context, { ...made, text: undefined }), context);
    assert.equal(contextHolds(context, { ...made, ageMax: 23 }), null);
    assert.equal(contextHolds(null, made), null);
  });

  it("adds the scope at request time and edits the text and interest", () => {
    assert.deepEqual(
      [scopedFilters(defaultFilters(), { kind: "all" }).inFmShortlist, scopedFilters(defaultFilters(), { kind: "fm" }).inFmShortlist],
      [false, true],
    );
    assert.equal(scopedFilters({ ...defaultFilters(), shortlistId: "x" }, { kind: "list", id: "l-1" }).shortlistId, "l-1");
    assert.equal("shortlistId" in scopedFilters({ ...defaultFilters(), shortlistId: "x" }, { kind: "all" }), false);
    assert.equal(withText(defaultFilters(), "  sam ").text, "  sam ");
    assert.equal("text" in withText({ ...defaultFilters(), text: "a" }, null), false);
    assert.equal(withTargetClub(defaultFilters(), "5").gender, "Male");
    const transfer = pressInterest(defaultFilters(), "transfer");
    assert.deepEqual(transfer.interest, { mode: "transfer", level: "likely" });
    assert.deepEqual(pressInterest({ ...transfer, interest: { mode: "transfer", level: "possible" } }, "both").interest, { mode: "both", level: "possible" });
    assert.equal("interest" in pressInterest(transfer, "transfer"), false);
  });
});

const layout = (over: Partial<LayoutInput> = {}) =>
  layoutColumns({
    filters: defaultFilters(),
    hiddenColumns: [],
    attributeColumns: [],
    statColumns: [],
    hideAbility: false,
    hideHidden: false,
    wageSuffix: "wk",
    ...over,
  });
const keys = (cols: Column[]) => cols.map((c) => c.key);

describe("column layout", () => {
  it("places the extra columns around Value and ends with the interest columns and Status", () => {
    const f = { ...defaultFilters(), caChange: { months: 6, min: 0 }, role: { id: "r" }, targetClubUid: "1" };
    assert.deepEqual(keys(layout({ filters: f, attributeColumns: ["pace"], statColumns: ["goals"], hiddenColumns: ["foot", "wage"] })), [
      "star", "name", "age", "positions", "club", "nation", "ca", "pa", "development", "outlook",
      "caChange", "roleScore", "attr:pace", "stat:goals", "value", "release", "contractEnd",
      "fmInterest", "transferInterest", "loanInterest", "status",
    ]);
    assert.deepEqual(keys(layout({ squad: true })).slice(0, 4), ["star", "name", "team", "age"]);
  });

  it("chooses one role-type column: XI gain, then value for money, then role", () => {
    const f = defaultFilters();
    const roleType = (extra: PlayerFilters) => keys(layout({ filters: { ...f, ...extra } })).filter((k) => ["xiGain", "vfm", "roleScore"].includes(k));
    assert.deepEqual(roleType({ role: { id: "r" } }), ["roleScore"]);
    assert.deepEqual(roleType({ role: { id: "r" }, valueForMoney: { basis: "wage" } }), ["vfm"]);
    assert.deepEqual(roleType({ role: { id: "r" }, valueForMoney: { basis: "wage" }, xiFit: { clubUid: "1" } }), ["xiGain"]);
    assert.equal(layout({ filters: { ...f, valueForMoney: { basis: "wage" } } }).find((c) => c.key === "vfm")!.label, "Value for money");
  });

  it("in hide-ability mode leaves out At 24 and CA ± and renames the ability columns", () => {
    const cols = layout({ hideAbility: true, filters: { ...defaultFilters(), caChange: { months: 6, min: 0 }, xiFit: { clubUid: "1" } } });
    assert.equal(cols.some((c) => c.key === "outlook" || c.key === "caChange"), false);
    const by = (k: string) => cols.find((c) => c.key === k)!;
    assert.deepEqual([by("ca").label, by("ca").width, by("pa").label, by("xiGain").label, by("xiGain").width], ["Ability", "86px", "Potential", "Grade", "120px"]);
  });

  it("hides the hidden attributes' columns while hide hidden attributes is on", () => {
    assert.deepEqual(keys(layout({ attributeColumns: ["pace", "consistency"], hideHidden: true })).filter((k) => k.startsWith("attr:")), ["attr:pace"]);
  });

  it("joins the widths and sums the first pixel figure of each, at least 1180", () => {
    const plain = gridTemplate(layout());
    assert.equal(plain.template.split(" minmax").length, 5);
    assert.ok(plain.template.startsWith("30px minmax(170px, 2.2fr) 46px 80px minmax(130px, 1.6fr)"));
    assert.equal(plain.minWidth, 30 + 170 + 46 + 80 + 130 + 90 + 104 + 54 + 58 + 200 + 52 + 82 + 74 + 74 + 96 + 150);
    assert.equal(gridTemplate(layout({ hiddenColumns: ["foot", "development", "release", "wage"] })).minWidth, 1180);
    const wide = gridTemplate(layout({ attributeColumns: ["pace", "flair"], statColumns: ["goals"] }));
    assert.equal(wide.minWidth, plain.minWidth + 44 + 44 + 84);
  });

  it("counts the shown columns once something differs from the plain set", () => {
    assert.equal(columnsCount({ hiddenColumns: [], attributeColumns: [], statColumns: [] }), null);
    assert.equal(columnsCount({ hiddenColumns: ["foot", "wage"], attributeColumns: ["pace"], statColumns: [] }), 12);
  });
});

describe("sorting", () => {
  it("sends CA descending for a sort on a column that is not shown or a hidden figure", () => {
    const cases: [Sort, string[], string[], boolean, string][] = [
      [sort("attribute", "asc", "pace"), ["pace"], [], false, "attribute"],
      [sort("attribute", "asc", "pace"), [], [], false, "ca"],
      [sort("stat", "desc", "goals"), [], ["goals"], false, "stat"],
      [sort("stat", "desc", "goals"), [], [], false, "ca"],
      [sort("outlook"), [], [], false, "outlook"],
      [sort("outlook", "asc"), [], [], true, "ca"],
      [sort("caChange"), [], [], true, "ca"],
      [sort("pa"), [], [], true, "pa"],
    ];
    for (const [s, attrs, stats, hide, field] of cases) {
      const used = sortInUse(s, attrs, stats, hide);
      assert.equal(used.field, field, JSON.stringify(s));
      if (field === "ca") assert.equal(used.direction, "desc");
    }
  });

  it("sets the direction by the heading's state and kind", () => {
    const cols = layout({ attributeColumns: ["pace"] });
    const by = (k: string) => cols.find((c) => c.key === k)!;
    const cases: [Sort, string, string, string][] = [
      [sort("ca"), "ca", "ca", "asc"],
      [sort("ca", "asc"), "ca", "ca", "desc"],
      [sort("ca"), "name", "name", "asc"],
      [sort("ca"), "club", "club", "asc"],
      [sort("ca"), "positions", "position", "asc"],
      [sort("ca"), "age", "age", "desc"],
      [sort("ca"), "attr:pace", "attribute", "desc"],
      [sort("attribute", "desc", "pace"), "attr:pace", "attribute", "asc"],
    ];
    for (const [from, col, field, dir] of cases) {
      const next = headingClick({ ...from, paOriginal: true }, by(col));
      assert.deepEqual([next.field, next.direction, next.paOriginal], [field, dir, true], `${from.field} ${from.direction} → ${col}`);
    }
    assert.equal(headingClick(sort("ca"), by("attr:pace")).attribute, "pace");
  });

  it("describes the sort in words", () => {
    const f = defaultFilters();
    const cases: [Sort, PlayerFilters, boolean, string][] = [
      [sort("ca"), f, false, "CA, highest first"],
      [sort("ca", "asc"), f, true, "ability, fewest stars first"],
      [sort("outlook"), f, true, "at 24, most stars first"],
      [sort("name", "asc"), f, false, "Name, A to Z"],
      [sort("position", "desc"), f, false, "Position, Z to A"],
      [sort("age", "asc"), f, false, "age, youngest first"],
      [sort("foot"), f, false, "foot, two-footed first"],
      [sort("contractEnd", "asc"), f, false, "contract end, soonest first"],
      [sort("attribute", "desc", "first_touch"), f, false, "First Touch, highest first"],
      [sort("stat", "desc", "goals"), f, false, "Goals per 90, highest first"],
      [sort("stat", "desc", "fouls"), f, false, "Fouls per 90, fewest first"],
      [sort("stat", "asc", "fouls"), f, false, "Fouls per 90, most first"],
      [sort("roleScore"), { ...f, xiFit: { clubUid: "1" } }, false, "XI gain, biggest first"],
      [sort("roleScore", "asc"), { ...f, xiFit: { clubUid: "1" } }, true, "grade, worst first"],
      [sort("roleScore"), { ...f, valueForMoney: { basis: "wage" } }, false, "value for money, best first"],
      [sort("roleScore"), { ...f, role: { id: "r" } }, false, "Role score, highest first"],
      [sort("releaseFee", "asc"), f, false, "Release clause, lowest first"],
    ];
    for (const [s, filters, hide, text] of cases) assert.equal(sortDescription(s, filters, hide), text);
  });

  it("falls back when the sorted attribute or stat column is removed", () => {
    const fallback = sort("ca");
    const byPace = sort("attribute", "desc", "pace");
    assert.equal(sortAfterColumns(byPace, [], [], fallback), fallback);
    assert.equal(sortAfterColumns(byPace, ["pace"], [], fallback), byPace);
    assert.equal(sortAfterColumns(sort("stat", "desc", "goals"), ["pace"], [], fallback), fallback);
  });
});

describe("cells and paging", () => {
  it("reads the feet, value for money and approach statuses", () => {
    assert.equal(footInfo(null, 12), null);
    assert.deepEqual(footInfo(15, 18), { foot: "Both", level: 5, tooltip: "Left foot Strong, right foot Very Strong" });
    assert.deepEqual(footInfo(20, 4), { foot: "Left", level: 1, tooltip: "Left foot Very Strong, right foot Very Weak" });
    assert.equal(footInfo(10, 10)!.foot, "Right");
    assert.equal(footInfo(0, 10)!.level, 0);
    assert.deepEqual([vfmWord(0.7), vfmWord(0.69), vfmWord(-0.7), vfmWord(null)], ["Bargain", "Fair", "Overpaid", null]);
    assert.equal(approachStatus("pre", "2027-06-30"), "Pre-contract: deal ends 30 Jun 2027");
    assert.equal(approachStatus("non_contract", null), "Non-contract: free");
    assert.equal(approachStatus(null, "2027-06-30"), null);
  });

  it("renders the rows in view and 20 each side, and fetches only missing pages", () => {
    assert.equal(renderedRange(0, 680, 0), null);
    assert.deepEqual(renderedRange(0, 680, 5000), { first: 0, last: 39 });
    assert.deepEqual(renderedRange(5000 * 34, 680, 6000), { first: 4980, last: 5039 });
    assert.deepEqual(renderedRange(0, 680, 10), { first: 0, last: 9 });
    const loaded = new Set([0]);
    const flying = new Set([25]);
    assert.deepEqual(pagesToFetch(4980, 5039, (p) => loaded.has(p), (p) => flying.has(p)), [24]);
    assert.deepEqual(pagesToFetch(0, 39, (p) => loaded.has(p), () => false), []);
  });
});
