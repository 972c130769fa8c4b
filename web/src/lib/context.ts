// The words of the banner that names the search on screen ("Better than …" or
// a saved search), and how a saved search becomes the applied search again.
import type { PlayerFilters, SavedSearch, Sort } from "../client/types";
import { spacedRoleId } from "./filterbar";
import { defaultsFor, sortOf, type SortDefault, type UpgradeRecord } from "./search";
import { shownPosition } from "./positions";
import { halfStars, starText } from "./stars";
import { searchSummary } from "./summary";

/** A piece of a banner sentence; bold pieces are names. */
export interface Words {
  text: string;
  bold?: boolean;
}

const str = (v: unknown): string | null => (typeof v === "string" && v ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The "Better than" sentence; a missing field of the record reads as no value. */
export function betterSentence(record: Partial<UpgradeRecord> | null | undefined, filters: PlayerFilters, hideAbility: boolean): Words[] {
  const r = record ?? {};
  const role = str(r.roleName) ?? (str(r.roleId) ? spacedRoleId(r.roleId!) : "the role");
  const out: Words[] = [{ text: "Better than " }];
  const starter = str(r.starterName);
  out.push(starter ? { text: starter, bold: true } : { text: "the starter" });
  let line = ` as ${role}`;
  if (str(r.position)) line += ` (${shownPosition(r.position!)})`;
  if (str(r.clubName)) line += ` for ${r.clubName}`;
  line += ": ";
  const min = num(r.minScore) ?? num(filters.role?.minScore);
  if (hideAbility) line += min === null ? "any level" : "better than him in this role";
  else line += min === null ? "role score any" : `role score ${min} or more`;
  const caMin = num(filters.caMin);
  if (caMin !== null) line += hideAbility ? `, ability ${starText(halfStars(caMin))} or more` : `, CA ${caMin} or more`;
  out.push({ text: `${line}.` });
  return out;
}

/** The name a "Better than" search is saved under from its banner. */
export function betterSearchName(record: Partial<UpgradeRecord> | null | undefined): string {
  const r = record ?? {};
  return `Better than ${str(r.starterName) ?? str(r.roleName) ?? (str(r.roleId) ? spacedRoleId(r.roleId!) : "the starter")}`;
}

export function savedSentence(name: string, filters: PlayerFilters, hideAbility: boolean): Words[] {
  return [{ text: "Saved search " }, { text: name, bold: true }, { text: `: ${searchSummary(filters, { hideAbility })}.` }];
}

/** The filters without the scope keys, as saved and compared. */
export function withoutScope(f: PlayerFilters): PlayerFilters {
  const out = { ...f };
  delete out.shortlistId;
  delete out.inFmShortlist;
  return out;
}

/** A saved search as the applied search: men's defaults overlaid with its filters, its sort or the default. */
export function loadedSearch(saved: SavedSearch, defaultSort: SortDefault): { filters: PlayerFilters; sort: Sort } {
  const q = saved.query && typeof saved.query === "object" ? saved.query : ({} as SavedSearch["query"]);
  const own = q.filters && typeof q.filters === "object" && !Array.isArray(q.filters) ? q.filters : {};
  const filters = withoutScope({ ...defaultsFor("Male"), ...own });
  const s = q.sort && typeof q.sort === "object" && typeof q.sort.field === "string" ? q.sort : null;
  const sort: Sort = s
    ? { field: s.field, direction: s.direction === "asc" ? "asc" : "desc", attribute: s.attribute ?? null, paOriginal: s.paOriginal === true }
    : sortOf(defaultSort);
  return { filters, sort };
}
