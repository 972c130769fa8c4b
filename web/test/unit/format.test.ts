// Formatting and display rules of the page, as tables of cases.
import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import type { PlayerQuery } from "../../src/client/types";
import { resetDisplay, setDisplayCurrency, setWagePeriod, display, setDefaultGender } from "../../src/lib/display";
import { money, wage, transferValue, clubText, toPounds } from "../../src/lib/money";
import { gameDate, ordinal, relativeTime } from "../../src/lib/dates";
import { halfStars, paRange, starRangeText, starSymbols, starText, ladderValue, roleHalfStars } from "../../src/lib/stars";
import { scoutingQuery, scrubReason } from "../../src/lib/scouting";
import { gradeTooltip, signingGrade } from "../../src/lib/grades";
import { developmentWord, familiarityWord, interestLabel, keyWords } from "../../src/lib/words";
import { futureMoveText, statusNote } from "../../src/lib/status";
import { defaultFilters, filtersEqual, numericInput, stepInput, visibleBasicColumns } from "../../src/lib/filters";
import { searchSummary } from "../../src/lib/summary";

const kr = { id: "SEK", name: "Swedish Krona", short: "Krona", symbol: "kr", rate: 1 };
const dinar = { id: "DZD", name: "Algerian Dinar", short: "Dinar", symbol: "", rate: 1 };

beforeEach(() => resetDisplay());

describe("money", () => {
  const cases: [string, number | null, string, typeof kr | null][] = [
    ["no value", null, "—", null],
    ["pounds under a thousand", 999, "£999", null],
    ["950", 950, "£950", null],
    ["thousands round without moving up", 999_999, "£1000k", null],
    ["a million", 1_000_000, "£1.0m", null],
    ["millions with one decimal", 1_234_567, "£1.2m", null],
    ["no decimals from 100m", 150_000_000, "£150m", null],
    ["billions", 2_500_000_000, "£2.50bn", null],
    ["negative with the minus sign", -2_000_000, "\u2212£2.0m", null],
    ["a symbol ending in a letter takes a space", 1_234_567, "kr 1.2m", kr],
    ["no symbol: the short name after", 950, "950 Dinar", dinar],
  ];
  for (const [label, amount, text, currency] of cases) {
    it(label, () => {
      setDisplayCurrency(currency);
      assert.equal(money(amount), text);
    });
  }

  it("ignores a currency whose rate is not above 0", () => {
    setDisplayCurrency({ ...kr, rate: 0 });
    assert.equal(display.currency.symbol, "£");
    assert.equal(money(1_000_000), "£1.0m");
    setDisplayCurrency(null);
    assert.equal(display.currency.name, "United Kingdom Pound");
  });

  it("converts by the rate and back", () => {
    setDisplayCurrency({ id: "EUR", name: "European Euro", short: "Euro", symbol: "€", rate: 1.164101 });
    assert.equal(money(1_000_000), "€1.2m");
    assert.equal(toPounds(1_164_101), 1_000_000);
  });

  it("shows wages per chosen period", () => {
    assert.equal(wage(45_000), "£45k / wk");
    setWagePeriod("month");
    assert.equal(wage(10_000), "£43k / mth");
    setWagePeriod("year");
    assert.equal(wage(10_000), "£520k / yr");
    assert.equal(wage(null), "—");
  });

  it("reads a row's value and club", () => {
    assert.deepEqual(transferValue({ clubState: "no_registration", fee: 5 }), { text: "Free", estimated: false });
    assert.deepEqual(transferValue({ fee: 2_000_000 }), { text: "£2.0m", estimated: false });
    assert.deepEqual(transferValue({ fee: null, valueEstimate: 1_500_000 }), { text: "≈ £1.5m", estimated: true });
    assert.deepEqual(transferValue({}), { text: "Unknown", estimated: false });
    assert.equal(clubText({ clubState: "no_registration", clubName: "X" }), "Unattached");
    assert.equal(clubText({ clubState: "unresolved" }), "Unresolved club");
    assert.equal(clubText({ clubState: "resolved", clubName: "Northvale" }), "Northvale");
    assert.equal(clubText({}), "—");
  });
});

describe("dates and ordinals", () => {
  it("shows game dates", () => {
    for (const [input, out] of [
      ["2027-05-14", "14 May 2027"],
      ["2027-00-00", "2027-00-00"],
      ["2027-13-01", "2027-13-01"],
      ["soon", "soon"],
      ["", "—"],
    ] as const) {
      assert.equal(gameDate(input), out, input);
    }
  });

  it("counts local calendar days for relative times", () => {
    // The run's time zone is UTC (test/run.mjs); 00:10 today and 23:30 yesterday are 40 minutes apart.
    const now = new Date("2027-05-14T00:10:00Z");
    assert.match(relativeTime("2027-05-13T23:30:00Z", now), /^yesterday at /);
    assert.match(relativeTime("2027-05-14 00:05:00", now), /^today at /);
    assert.match(relativeTime("2027-05-10T09:00:00Z", now), /^(10 May|May 10) at /);
    assert.match(relativeTime("2026-05-10T09:00:00Z", now), /^(10 May 2026|May 10, 2026) at /);
    assert.equal(relativeTime("not a time", now), "not a time");
  });

  it("gives ordinals", () => {
    const got = [1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 101, 111, 112].map(ordinal);
    assert.deepEqual(got, ["1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "23rd", "101st", "111th", "112th"]);
  });
});

describe("the half-star ladder", () => {
  it("places values and reads them", () => {
    const cases: [number, number, string, string][] = [
      [0, 1, "½ stars", "½"],
      [54, 1, "½ stars", "½"],
      [55, 2, "1 star", "★"],
      [72, 3, "1½ stars", "★½"],
      [124, 5, "2½ stars", "★★½"],
      [171, 10, "5 stars", "★★★★★"],
      [200, 10, "5 stars", "★★★★★"],
    ];
    for (const [value, h, text, symbols] of cases) {
      assert.equal(halfStars(value), h, `half-stars of ${value}`);
      assert.equal(starText(h), text);
      assert.equal(starSymbols(h), symbols);
    }
    assert.equal(starText(halfStars(null)), "Unknown");
    assert.equal(starSymbols(null), "—");
    assert.equal(roleHalfStars(36), halfStars(72));
  });

  it("reads potential-range codes by their middle", () => {
    assert.deepEqual(paRange(-7), { low: 110, mid: 125, high: 140 });
    assert.equal(ladderValue(-7), 125);
    assert.equal(halfStars(-7), halfStars(125));
    assert.deepEqual(paRange(-1), { low: 1, mid: 5, high: 20 });
    assert.deepEqual(paRange(-95), { low: 160, mid: 175, high: 190 });
  });

  it("reads ranges of stars", () => {
    assert.equal(starRangeText(72, 124), "1½ to 2½ stars");
    assert.equal(starRangeText(125, null), "3 stars or more");
    assert.equal(starRangeText(null, 71), "1 star or less");
    assert.equal(starRangeText(125, 130), "3 stars");
    assert.equal(starRangeText(0, null), "");
  });
});

describe("the scouting view of a request", () => {
  const query = (filters: PlayerQuery["filters"]): PlayerQuery => ({
    filters,
    sort: { field: "ca", direction: "desc" },
    offset: 0,
    limit: 100,
    attributes: ["finishing", "consistency", "ambition"],
    stats: [],
  });

  it("snaps ability bounds to star bands and sorts by stars while ability is hidden", () => {
    const q = query({ caMin: 120, caMax: 120, paMin: 150, paMax: 175, outlookMin: 140, caChange: { months: 6, min: 3 }, wonderkids: { maxAge: 21, minPa: 150 } });
    const out = scoutingQuery(q, { hideAbility: true, hideHidden: false });
    assert.equal(out.filters.caMin, 112);
    assert.equal(out.filters.caMax, 124);
    assert.equal(out.filters.paMin, 145);
    assert.equal("paMax" in out.filters, false, "five stars has no upper bound");
    assert.equal("outlookMin" in out.filters, false);
    assert.equal("caChange" in out.filters, false);
    assert.deepEqual(out.filters.wonderkids, { maxAge: 21, minPa: 145 });
    assert.equal(out.sort.stars, true);
    assert.equal(q.filters.caMin, 120, "the screen's own query is not changed");
  });

  it("drops hidden and personality rules and export columns while hidden attributes are hidden", () => {
    const q = query({ attributes: [{ key: "consistency", min: 12 }, { key: "pace", min: 14 }, { key: "loyalty", min: 10 }] });
    const out = scoutingQuery(q, { hideAbility: false, hideHidden: true });
    assert.deepEqual(out.filters.attributes, [{ key: "pace", min: 14 }]);
    assert.deepEqual(out.attributes, ["finishing"]);
    assert.equal(out.sort.stars, undefined);
  });
});

describe("the reason scrubber", () => {
  const ability = { hideAbility: true, hideHidden: false };
  const hidden = { hideAbility: false, hideHidden: true };
  const neither = { hideAbility: false, hideHidden: false };
  const cases: [string, typeof ability, string][] = [
    ["Likely CA at 24 is about 131, your starter level (128)", ability, "Should grow into your starter level"],
    ["Likely CA at 24 is about 131, your starter level (128)", neither, "Likely CA at 24 is about 131, your starter level (128)"],
    ["Likely CA at 24 is about 110: squad level, not a starter", ability, "Should grow into a squad player, not a starter"],
    ["Likely CA at 24 is about 110, well short of your level at DM (140)", ability, "Unlikely to get near your level at DM"],
    ["Likely CA at 24 is about 110, short of your level (140)", ability, "Unlikely to reach your level"],
    ["Likely CA at 24 is about 110", ability, "Judged on how he should develop"],
    ["CA 141 against a level of 131", ability, "★★★½ against a level of ★★★"],
    ["Still good, down 12 from his peak of 150", ability, "Still good, past his peak"],
    ["Wage demands high (CA 150)", ability, "Wage demands high"],
    ["injury proneness 15, consistency 4", hidden, "Injury prone, inconsistent"],
    ["He is ambitious: ambition (16)", hidden, "He is ambitious: ambition"],
    ["Very loyal (loyalty 17).", hidden, "Very loyal."],
    ["Ambitious (ambition 18), and this would be no step down.", hidden, "Ambitious, and this would be no step down."],
    [", , starts with commas  and  spaces ;", neither, "Starts with commas and spaces"],
  ];
  for (const [input, sw, out] of cases) {
    it(`${input} (${sw.hideAbility ? "ability" : ""}${sw.hideHidden ? "hidden" : ""})`, () => {
      assert.equal(scrubReason(input, sw), out);
    });
  }
});

describe("signing grades", () => {
  const cases: [Parameters<typeof signingGrade>[0], number, string, string][] = [
    [{ gain: 5, age: 24, interest: "likely" }, 65, "B+", "Superb"],
    [{ gain: 0, age: 25 }, 50, "B-", "Very good"],
    [{ gain: 40, age: 22, reachHalfStars: 9, starterHalfStars: 5, fee: 1, budget: 100 }, 100, "A+", "Priority"],
    [{ gain: -20, age: 33, interest: "uncertain", fee: 10, budget: 5 }, 0, "D", "Last resort"],
    [{ gain: 3, age: 30 }, 52, "B-", "Very good"],
  ];
  for (const [input, score, letter, word] of cases) {
    it(`${letter} ${word} at ${score}`, () => assert.deepEqual(signingGrade(input), { score, letter, word }));
  }
  it("has its tooltip", () => {
    assert.equal(
      gradeTooltip(signingGrade({ gain: 5, age: 24, interest: "likely" })),
      "B+: Superb. Quorvane's grade from true values, the same for every viewer",
    );
  });
});

describe("word scales", () => {
  it("reads familiarity, development, interest and keys", () => {
    assert.deepEqual([null, 3, 6, 9, 11, 14, 17, 18].map((v) => familiarityWord(v)), [
      "", "Unsuited", "Reasonable", "Competent", "Average", "Good", "Very Good", "Outstanding",
    ]);
    assert.equal(developmentWord({ ca: 0, pa: 150 }), "");
    assert.equal(developmentWord({ ca: 140, pa: 150, growthStopped: true, peakCa: 145 }), "Declining");
    assert.equal(developmentWord({ ca: 140, reachablePa: 140 }), "Close to full potential");
    assert.equal(developmentWord({ ca: 100, pa: 200 }), "Could improve a lot");
    assert.equal(developmentWord({ ca: 100, pa: 107 }), "Could improve slightly");
    assert.equal(interestLabel("notApplicable"), "Other category");
    assert.equal(interestLabel("toString"), "Unknown");
    assert.equal(keyWords("first_touch"), "First Touch");
  });
});

describe("status notes", () => {
  it("joins the notes in order and picks the kind", () => {
    const note = statusNote({ injuredUntil: "2027-06-01", banCount: 2, transferListed: true, loanListed: true });
    assert.deepEqual(note, { text: "Injured until 1 Jun 2027 · 2 bans pending · Listed for transfer and loan", kind: "injured" });
    assert.deepEqual(statusNote({ onLoan: true, loanParentUid: "9", clubUid: "3" }, "9"), {
      text: "Target's player, on loan here",
      kind: "targetLoan",
    });
    assert.deepEqual(statusNote({ onLoan: true, loanParentName: "Northvale" }), { text: "On loan from Northvale", kind: "loan" });
    assert.deepEqual(statusNote({ retiringOn: "2027-06-30" }), { text: "Likely to retire (not announced)", kind: "none" });
    assert.deepEqual(statusNote({}), { text: "", kind: "none" });
  });

  it("writes future moves", () => {
    const offers = { futureStatus: "offer", futureOfferCount: 3, futureOfferClubs: "A, B, C", futureDate: "2027-07-01" };
    assert.equal(futureMoveText(offers), "Offers from 3 clubs from 1 Jul 2027: A, B +1");
    assert.equal(futureMoveText(offers, true), "Offers from 3 clubs from 1 Jul 2027: A, B, C");
    assert.equal(futureMoveText({ futureStatus: "joins", futureOfferCount: 1, futureOfferClubs: "Northvale" }), "Joins Northvale");
    assert.equal(futureMoveText({ futureStatus: "offer", futureOfferCount: 1, futureOfferClubs: "A" }), "Offer from A");
  });
});

describe("filters", () => {
  it("starts every search from the defaults with the default gender", () => {
    setDefaultGender("Female");
    assert.deepEqual(defaultFilters(), {
      gender: "Female", feeKnownOnly: false, freeAgentsOnly: false, positions: [], positionMinRating: 15,
      excludeTargetPlayers: true, includeTargetLoanedOut: true,
    });
    setDefaultGender("All");
    assert.equal(defaultFilters().gender, "Male");
  });

  it("reads numeric inputs and steps from empty to the start value", () => {
    assert.deepEqual(["", "  ", "250", "-3", "12", "x"].map((t) => numericInput(t, 200)), [null, null, 200, 0, 12, null]);
    assert.equal(stepInput(null, 1, 18, 50), 18);
    assert.equal(stepInput(20, -1, 18, 50), 19);
    assert.equal(stepInput(50, 1, 18, 50), 50);
  });

  it("compares filter records by their canonical JSON", () => {
    assert.ok(filtersEqual({ a: 1, b: { c: [1, { d: 2, e: undefined }] } }, { b: { c: [1, { d: 2 }] }, a: 1 }));
    assert.ok(filtersEqual({ a: 1, x: null }, { a: 1 }));
    assert.ok(!filtersEqual({ positions: ["ST", "AM"] }, { positions: ["AM", "ST"] }));
  });

  it("shows the basic columns not hidden", () => {
    assert.deepEqual(visibleBasicColumns(["foot", "release"]).slice(0, 5), ["age", "positions", "club", "nation", "ca"]);
    assert.equal(visibleBasicColumns(null).length, 13);
  });

  it("summarises a search", () => {
    assert.equal(searchSummary({}, { hideAbility: false }), "all players");
    const f = {
      role: { id: "advancedPlaymaker", minScore: 70 }, positions: ["AM", "ST"], ageMin: 18, ageMax: 23, caMin: 120,
      paMin: 150, outlookMin: 140, feeMax: 5_000_000, freeAgentsOnly: true, nations: ["Spain"],
      attributes: [{ key: "pace", min: 14 }], text: "Reyes", targetClubUid: "1",
    };
    assert.equal(
      searchSummary(f, { hideAbility: false }),
      "advanced Playmaker 70+, AM/ST, age 18–23, CA 120+, PA 150+, CA at 24 (est.) 140+, value up to £5.0m, free agents, Spain, 1 attribute rule, “Reyes”, recruiting for a club",
    );
    assert.equal(searchSummary({ caMin: 120, paMax: 140 }, { hideAbility: true }), "ability 2½ stars or more, potential 3½ stars or less");
  });
});
