// The contract's clauses as the card reads them: one text per known kind, in
// the table's order, the seven bonus kinds apart, and the count of kinds this
// page cannot name yet. Also the contract-type labels.
import { gameDate } from "./dates";
import { money, NO_VALUE, wage } from "./money";

export interface Clause {
  kind: string;
  value: number | null;
  parameter: number | null;
  until: string | null;
}

interface ClauseContext {
  /** The player's release_domestic_until date. */
  releaseDomesticUntil?: string | null;
}

type Text = (c: Clause, ctx: ClauseContext) => string;

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const V = (c: Clause) => (num(c.value) ? money(c.value) : NO_VALUE);
const P = (c: Clause) => (num(c.parameter) ? String(c.parameter) : "?");
const W = (c: Clause) => (num(c.value) ? wage(c.value) : NO_VALUE);
const untilText = (date: string | null | undefined) => (date ? `, until ${gameDate(date)}` : "");
const years = (c: Clause) => (c.parameter === 1 ? " year" : " years");

const TABLE: readonly (readonly [string, Text, boolean?])[] = [
  ["release", (c) => `Minimum fee release: ${V(c)}${untilText(c.until)}`],
  ["release_continental", (c) => `Minimum fee release for clubs in a continental competition: ${V(c)}${untilText(c.until)}`],
  ["release_foreign", (c) => `Release to foreign clubs: ${V(c)}`],
  ["release_domestic", (c, x) => `Release to domestic clubs: ${V(c)}${untilText(x.releaseDomesticUntil)}`],
  ["release_domestic_higher_division", (c) => `Release to domestic clubs in a higher division: ${V(c)}`],
  ["release_champions_league", (c) => `Minimum fee release for Champions League clubs: ${V(c)}`],
  ["relegation_release_active", (c) => `Relegation release, now active: ${V(c)}`],
  ["non_promotion_release_active", (c) => `Non-promotion release, now active: ${V(c)}`],
  ["relegation_release", (c) => `Release if relegated: ${V(c)}`],
  ["non_promotion_release", (c) => `Release if not promoted: ${V(c)}`],
  ["yearly_wage_rise", (c) => `Yearly wage rise: ${P(c)}%`],
  ["promotion_wage_rise", (c) => `Wage rise on promotion: ${P(c)}%`],
  ["top_division_promotion_wage_rise", (c) => `Wage rise on promotion to the top division: ${P(c)}%`],
  ["relegation_wage_drop", (c) => `Wage drop on relegation: ${P(c)}%`],
  ["top_division_relegation_wage_drop", (c) => `Wage drop on relegation from the top division: ${P(c)}%`],
  ["optional_extension", (c) => `Club can extend by ${P(c)}${years(c)}`],
  ["extension_after_league_games", (c) => `One-year extension after ${P(c)} league games in the final season`],
  ["wage_after_caps", (c) => `Wage rises to ${W(c)} after ${P(c)} international appearances`],
  ["seasonal_league_goals_bonus", (c) => `${V(c)} bonus at ${P(c)} league goals in a season`],
  ["gate_receipts_percentage", (c) => `Gate receipts paid to the player: ${P(c)}%`],
  ["coaching_compensation_percentage", (c) => `Compensation due if he leaves for a coaching job: ${P(c)}%`],
  ["waive_compensation_coaching_role", () => "Club waives compensation if offered a coaching job"],
  ["match_highest_earner", () => "Match highest earner clause"],
  ["salary_paid_by_sponsor", (c) => `Salary paid by sponsor: ${P(c)}%`],
  ["sell_on_percentage", (c) => `Sell-on fee: ${P(c)}%`],
  ["sell_on_profit_percentage", (c) => `Sell-on fee: ${P(c)}% of the profit on a sale over ${V(c)}`],
  ["appearance_fee", (c) => `Appearance fee: ${V(c)}`, true],
  ["goal_bonus", (c) => `Goal bonus: ${V(c)}`, true],
  ["assist_bonus", (c) => `Assist bonus: ${V(c)}`, true],
  ["clean_sheet_bonus", (c) => `Clean sheet bonus: ${V(c)}`, true],
  ["international_cap_bonus", (c) => `International cap bonus: ${V(c)}`, true],
  ["unused_sub_fee", (c) => `Unused substitute fee: ${V(c)}`, true],
  ["goals_assists_bonus", (c) => `${V(c)} bonus at ${P(c)} goals plus assists`, true],
  ["wage_after_league_games", (c) => `Wage rises to ${W(c)} after ${P(c)} league games for the club`],
  [
    "extension_after_league_games_promoted",
    (c) => `One-year extension after ${P(c)} league games in the final season, if the club is promoted`,
  ],
  ["injury_release", () => "Injury release clause"],
  ["non_playing_job_release", () => "Release if offered a non-playing job"],
  ["mls_guaranteed_contract", () => "MLS guaranteed contract"],
  ["extension_after_promotion", (c) => `Extends by ${P(c)}${years(c)} on promotion`],
  [
    "extension_after_league_games_avoid_relegation",
    (c) => `One-year extension after ${P(c)} league games in the final season, if the club avoids relegation`,
  ],
  ["seasonal_league_assists_bonus", (c) => `${V(c)} bonus at ${P(c)} league assists in a season`],
];

export const CLAUSE_KINDS: readonly string[] = TABLE.map(([k]) => k);
export const BONUS_KINDS: ReadonlySet<string> = new Set(TABLE.filter(([, , bonus]) => bonus).map(([k]) => k));
const ORDER = new Map(TABLE.map(([k, text], i) => [k, { text, i }]));

/** The clauses of a detail: a list, or its JSON text; anything unreadable is none. */
export function readClauses(raw: unknown): Clause[] {
  let list = raw;
  if (typeof raw === "string") {
    try {
      list = JSON.parse(raw);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(list)) return [];
  return list
    .filter((c): c is Record<string, unknown> => typeof c === "object" && c !== null && !Array.isArray(c))
    .map((c) => ({
      kind: typeof c.kind === "string" ? c.kind : "",
      value: num(c.value) ? c.value : null,
      parameter: num(c.parameter) ? c.parameter : null,
      until: typeof c.until === "string" ? c.until : null,
    }));
}

export interface ClauseTexts {
  bonuses: string[];
  clauses: string[];
  /** Clauses whose kind the table lacks. */
  undecoded: number;
}

export function clauseTexts(raw: unknown, ctx: ClauseContext = {}): ClauseTexts {
  const known: { i: number; bonus: boolean; text: string }[] = [];
  let undecoded = 0;
  readClauses(raw).forEach((c, seq) => {
    const entry = ORDER.get(c.kind);
    if (!entry) {
      undecoded++;
      return;
    }
    known.push({ i: entry.i * 10_000 + seq, bonus: BONUS_KINDS.has(c.kind), text: entry.text(c, ctx) });
  });
  known.sort((a, b) => a.i - b.i);
  return {
    bonuses: known.filter((k) => k.bonus).map((k) => k.text),
    clauses: known.filter((k) => !k.bonus).map((k) => k.text),
    undecoded,
  };
}

/** "1 more term of kinds not yet decoded."; empty without any. */
export function undecodedNote(count: number): string {
  return count > 0 ? `${count} more ${count === 1 ? "term" : "terms"} of kinds not yet decoded.` : "";
}

export const CONTRACT_TYPES: Readonly<Record<string, string>> = Object.freeze({
  full_time: "Full time",
  part_time: "Part time",
  amateur: "Amateur",
  youth: "Youth",
  non_contract: "Non-contract",
  mls_designated_player: "Designated Player",
  mls_young_designated_player: "Young Designated Player",
  mls_u22_initiative: "U22 Initiative",
  mls_generation_adidas: "Generation adidas",
  mls_senior_minimum: "Senior Minimum Salary",
  mls_reserve: "Reserve",
  guest_player: "Guest Player",
  mature_age_rookie: "Mature Age Rookie",
  scholarship: "Scholarship Player",
});

export function contractTypeLabel(code: string): string {
  return Object.prototype.hasOwnProperty.call(CONTRACT_TYPES, code) ? CONTRACT_TYPES[code]! : NO_VALUE;
}
