// The rules of the Staff section and the staff card: the filters and their
// request, applying the panel, the Show picker, Compare with my staff, the
// columns and heading sorts, the role hints, and the card's facts and groups.
import type { SortDirection } from "../client/types";
import { STAFF_ATTRIBUTE_GROUPS, staffAttributeLabel, type AttributeGroup } from "./attributes";
import type { Column } from "./columns";
import { filtersEqual } from "./filters";
import { halfStarMin, halfStars } from "./stars";

export type Availability = "all" | "employed" | "unattached";
export type InterestMin = "likely" | "possible";

export interface StaffFilters {
  availability?: Availability;
  jobCode?: number;
  ageMin?: number;
  ageMax?: number;
  caMin?: number;
  role?: string;
  roleMin?: number;
  interestMin?: InterestMin;
  listId?: string;
  excludeClubUid?: string;
}

export interface StaffSort {
  field: string;
  direction: SortDirection;
}

export const DEFAULT_STAFF_FILTERS: Readonly<StaffFilters> = Object.freeze({ availability: "all" });
export const DEFAULT_STAFF_SORT: Readonly<StaffSort> = Object.freeze({ field: "ca", direction: "desc" });
const ROLE_SORT: StaffSort = { field: "role", direction: "desc" };

export interface StaffRole {
  key: string;
  label: string;
  group: string | null;
  weights: [string, number][];
}

export interface StaffJobEntry {
  code: number;
  label: string;
  count: number;
}

const isText = (v: unknown): v is string => typeof v === "string";
const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The staff_roles reply as the page uses it; entries without a key are dropped. */
export function readStaffRoles(reply: unknown): StaffRole[] {
  if (!Array.isArray(reply)) return [];
  return reply.flatMap((r) => {
    const o = (r ?? {}) as Record<string, unknown>;
    if (!isText(o.key) || !o.key) return [];
    const weights = Array.isArray(o.weights)
      ? o.weights.filter((w): w is [string, number] => Array.isArray(w) && isText(w[0]) && isNum(w[1]))
      : [];
    return [{ key: o.key, label: isText(o.label) && o.label ? o.label : o.key, group: isText(o.group) && o.group ? o.group : null, weights }];
  });
}

export function readStaffJobs(reply: unknown): StaffJobEntry[] {
  if (!Array.isArray(reply)) return [];
  return reply.flatMap((j) => {
    const o = (j ?? {}) as Record<string, unknown>;
    return isNum(o.code) ? [{ code: o.code, label: isText(o.label) ? o.label : String(o.code), count: isNum(o.count) ? o.count : 0 }] : [];
  });
}

/** "Coach (5,120)" */
export function jobOptionLabel(job: StaffJobEntry): string {
  return `${job.label} (${job.count.toLocaleString("en-GB")})`;
}

/** The roles under their groups, in order of first appearance; a role without a group under "Roles". */
export function roleGroups(roles: readonly StaffRole[]): { group: string; roles: StaffRole[] }[] {
  const out: { group: string; roles: StaffRole[] }[] = [];
  for (const r of roles) {
    const name = r.group ?? "Roles";
    let g = out.find((x) => x.group === name);
    if (!g) out.push((g = { group: name, roles: [] }));
    g.roles.push(r);
  }
  return out;
}

/** "Judge ability ×5, Determination": a weight of 1 shows no multiplier. */
export function weightsText(weights: readonly (readonly [string, number])[]): string {
  return weights.map(([k, w]) => (w === 1 ? staffAttributeLabel(k) : `${staffAttributeLabel(k)} ×${w}`)).join(", ");
}

export function weightsHint(role: StaffRole, hideAbility: boolean): string {
  return `Quorvane score: weighted average of ${weightsText(role.weights)}, scaled to 100${hideAbility ? ", shown as stars" : ""}. Not FM's own rating.`;
}

/** Sets or drops one key of a filter record. */
export function withFilter<K extends keyof StaffFilters>(f: StaffFilters, key: K, value: StaffFilters[K] | null | undefined): StaffFilters {
  const out = { ...f };
  if (value === null || value === undefined || value === "") delete out[key];
  else out[key] = value;
  return out;
}

/** Choosing a role; "Any role" (null) clears the minimum score too. */
export function chooseRole(f: StaffFilters, role: string | null): StaffFilters {
  const out = withFilter(f, "role", role);
  if (!role) delete out.roleMin;
  return out;
}

/** The role-fit stars select: a choice sets the minimum to the lowest value of that count, halved and rounded up. */
export function roleMinOfStars(h: number): number {
  return Math.ceil(halfStarMin(h) / 2);
}

/** The half-star count the role-fit select shows for a minimum score. */
export function starsOfRoleMin(roleMin: number | null | undefined): number | null {
  return isNum(roleMin) ? halfStars(roleMin * 2) : null;
}

export const sameFilters = (a: StaffFilters, b: StaffFilters): boolean => filtersEqual(a, b);

/** Apply: the pending filters become the applied ones, and the sort follows a new or dropped role. */
export function applyPanel(pending: StaffFilters, applied: StaffFilters, sort: StaffSort): { applied: StaffFilters; sort: StaffSort } {
  let next = sort;
  if (pending.role && pending.role !== applied.role) next = ROLE_SORT;
  else if (!pending.role && sort.field === "role") next = DEFAULT_STAFF_SORT;
  return { applied: { ...pending }, sort: { ...next } };
}

/** The Show picker: sets the list in both copies at once, leaving other pending changes pending. */
export function withList(pending: StaffFilters, applied: StaffFilters, listId: string | null): { pending: StaffFilters; applied: StaffFilters } {
  return { pending: withFilter(pending, "listId", listId), applied: withFilter(applied, "listId", listId) };
}

export interface Benchmark {
  name: string | null;
  job: string | null;
  score: number | null;
}

export function readBenchmark(reply: unknown): Benchmark | null {
  if (!reply || typeof reply !== "object") return null;
  const o = reply as Record<string, unknown>;
  return { name: isText(o.name) && o.name ? o.name : null, job: isText(o.job) && o.job ? o.job : null, score: isNum(o.score) ? o.score : null };
}

/** Compare with my staff: leave the club's own staff out and ask for a score above its best. */
export function compareFilters(pending: StaffFilters, clubUid: string, benchmark: Benchmark | null): StaffFilters {
  const out: StaffFilters = { ...pending, excludeClubUid: clubUid };
  // The lowest whole score above the benchmark's, never past the top of the scale.
  if (benchmark && isNum(benchmark.score)) out.roleMin = Math.min(100, Math.floor(benchmark.score) + 1);
  return out;
}

export function clearCompare(f: StaffFilters): StaffFilters {
  const out = { ...f };
  delete out.excludeClubUid;
  delete out.roleMin;
  return out;
}

export interface CompareContext {
  role: string;
  roleLabel: string;
  benchmark: Benchmark | null;
  filters: StaffFilters;
}

/** The status line's parts; `bold` is the benchmark's name. */
export function compareStatus(
  c: CompareContext,
  applied: StaffFilters,
  clubName: string | null,
  hideAbility: boolean,
): { before: string; bold: string | null; after: string } {
  const role = c.roleLabel.toLowerCase();
  if (!c.benchmark) {
    return { before: `Nobody at ${clubName || "your club"} to compare with: showing the best ${role} candidates elsewhere.`, bold: null, after: "" };
  }
  const b = c.benchmark;
  const job = b.job ? ` (${b.job})` : "";
  const score = !hideAbility && isNum(b.score) ? ` at ${Math.round(b.score)}` : "";
  const wanted = hideAbility ? "better than them in this role" : `role score ${isNum(applied.roleMin) ? applied.roleMin : "any"} or more`;
  return { before: "Better than ", bold: b.name ?? "your best", after: `${job}, your best ${role}${score}: ${wanted}. Your own staff are left out.` };
}

export interface RequestContext {
  text: string | null;
  myClubUid: string | null;
  hideAbility: boolean;
}

/** What query_staff is sent for the applied filters: the top bar's text, the club for interest, the minimum snapped to stars. */
export function staffRequest(applied: StaffFilters, sort: StaffSort, ctx: RequestContext) {
  const filters: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(applied)) if (v !== null && v !== undefined) filters[k] = v;
  if (!ctx.myClubUid) delete filters.interestMin;
  if (ctx.hideAbility && isNum(applied.caMin)) filters.caMin = halfStarMin(halfStars(applied.caMin)!);
  const text = ctx.text?.trim();
  if (text) filters.text = text;
  if (ctx.myClubUid) filters.interestClubUid = ctx.myClubUid;
  const field = !ctx.myClubUid && sort.field === "interest" ? DEFAULT_STAFF_SORT.field : sort.field;
  const direction = field === sort.field ? sort.direction : DEFAULT_STAFF_SORT.direction;
  return { filters, sort: { field, direction, stars: ctx.hideAbility } };
}

export interface StaffColumnInput {
  role: StaffRole | null;
  withInterest: boolean;
  hideAbility: boolean;
  wageSuffix: string;
}

const c = (key: string, label: string, width: string, sort: string | null, attribute?: string): Column => ({
  key, label, width, sort, ...(attribute ? { attribute } : {}),
});

/** The columns in order; the attribute columns are the first five of the chosen role's weights. */
export function staffColumns(o: StaffColumnInput): Column[] {
  const out: Column[] = [
    c("name", "Name", "minmax(170px, 2fr)", "name"),
    c("age", "Age", "46px", "age"),
    c("job", "Job", "minmax(130px, 1.3fr)", "job"),
    c("club", "Club", "minmax(130px, 1.5fr)", "club"),
    c("nation", "Nation", "minmax(90px, 1fr)", null),
    o.hideAbility ? c("ca", "Ability", "86px", "ca") : c("ca", "CA", "44px", "ca"),
  ];
  if (o.withInterest) out.push(c("interest", "Would join", "92px", "interest"));
  if (o.role) {
    out.push(c("role", "Role fit", "110px", "role"));
    for (const [key] of o.role.weights.slice(0, 5)) out.push(c(`attr:${key}`, staffAttributeLabel(key), "78px", key, key));
  }
  out.push(c("wage", `Wage/${o.wageSuffix}`, "74px", "wage"), c("contract", "Expires", "96px", null));
  return out;
}

const ASCENDING_FIRST = new Set(["name", "club", "job"]);

/** A heading click: the active column toggles, another starts ascending for name, club and job, else descending. */
export function staffHeadingClick(sort: StaffSort, field: string): StaffSort {
  if (sort.field === field) return { field, direction: sort.direction === "desc" ? "asc" : "desc" };
  return { field, direction: ASCENDING_FIRST.has(field) ? "asc" : "desc" };
}

/** The Show picker's entry for a list: "Targets (2)". */
export function showEntryLabel(list: { name?: unknown; staffCount?: unknown }): string {
  return `${isText(list.name) ? list.name : ""} (${isNum(list.staffCount) ? list.staffCount : 0})`;
}

// ---- the staff card ----

export type StaffDetail = Record<string, unknown>;

export const textOf = (d: StaffDetail | null, key: string): string | null => {
  const v = d?.[key];
  return isText(v) && v ? v : null;
};
export const numOf = (d: StaffDetail | null, key: string): number | null => {
  const v = d?.[key];
  return isNum(v) ? v : null;
};

/** "Coach at Northvale", "Staff at a club", or "Free agent". */
export function roleLine(d: StaffDetail): string {
  if (d.employed !== true) return "Free agent";
  return `${textOf(d, "job") ?? "Staff"} at ${textOf(d, "clubName") ?? "a club"}`;
}

/** The groups with at least one of their keys in the detail, each with only the keys present. */
export function presentGroups(attributes: unknown): AttributeGroup[] {
  const a = attributes && typeof attributes === "object" ? (attributes as Record<string, unknown>) : {};
  return STAFF_ATTRIBUTE_GROUPS.map((g) => ({ name: g.name, keys: g.keys.filter((k) => isNum(a[k])) })).filter((g) => g.keys.length > 0);
}

export interface RoleFitEntry {
  key: string;
  label: string;
  score: number | null;
}

/** The first eight role fits as sent (best first). */
export function bestRoleFits(fits: unknown): RoleFitEntry[] {
  if (!Array.isArray(fits)) return [];
  return fits
    .flatMap((f) => {
      const o = (f ?? {}) as Record<string, unknown>;
      return isText(o.key) ? [{ key: o.key, label: isText(o.label) && o.label ? o.label : o.key, score: isNum(o.score) ? o.score : null }] : [];
    })
    .slice(0, 8);
}
