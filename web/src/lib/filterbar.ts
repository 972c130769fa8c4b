// The rules of the filter bar: the words of each token of the search sentence,
// the chips for the filters the sentence has no token of its own for, the
// quick toggles, the sort popover's fields and the popover placement. Pure
// functions over the filter record; the bar's components draw them.
import type { ApproachOptions, FilterGender, NationCount, PlayerFilters, Sort } from "../client/types";
import { normaliseNationName } from "./flags";
import { DEFAULT_APPROACH } from "./filters";
import { money } from "./money";
import { familiarityLabel } from "./positions";
import { halfStarMin, halfStars, roleHalfStars, starRangeText, starSymbols, starText } from "./stars";
import { STAT_POSITION_GROUPS, statDef } from "./stats";

export type DialogTab = "main" | "attributes" | "stats";

/** A role of the catalogue as the filters read it. */
export interface RoleEntry {
  id: string;
  name: string;
  phase: "inPossession" | "outOfPossession" | string;
  custom: boolean;
}

/** The catalogue's reply read leniently: entries without an id are dropped. */
export function roleEntries(reply: unknown): RoleEntry[] {
  if (!Array.isArray(reply)) return [];
  const out: RoleEntry[] = [];
  for (const r of reply) {
    if (!r || typeof r !== "object") continue;
    const o = r as Record<string, unknown>;
    if (typeof o.id !== "string" || !o.id) continue;
    out.push({
      id: o.id,
      name: typeof o.role === "string" && o.role ? o.role : spacedRoleId(o.id),
      phase: typeof o.phase === "string" ? o.phase : "",
      custom: o.custom === true,
    });
  }
  return out;
}

/** A role id the catalogue lacks, as words: a space wherever a lower-case letter meets a capital. */
export function spacedRoleId(id: string): string {
  return id.replace(/([a-z])(?=[A-Z])/g, "$1 ");
}

export function roleName(id: string, catalogue: readonly RoleEntry[]): string {
  return catalogue.find((r) => r.id === id)?.name ?? spacedRoleId(id);
}

const EN_DASH = "–";

/** low–high, "up to " max, min "+", or null without either end. */
export function rangeWords(min: unknown, max: unknown, show: (n: number) => string = String): string | null {
  const lo = typeof min === "number" ? min : null;
  const hi = typeof max === "number" ? max : null;
  if (lo !== null && hi !== null) return `${show(lo)}${EN_DASH}${show(hi)}`;
  if (hi !== null) return `up to ${show(hi)}`;
  if (lo !== null) return `${show(lo)}+`;
  return null;
}

export function genderLabel(g: FilterGender | null | undefined): string {
  return g === "Female" ? "Women's" : g === "All" ? "All" : "Men's";
}

export function positionsLabel(f: PlayerFilters): string {
  return f.positions?.length ? f.positions.join(" or ") : "any position";
}

export function familiarityToken(f: PlayerFilters): string {
  return familiarityLabel(f.positionMinRating).toLowerCase();
}

export function roleToken(f: PlayerFilters, catalogue: readonly RoleEntry[], hideAbility: boolean): string | null {
  if (!f.role?.id) return null;
  const name = roleName(f.role.id, catalogue);
  const min = f.role.minScore;
  if (typeof min !== "number") return name;
  return hideAbility ? `${name} ${starSymbols(roleHalfStars(min))}+` : `${name} ${min}+`;
}

const hasAge = (f: PlayerFilters) => typeof f.ageMin === "number" || typeof f.ageMax === "number";

export function ageLead(f: PlayerFilters): string {
  return hasAge(f) ? "aged" : "of";
}

export function ageToken(f: PlayerFilters): string {
  const lo = typeof f.ageMin === "number" ? f.ageMin : null;
  const hi = typeof f.ageMax === "number" ? f.ageMax : null;
  if (lo !== null && hi !== null) return `${lo}${EN_DASH}${hi}`;
  if (lo !== null) return `${lo} or over`;
  if (hi !== null) return `up to ${hi}`;
  return "any age";
}

const ABILITY_KEYS = ["caMin", "caMax", "paMin", "paMax", "outlookMin"] as const;

export function abilityLead(f: PlayerFilters): string {
  return ABILITY_KEYS.some((k) => typeof f[k] === "number") ? "with" : "of";
}

export function abilityToken(f: PlayerFilters, hideAbility: boolean): string {
  const parts: string[] = [];
  if (hideAbility) {
    const a = starRangeText(f.caMin, f.caMax);
    if (a) parts.push(`ability ${a}`);
    const p = starRangeText(f.paMin, f.paMax);
    if (p) parts.push(`potential ${p}`);
  } else {
    const ca = rangeWords(f.caMin, f.caMax);
    if (ca) parts.push(`CA ${ca}`);
    const pa = rangeWords(f.paMin, f.paMax);
    if (pa) parts.push(`PA ${pa}`);
    if (typeof f.outlookMin === "number") parts.push(`${f.outlookMin}+ at 24`);
  }
  return parts.length ? parts.join(", ") : "any ability";
}

export interface WonderkidRule {
  maxAge: number;
  minPa: number;
}

/** "PA 150+", or in hide-ability mode "potential 4 stars or more". */
export function wonderkidRuleText(rule: WonderkidRule, hideAbility: boolean): string {
  return hideAbility ? `potential ${starText(halfStars(rule.minPa))} or more` : `PA ${rule.minPa}+`;
}

/** The wonderkid button's tooltip and small line. */
export function wonderkidTip(rule: WonderkidRule, hideAbility: boolean): string {
  return `Age ${rule.maxAge} or under, ${wonderkidRuleText(rule, hideAbility)}`;
}

export function textToken(f: PlayerFilters): string | null {
  const t = typeof f.text === "string" ? f.text.trim() : "";
  return t ? `“${t}”` : null;
}

/** The recruiting words after the chips, or null without a target club. */
export function targetPhrase(f: PlayerFilters, clubName: string | null): string | null {
  if (!f.targetClubUid) return null;
  if (f.interest) {
    const how = f.interest.mode === "loan" ? "loan" : f.interest.mode === "both" ? "a transfer or loan" : "a transfer";
    return `, who'd ${f.interest.level === "likely" ? "likely" : "possibly"} join ${clubName || "the club"} on ${how}`;
  }
  return `, for ${clubName || "the club you are recruiting for"}`;
}

export interface Chip {
  key: string;
  text: string;
  clear(f: PlayerFilters): PlayerFilters;
  /** The dialog tab its "Change in All filters" opens. */
  tab: DialogTab;
}

function without(...keys: (keyof PlayerFilters)[]) {
  return (f: PlayerFilters): PlayerFilters => {
    const out = { ...f };
    for (const k of keys) delete out[k];
    return out;
  };
}

const limits = (n: number, word: string) => `${n} ${word} ${n === 1 ? "limit" : "limits"}`;

function approachText(a: ApproachOptions): string {
  const kinds = [a.youth, a.amateur, a.nonContract];
  if (!a.preContract) return "with no professional contract";
  if (kinds.every(Boolean)) return "who can be approached to sign";
  if (!kinds.some(Boolean)) return "who can agree a pre-contract now";
  return "who can be approached to sign (some kinds)";
}

const AVAILABILITY: Record<string, string> = { fit: "available", injured: "injured", suspended: "with a ban pending" };

/** The chips of the sentence, in their fixed order. */
export function filterChips(f: PlayerFilters, hideAbility: boolean): Chip[] {
  const chips: Chip[] = [];
  const add = (key: string, text: string, clear: (f: PlayerFilters) => PlayerFilters, tab: DialogTab = "main") =>
    chips.push({ key, text, clear, tab });
  if (f.regens === "only" || f.regens === "exclude") add("regens", f.regens === "only" ? "regens only" : "no regens", without("regens"));
  if (f.availability && AVAILABILITY[f.availability]) add("availability", AVAILABILITY[f.availability]!, without("availability"));
  if (f.nations?.length) {
    add("nations", f.nations.length === 1 ? `from ${f.nations[0]}` : `from ${f.nations.length} nations`, without("nations"));
  }
  if (f.personality) add("personality", `${f.personality} personality`, without("personality"));
  if (f.foot) add("foot", f.foot === "both" ? "two-footed" : `${f.foot}-footed`, without("foot"));
  const value = rangeWords(f.feeMin, f.feeMax, (n) => money(n));
  if (value) add("fee", `value ${value}`, without("feeMin", "feeMax"));
  if (f.feeKnownOnly) add("feeKnownOnly", "with a known value", (x) => ({ ...x, feeKnownOnly: false }));
  if (f.hasRelease) add("hasRelease", "with a release clause", without("hasRelease"));
  if (f.freeAgentsOnly) add("freeAgentsOnly", "free agents", (x) => ({ ...x, freeAgentsOnly: false }));
  if (f.transferListed) add("transferListed", "transfer listed", without("transferListed"));
  if (f.loanListed) add("loanListed", "loan listed", without("loanListed"));
  if (typeof f.expiringWithinMonths === "number") {
    add("expiringWithinMonths", `contract ending within ${f.expiringWithinMonths} months`, without("expiringWithinMonths"));
  }
  if (f.caChange && !hideAbility) {
    const m = f.caChange.months;
    const min = f.caChange.min;
    const change = typeof min === "number" ? `up ${min}+` : "change";
    add("caChange", `CA ${change} over ${m} ${m === 1 ? "month" : "months"}`, without("caChange"));
  }
  if (f.approach) add("approach", approachText(f.approach), without("approach"));
  if (f.attributes?.length) add("attributes", limits(f.attributes.length, "attribute"), without("attributes"), "attributes");
  if (f.topPerformers) {
    const t = f.topPerformers;
    const stat = (statDef(t.key)?.label ?? t.key).toLowerCase();
    const group = (STAT_POSITION_GROUPS.find((g) => g.key === t.group)?.plural ?? String(t.group ?? "")).toLowerCase();
    const pool = t.pool === "topLeagues" ? " in the top leagues" : "";
    add("topPerformers", `top ${t.top}% for ${stat} among ${group}${pool}`, without("topPerformers"), "stats");
  }
  if (f.xiFit) add("xiFit", "who would start in your XI", without("xiFit"));
  if (f.valueForMoney) add("valueForMoney", `judged on value for money against ${f.valueForMoney.basis}`, without("valueForMoney"));
  if (f.statRanges?.length) add("statRanges", limits(f.statRanges.length, "stat"), without("statRanges"), "stats");
  return chips;
}

// ---- clearings of the token popovers ----

export const clearPositions = (f: PlayerFilters): PlayerFilters => ({ ...f, positions: [] });
export const clearFamiliarity = (f: PlayerFilters): PlayerFilters => without("positionMinRating")({ ...f, positions: [] });
export const clearRole = without("role");
export const clearAge = without("ageMin", "ageMax");
export const clearAbility = without(...ABILITY_KEYS);

// ---- quick toggles ----

const ROLE_SCORE_DESC = (sort: Sort): Sort => ({ ...sort, field: "roleScore", direction: "desc", attribute: null });

export function toggleFreeAgents(f: PlayerFilters): PlayerFilters {
  const out = without("expiringWithinMonths")(f);
  if (f.freeAgentsOnly) return { ...out, freeAgentsOnly: false };
  delete out.approach;
  return { ...out, freeAgentsOnly: true };
}

export function toggleExpiring(f: PlayerFilters): PlayerFilters {
  return f.expiringWithinMonths === 6 ? without("expiringWithinMonths")(f) : { ...f, expiringWithinMonths: 6 };
}

export function toggleApproach(f: PlayerFilters): PlayerFilters {
  return f.approach ? without("approach")(f) : { ...f, approach: { ...DEFAULT_APPROACH }, freeAgentsOnly: false };
}

export function toggleWonderkids(f: PlayerFilters, rule: WonderkidRule): PlayerFilters {
  return f.wonderkids ? without("wonderkids")(f) : { ...f, wonderkids: { maxAge: rule.maxAge, minPa: rule.minPa } };
}

export const toggleRelease = (f: PlayerFilters): PlayerFilters => (f.hasRelease ? without("hasRelease")(f) : { ...f, hasRelease: true });
export const toggleTransferListed = (f: PlayerFilters): PlayerFilters =>
  f.transferListed ? without("transferListed")(f) : { ...f, transferListed: true };

/** "Value for money": on sorts by the score, best first; off leaves the sort to the sort corrections. */
export function toggleValueForMoney(f: PlayerFilters, sort: Sort): { filters: PlayerFilters; sort: Sort } {
  if (f.valueForMoney) return { filters: without("valueForMoney")(f), sort };
  return { filters: { ...without("xiFit")(f), valueForMoney: { basis: "wage" } }, sort: ROLE_SCORE_DESC(sort) };
}

/** "Best for my XI", for the target club or else the user's; null while neither is known. */
export function toggleXiFit(f: PlayerFilters, sort: Sort, myClubUid: string | null): { filters: PlayerFilters; sort: Sort } | null {
  if (f.xiFit) return { filters: without("xiFit")(f), sort };
  const clubUid = f.targetClubUid || myClubUid;
  if (!clubUid) return null;
  return { filters: { ...without("valueForMoney")(f), xiFit: { clubUid } }, sort: ROLE_SCORE_DESC(sort) };
}

// ---- the sort popover ----

export interface SortChoice {
  field: string;
  label: string;
}

const SORT_CHOICES: readonly SortChoice[] = [
  { field: "ca", label: "CA" },
  { field: "pa", label: "PA" },
  { field: "outlook", label: "At 24" },
  { field: "age", label: "Age" },
  { field: "value", label: "Value" },
  { field: "fee", label: "Fee" },
  { field: "wage", label: "Wage" },
  { field: "contractEnd", label: "Contract end" },
  { field: "releaseFee", label: "Release clause" },
  { field: "roleScore", label: "Role score" },
  { field: "caChange", label: "CA change" },
  { field: "name", label: "Name" },
  { field: "club", label: "Club" },
  { field: "nation", label: "Nation" },
  { field: "position", label: "Position" },
  { field: "foot", label: "Foot" },
  { field: "transferInterest", label: "Transfer interest" },
  { field: "loanInterest", label: "Loan interest" },
];

export function sortChoices(f: PlayerFilters, hideAbility: boolean): SortChoice[] {
  return SORT_CHOICES.filter((c) => {
    if (c.field === "roleScore") return !!f.role;
    if (c.field === "transferInterest" || c.field === "loanInterest") return !!f.targetClubUid;
    if (hideAbility && (c.field === "caChange" || c.field === "outlook")) return false;
    return true;
  }).map((c) => (hideAbility && c.field === "ca" ? { ...c, label: "Ability" } : hideAbility && c.field === "pa" ? { ...c, label: "Potential" } : c));
}

const ASCENDING_START = new Set(["name", "club", "nation", "position", "contractEnd", "age"]);

/** Choosing a field: the current one flips, another starts in its natural direction. */
export function chooseSort(sort: Sort, field: string): Sort {
  if (sort.field === field) return { ...sort, direction: sort.direction === "asc" ? "desc" : "asc" };
  return { ...sort, field, attribute: null, direction: ASCENDING_START.has(field) ? "asc" : "desc" };
}

// ---- popovers ----

/** A token right of 55 per cent of the window opens its popover anchored to its right edge. */
export function anchorRight(tokenLeft: number, windowWidth: number): boolean {
  return tokenLeft > 0.55 * windowWidth;
}

// ---- shared controls ----

/** A role minimum chosen as half-stars: half the lowest CA of the count, rounded up. */
export function roleMinFromStars(h: number): number {
  return Math.ceil(halfStarMin(h) / 2);
}

const TOP_GROUP: Record<string, string> = {
  GK: "GK", DC: "CB", SW: "CB", DL: "FB", DR: "FB", WBL: "FB", WBR: "FB", DM: "DM", MC: "CM", AMC: "AM",
  ML: "W", MR: "W", AML: "W", AMR: "W", STC: "ST",
};

/** The top performers' position group for the first chosen position; ST when none. */
export function topPerformersGroup(positions: readonly string[] | null | undefined): string {
  const first = positions?.[0];
  return (first && TOP_GROUP[first.toUpperCase()]) || "ST";
}

export const MAX_NATION_OPTIONS = 12;

/** The nations not yet chosen whose name holds the typed text, compared without accents or case. */
export function nationMatches(all: readonly NationCount[], chosen: readonly string[], text: string): NationCount[] {
  const want = normaliseNationName(text);
  const taken = new Set(chosen);
  return all.filter((n) => !taken.has(n.name) && normaliseNationName(n.name).includes(want)).slice(0, MAX_NATION_OPTIONS);
}

/** A new list's suggested name: the recruiting target's kind of move, else "Search results". */
export function suggestedListName(f: PlayerFilters): string {
  if (f.targetClubUid && f.interest) return `${f.interest.mode === "loan" ? "Loan" : "Transfer"} targets`;
  return "Search results";
}
