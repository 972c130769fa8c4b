// The Players search state and the rules that keep it consistent: settings
// arriving, sort corrections, career and snapshot changes, the filter count,
// validity, Clear filters, the scope at request time and hand-offs from other
// sections. Pure functions over plain records; the section's store applies them.
import type { FilterGender, Gender, PlayerFilters, ShortlistSummary, Sort, SortDirection } from "../client/types";
import { display } from "./display";
import { defaultFilters, filtersEqual } from "./filters";

export type Scope = { kind: "all" } | { kind: "fm" } | { kind: "list"; id: string };

export const ALL_PLAYERS: Scope = Object.freeze({ kind: "all" }) as Scope;

/**
 * What a "Better than" search is made from: the starter to beat in one role
 * and position at one club. Screens that start such a search (My squad's
 * needs, a club page) fill it; the banner above the results reads it.
 */
export interface UpgradeRecord {
  clubUid: string;
  clubName?: string | null;
  gender?: FilterGender | null;
  roleId: string;
  roleName?: string | null;
  /** The slot's position code, STC for a striker. */
  position: string;
  /** The lowest role score searched for; none for any level. */
  minScore?: number | null;
  starterName?: string | null;
  starterCa?: number | null;
}

/** The search on screen came from a "Better than" hand-off or a saved search. */
export type SearchContext =
  | { kind: "better"; filters: PlayerFilters; record: UpgradeRecord }
  | { kind: "saved"; filters: PlayerFilters; id: string; name: string };

export interface SortDefault {
  field: string;
  direction: SortDirection;
}

export interface SearchState {
  filters: PlayerFilters;
  sort: Sort;
  scope: Scope;
  context: SearchContext | null;
}

/** What another section hands to Players to start a search there. */
export interface PlayersHandOff {
  filters: PlayerFilters;
  sort: Sort;
  context?: SearchContext | null;
}

export function isHandOff(v: unknown): v is PlayersHandOff {
  if (!v || typeof v !== "object") return false;
  const h = v as Record<string, unknown>;
  return !!h.filters && typeof h.filters === "object" && !!h.sort && typeof h.sort === "object";
}

export function sortOf(d: SortDefault): Sort {
  return { field: d.field, direction: d.direction, attribute: null, paOriginal: false };
}

export function initialSearch(): SearchState {
  return { filters: defaultFilters(), sort: sortOf(display.defaultSort), scope: ALL_PLAYERS, context: null };
}

/** The default filters for a given default gender. */
export function defaultsFor(gender: Gender): PlayerFilters {
  return { ...defaultFilters(), gender };
}

/**
 * Settings arrived or changed: untouched filters follow the new default gender,
 * and a sort still on the old default follows the new default sort.
 */
export function settingsArrived(
  state: SearchState,
  before: { gender: Gender; sort: SortDefault },
  after: { gender: Gender; sort: SortDefault },
): SearchState {
  let { filters, sort } = state;
  if (filtersEqual(filters, defaultsFor(before.gender))) filters = { ...filters, gender: after.gender };
  if (sort.field === before.sort.field && sort.direction === before.sort.direction) {
    sort = { ...sort, field: after.sort.field, direction: after.sort.direction, attribute: null };
  }
  return filters === state.filters && sort === state.sort ? state : { ...state, filters, sort };
}

const hasRoleScore = (f: PlayerFilters) => !!f.role || !!f.xiFit || !!f.valueForMoney;

/** A stored sort on role score without a role, XI fit or value-for-money filter becomes the default sort. */
export function correctSort(sort: Sort, filters: PlayerFilters, defaultSort: SortDefault): Sort {
  if (sort.field === "roleScore" && !hasRoleScore(filters)) {
    return { ...sort, field: defaultSort.field, direction: defaultSort.direction, attribute: null };
  }
  return sort;
}

/** The sort sent: an interest sort without a target club reads as the default sort; the stored one is kept. */
export function effectiveSort(sort: Sort, filters: PlayerFilters, defaultSort: SortDefault): Sort {
  if ((sort.field === "transferInterest" || sort.field === "loanInterest") && !filters.targetClubUid) {
    return { ...sort, field: defaultSort.field, direction: defaultSort.direction, attribute: null };
  }
  return sort;
}

/** A new career drops the recruiting target and what depends on it. */
export function careerChanged(filters: PlayerFilters): PlayerFilters {
  if (!filters.targetClubUid && !filters.interest && !filters.fmInterestOnly) return filters;
  const out = { ...filters };
  delete out.targetClubUid;
  delete out.interest;
  delete out.fmInterestOnly;
  return out;
}

export interface RecruitInput {
  snapshotId: string | null;
  myClubUid: string | null;
  recruitForMyClub: boolean;
}

/**
 * Recruiting for the user's club: fires once per newly active snapshot (only
 * the last id is remembered) while the setting is on and the save has a manager.
 */
export function recruitForMyClub(
  lastFired: string | null,
  input: RecruitInput,
  filters: PlayerFilters,
): { lastFired: string | null; filters: PlayerFilters } {
  // Switching the setting off forgets the snapshot, so switching it on fires at once.
  if (!input.recruitForMyClub) return { lastFired: null, filters };
  if (!input.snapshotId || !input.myClubUid || input.snapshotId === lastFired) return { lastFired, filters };
  return {
    lastFired: input.snapshotId,
    filters: filters.targetClubUid ? filters : { ...filters, targetClubUid: input.myClubUid },
  };
}

/** Loaded lists that lack the chosen one send the scope back to all players. */
export function scopeAfterLists(scope: Scope, lists: readonly ShortlistSummary[] | null): Scope {
  if (scope.kind !== "list" || !lists || lists.length === 0) return scope;
  return lists.some((l) => l.id === scope.id) ? scope : ALL_PLAYERS;
}

const holds = (v: unknown) => v !== undefined && v !== null && v !== false && !(Array.isArray(v) && v.length === 0);

const COUNTED_GROUPS: (keyof PlayerFilters | readonly (keyof PlayerFilters)[])[] = [
  ["ageMin", "ageMax"], ["caMin", "caMax"], ["paMin", "paMax"], "outlookMin", ["feeMin", "feeMax"],
  "feeKnownOnly", "freeAgentsOnly", "expiringWithinMonths", "positions", "regens", "wonderkids", "nations",
  "transferListed", "loanListed", "availability", "personality", "foot", "hasRelease", "role", "caChange",
  "approach", "topPerformers",
];

/** The number on the "All filters" button. */
export function filterCount(f: PlayerFilters, defaultGender: Gender = display.defaultGender): number {
  let n = (f.gender ?? defaultGender) !== defaultGender ? 1 : 0;
  for (const g of COUNTED_GROUPS) {
    const keys = typeof g === "string" ? [g] : g;
    if (keys.some((k) => holds(f[k]))) n++;
  }
  return n + (f.attributes?.length ?? 0) + (f.statRanges?.length ?? 0);
}

const bad = (v: unknown) => v !== undefined && v !== null && (typeof v !== "number" || !Number.isFinite(v) || v < 0);
const above = (lo: unknown, hi: unknown) => typeof lo === "number" && typeof hi === "number" && lo > hi;

/** True while Apply and Done are refused. */
export function filtersInvalid(f: PlayerFilters): boolean {
  const ranges: [keyof PlayerFilters, keyof PlayerFilters][] = [
    ["ageMin", "ageMax"], ["caMin", "caMax"], ["paMin", "paMax"], ["feeMin", "feeMax"],
  ];
  for (const [lo, hi] of ranges) {
    if (bad(f[lo]) || bad(f[hi]) || above(f[lo], f[hi])) return true;
  }
  return [...(f.attributes ?? []), ...(f.statRanges ?? [])].some((r) => above(r.min, r.max));
}

/** Clear filters: the defaults, keeping the text and the recruiting target with its settings. */
export function clearFilters(f: PlayerFilters, defaultGender: Gender = display.defaultGender): PlayerFilters {
  const out: PlayerFilters = defaultsFor(defaultGender);
  for (const k of ["text", "targetClubUid", "interest", "fmInterestOnly", "excludeTargetPlayers", "includeTargetLoanedOut"] as const) {
    if (f[k] !== undefined && f[k] !== null) (out as Record<string, unknown>)[k] = f[k];
  }
  if (f.targetClubUid && f.gender) out.gender = f.gender;
  return out;
}

/** The filters a request carries: the scope added as shortlistId and inFmShortlist. */
export function scopedFilters(f: PlayerFilters, scope: Scope): PlayerFilters {
  const out: PlayerFilters = { ...f, inFmShortlist: scope.kind === "fm" };
  delete out.shortlistId;
  if (scope.kind === "list") out.shortlistId = scope.id;
  return out;
}

/** A search context shows only while the applied filters equal the ones it was made with. */
export function contextHolds(context: SearchContext | null, filters: PlayerFilters): SearchContext | null {
  return context && filtersEqual(context.filters, filters) ? context : null;
}

/** The players search box: a blank text drops the key. */
export function withText(f: PlayerFilters, text: string | null): PlayerFilters {
  const out = { ...f };
  if (text && text.trim()) out.text = text;
  else delete out.text;
  return out;
}

/** A club picked in Recruiting for; a hit's own football is taken when it names one. */
export function withTargetClub(f: PlayerFilters, uid: string, gender?: string | null): PlayerFilters {
  const out: PlayerFilters = { ...f, targetClubUid: uid };
  if (gender === "Male" || gender === "Female") out.gender = gender as FilterGender;
  return out;
}

/** "Change": the target club goes with its interest filters. */
export function withoutTargetClub(f: PlayerFilters): PlayerFilters {
  return careerChanged(f);
}

export type InterestMode = "transfer" | "loan" | "both";

/** Pressing a "Would join on" button; pressing the pressed one drops the interest filter. */
export function pressInterest(f: PlayerFilters, mode: InterestMode): PlayerFilters {
  const out = { ...f };
  if (f.interest?.mode === mode) delete out.interest;
  else out.interest = { mode, level: f.interest?.level ?? "likely" };
  return out;
}
