// Defaults of a new player search, the numeric-input rule of filter fields and
// the equality of two filter records.
import type { ApproachOptions, PlayerFilters } from "../client/types";
import { display } from "./display";

/** The start of every new player search. */
export function defaultFilters(): PlayerFilters {
  return {
    gender: display.defaultGender,
    feeKnownOnly: false,
    freeAgentsOnly: false,
    positions: [],
    positionMinRating: 15,
    excludeTargetPlayers: true,
    includeTargetLoanedOut: true,
  };
}

export const DEFAULT_APPROACH: Readonly<ApproachOptions> = Object.freeze({
  youth: true,
  amateur: true,
  nonContract: true,
  preContract: true,
});

export const WONDERKID_DEFAULTS = Object.freeze({ maxAge: 21, minPa: 150 });

/** The basic columns of the players list, in order. */
export const BASIC_COLUMNS = [
  "age", "positions", "club", "nation", "foot", "ca", "pa", "outlook", "development", "value", "release", "wage", "contractEnd",
] as const;

export function visibleBasicColumns(hiddenColumns: readonly string[] | null | undefined): string[] {
  const hidden = new Set(hiddenColumns ?? []);
  return BASIC_COLUMNS.filter((c) => !hidden.has(c));
}

/** A typed filter number: blank gives no value; a number is clamped to 0 .. max. */
export function numericInput(text: string, max: number): number | null {
  const t = text.trim();
  if (!t) return null;
  const n = Number(t);
  if (!Number.isFinite(n)) return null;
  return Math.min(max, Math.max(0, n));
}

/** An arrow key or spinner step: from an empty field it puts in the field's starting value. */
export function stepInput(current: number | null, step: number, start: number, max: number): number {
  if (current === null) return start;
  return Math.min(max, Math.max(0, current + step));
}

function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort()) {
      const v = (value as Record<string, unknown>)[key];
      if (v === undefined || v === null) continue;
      out[key] = canonical(v);
    }
    return out;
  }
  return value;
}

/** Equal when their JSON forms match after dropping absent keys and sorting keys, at every depth. */
export function filtersEqual(a: unknown, b: unknown): boolean {
  return JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
}
