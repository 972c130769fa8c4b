// The scouting view: while the user hides CA and PA (or the hidden attributes),
// search requests are adapted and reason texts from the host are scrubbed, so
// that no screen shows what the user chose not to see.
import type { PlayerQuery } from "../client/types";
import { HIDDEN_VALUE_KEYS } from "./attributes";
import { halfStarMax, halfStarMin, halfStars, starSymbols } from "./stars";

export interface ScoutingSwitches {
  hideAbility: boolean;
  hideHidden: boolean;
}

const snapDown = (v: number) => halfStarMin(halfStars(v)!);
const snapUp = (v: number) => halfStarMax(halfStars(v)!);

/** The request as it is sent while a switch is on; the query itself is not changed. */
export function scoutingQuery(query: PlayerQuery, sw: ScoutingSwitches): PlayerQuery {
  const filters = { ...query.filters };
  const out: PlayerQuery = { ...query, filters, sort: { ...query.sort }, attributes: [...(query.attributes ?? [])] };
  if (sw.hideAbility) {
    for (const k of ["caMin", "paMin"] as const) {
      const v = filters[k];
      if (typeof v === "number") filters[k] = snapDown(v);
    }
    for (const k of ["caMax", "paMax"] as const) {
      const v = filters[k];
      if (typeof v === "number") {
        const top = snapUp(v);
        if (top === null) delete filters[k];
        else filters[k] = top;
      }
    }
    delete filters.outlookMin;
    delete filters.caChange;
    if (filters.wonderkids && typeof filters.wonderkids.minPa === "number") {
      filters.wonderkids = { ...filters.wonderkids, minPa: snapDown(filters.wonderkids.minPa) };
    }
    out.sort.stars = true;
  }
  if (sw.hideHidden) {
    if (filters.attributes) filters.attributes = filters.attributes.filter((r) => !HIDDEN_VALUE_KEYS.has(r.key));
    out.attributes = out.attributes.filter((k) => !HIDDEN_VALUE_KEYS.has(k));
  }
  return out;
}

const sym = (n: string) => starSymbols(halfStars(Number(n)));
const NUM = String.raw`\s*\(?\s*\d+\s*\)?`;

const HIDDEN_WORDS = "loyalty|ambition|professionalism|pressure|temperament|controversy|sportsmanship|adaptability|versatility|dirtiness";

const HIDDEN_RULES: [RegExp, string | ((m: string, word: string) => string)][] = [
  // "Very loyal (loyalty 17)": the whole aside goes, not just its number.
  [new RegExp(String.raw`\s*\(\s*(?:${HIDDEN_WORDS})\s*\d+\s*\)`, "gi"), ""],
  [new RegExp(`injury proneness${NUM}`, "gi"), "injury prone"],
  [new RegExp(`consistency${NUM}`, "gi"), "inconsistent"],
  [new RegExp(`important matches${NUM}`, "gi"), "nervous in big matches"],
  [
    new RegExp(
      `\\b(${HIDDEN_WORDS})${NUM}`,
      "gi",
    ),
    (_m, word) => word,
  ],
];

const LIKELY = String.raw`Likely CA at 24 is about \d+`;
const ABILITY_RULES: [RegExp, string | ((...m: string[]) => string)][] = [
  [new RegExp(`${LIKELY}, your starter level \\(\\d+\\)`, "g"), "Should grow into your starter level"],
  [new RegExp(`${LIKELY}: squad level, not a starter`, "g"), "Should grow into a squad player, not a starter"],
  [new RegExp(`${LIKELY}, well short of your level at (.+?) \\(\\d+\\)`, "g"), (_m, pos) => `Unlikely to get near your level at ${pos}`],
  [new RegExp(`${LIKELY}, short of your level \\(\\d+\\)`, "g"), "Unlikely to reach your level"],
  [new RegExp(LIKELY, "g"), "Judged on how he should develop"],
  [/\bCA (\d+) against (a level of )?(\d+)/g, (_m, a, lvl, b) => `${sym(a!)} against ${lvl ?? ""}${sym(b!)}`],
  [/, down \d+ from his peak of \d+/g, ", past his peak"],
  [/\((\d{2,3})\)/g, (_m, n) => `(${sym(n!)})`],
  [/\b(?:CA|PA)\s*:?\s*\d+/g, ""],
];

function applyRules(text: string, rules: [RegExp, string | ((...m: string[]) => string)][]): string {
  let out = text;
  for (const [re, to] of rules) out = typeof to === "string" ? out.replace(re, to) : out.replace(re, to as never);
  return out;
}

/**
 * One scrubber for every reason text from the host (interest reasons, needs,
 * contract advice). The hidden-attribute rules run before the ability rules, so
 * that a loyalty number in parentheses goes with its word rather than turning
 * into stars when both switches are on.
 */
export function scrubReason(text: string | null | undefined, sw: ScoutingSwitches): string {
  let out = text ?? "";
  if (sw.hideHidden) out = applyRules(out, HIDDEN_RULES);
  if (sw.hideAbility) out = applyRules(out, ABILITY_RULES);
  out = out
    .replace(/\(\s*\)/g, "")
    .replace(/^[\s,:;]+/, "")
    .replace(/[\s,;]+$/, "")
    .replace(/\s*,[\s,]*/g, ", ")
    .replace(/ {2,}/g, " ");
  return out.charAt(0).toUpperCase() + out.slice(1);
}
