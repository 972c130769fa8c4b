// The settings dialog's rules and texts: the wonderkid fields, the currency
// choice and its hint, storage and saves-folder lines, sort labels and when
// "Reset to defaults" has anything to do.
import { DEFAULT_UI_SETTINGS, SAME_AS_FM } from "../client/settings";
import type { Currency, FmCurrency, SavesFolder, SnapshotStorage, UiSettings } from "../client/types";
import { halfStarMin, halfStars, starText } from "./stars";

// ---- wonderkids ----

export const WONDERKID_AGE = { min: 14, max: 30 } as const;
export const WONDERKID_PA = { min: 1, max: 200 } as const;
export const WONDERKID_ALERT = "Age must be 14 to 30 and PA 1 to 200.";

export interface WonderkidFields {
  age: string;
  pa: string;
}

const whole = (t: string): number | null => (/^\s*\d+\s*$/.test(t) ? Number(t) : null);

/** Both typed values, when both are whole numbers in their ranges. */
export function wonderkidValues(f: WonderkidFields): { age: number; pa: number } | null {
  const age = whole(f.age);
  const pa = whole(f.pa);
  if (age === null || pa === null) return null;
  if (age < WONDERKID_AGE.min || age > WONDERKID_AGE.max || pa < WONDERKID_PA.min || pa > WONDERKID_PA.max) return null;
  return { age, pa };
}

/** The record to store for the typed values, or null when they are invalid or unchanged. */
export function wonderkidCommit(f: WonderkidFields, s: UiSettings): UiSettings | null {
  const v = wonderkidValues(f);
  if (!v || (v.age === s.wonderkidMaxAge && v.pa === s.wonderkidMinPa)) return null;
  return { ...s, wonderkidMaxAge: v.age, wonderkidMinPa: v.pa };
}

/** The star counts offered for the PA minimum: 5 stars down to 1 star. */
export const PA_STAR_OPTIONS: readonly { count: number; text: string }[] = [10, 9, 8, 7, 6, 5, 4, 3, 2].map((count) => ({
  count,
  text: starText(count),
}));

/** The count the star selector shows for a minimum: 4 stars when it has none. */
export function paStarCount(minPa: number | null): number {
  const h = halfStars(minPa);
  return h === null ? 8 : Math.max(2, h);
}

/** The PA a star count stands for: the lowest value of that count. */
export const paOfStars = (count: number): number => halfStarMin(count);

// ---- currency ----

export interface Choice {
  value: string;
  label: string;
}

export function currencyOptions(currencies: readonly Currency[], setting: string, fm: FmCurrency | null): Choice[] {
  const fmName = typeof fm?.name === "string" && fm.name ? fm.name : "pounds until Quorvane knows it";
  const out: Choice[] = [{ value: SAME_AS_FM, label: `Same as FM (${fmName})` }];
  if (setting && setting !== SAME_AS_FM && !currencies.some((c) => c.name === setting)) {
    out.push({ value: setting, label: `${setting} (not in this save; pounds shown)` });
  }
  for (const c of currencies) out.push({ value: c.name, label: c.symbol ? `${c.name} (${c.symbol})` : c.name });
  return out;
}

function rateFigure(rate: number): string {
  if (rate >= 100) return Math.round(rate).toLocaleString("en-GB");
  if (rate >= 10) return rate.toFixed(1);
  return rate.toFixed(3);
}

export function rateText(c: Currency): string {
  const figure = `${c.symbol || ""}${rateFigure(c.rate)}${c.symbol ? "" : ` ${c.short}`}`;
  return `${figure} per £1, from this save's currency table. FM stores money in pounds.`;
}

export function currencyHint(currencies: readonly Currency[], setting: string, fm: FmCurrency | null): string {
  if (!setting || setting === SAME_AS_FM) {
    // The host answers the game's choice with a null value when its preferences weren't found.
    if (!fm || fm.value === null || fm.value === undefined) return "FM27's preferences weren't found, so money shows in pounds.";
    if (!fm.name) {
      return "Quorvane doesn't know FM's current currency yet (it knows pounds, euros and US dollars), so money shows in pounds. Choose it here instead.";
    }
    const match = currencies.find((c) => c.name === fm.name);
    if (!match) {
      return `FM is set to ${fm.name}, which this save's currency table doesn't have yet: load your save again to use it. Pounds shown.`;
    }
    if (match.rate === 1) return "Follows FM's own currency setting. FM stores money in pounds.";
    return `Follows FM's own currency setting. ${rateText(match)}`;
  }
  if (currencies.length <= 1) {
    return "FM stores money in pounds. Other currencies come from the save's own currency table: load your save (again, if you loaded it before this update) to choose one.";
  }
  const chosen = currencies.find((c) => c.name === setting);
  if (!chosen || chosen.rate === 1) return "FM stores money in pounds. Other currencies use the rates in this save.";
  return rateText(chosen);
}

/** The list of currencies as the host may send it: anything that is no currency is left out. */
export function readCurrencies(reply: unknown): Currency[] {
  if (!Array.isArray(reply)) return [];
  return reply
    .filter((c): c is Currency => !!c && typeof c === "object" && typeof c.name === "string" && typeof c.rate === "number")
    .map((c) => ({ ...c, symbol: typeof c.symbol === "string" ? c.symbol : "", short: typeof c.short === "string" ? c.short : "" }));
}

// ---- searches ----

const FIELD_LABELS: [string, string, string | null][] = [
  ["ca", "CA", "Ability"],
  ["pa", "PA", "Potential"],
  ["outlook", "CA at 24 (est.)", null],
  ["value", "Value", "Value"],
  ["age", "Age", "Age"],
  ["wage", "Wage", "Wage"],
  ["contractEnd", "Contract expiry", "Contract expiry"],
  ["name", "Name", "Name"],
];

export function sortFieldOptions(hideAbility: boolean): Choice[] {
  return FIELD_LABELS.flatMap(([value, shown, hidden]) => {
    const label = hideAbility ? hidden : shown;
    return label === null ? [] : [{ value, label }];
  });
}

export function sortDirectionOptions(field: string): Choice[] {
  const [desc, asc] =
    field === "name" ? ["Z to A", "A to Z"] : field === "contractEnd" ? ["Latest first", "Soonest first"] : ["Highest first", "Lowest first"];
  return [
    { value: "desc", label: desc },
    { value: "asc", label: asc },
  ];
}

// ---- storage, folder, roles ----

export function sizeText(bytes: number): string {
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(bytes / 1_000_000))} MB`;
}

export const STORAGE_HINT =
  "Each load of a save makes a snapshot, and the oldest beyond this number are deleted. Lowering it deletes them now, except the one open.";

export function storageHint(storage: SnapshotStorage | null): string {
  if (!storage || typeof storage.count !== "number" || typeof storage.bytes !== "number") return STORAGE_HINT;
  const noun = storage.count === 1 ? "snapshot" : "snapshots";
  return `${STORAGE_HINT} Quorvane holds ${storage.count} ${noun} using ${sizeText(storage.bytes)}.`;
}

export function savesFolderHint(folder: SavesFolder | null): string {
  const whose = folder?.custom === true ? "Your own folder. " : "FM27's own games folder, plus saves you keep in Steam Cloud. ";
  const count = folder && Array.isArray(folder.saves) ? ` (${folder.saves.length} now)` : "";
  return `${whose}Load saved game opens here, and the start screen lists the saves in it${count}.`;
}

export function followedHint(following: string | null | undefined): string {
  if (typeof following === "string" && following) return `Following ${following.replace(/\.fm$/, "")}.`;
  return "Load a saved game first; Quorvane then follows that file.";
}

export function roleWeightsLine(custom: number | null): string {
  if (!custom) return "Role weights";
  return `Role weights: ${custom} ${custom === 1 ? "role uses" : "roles use"} yours`;
}

// ---- reset ----

const SETTING_KEYS = Object.keys(DEFAULT_UI_SETTINGS) as (keyof UiSettings)[];

export function atDefaults(s: UiSettings): boolean {
  return SETTING_KEYS.every((k) => JSON.stringify(s[k]) === JSON.stringify(DEFAULT_UI_SETTINGS[k]));
}

/** Reset to defaults has something to do. */
export function resetEnabled(s: UiSettings, openLastSave: boolean): boolean {
  return !atDefaults(s) || openLastSave;
}

/** A fresh copy of the defaults, all 20 keys. */
export function defaultSettings(): UiSettings {
  return structuredClone({ ...DEFAULT_UI_SETTINGS }) as UiSettings;
}
