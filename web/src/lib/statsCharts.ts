// The Stats tab's rules and chart geometry: the stored choices, the grouping
// of the host's rows, the pizza's slices, the scatter's positions and medians,
// and the spread list with its dot positions. Pure, so node tests reach them.
import { scaleLinear } from "d3-scale";
import { arc } from "d3-shape";
import { STAT_DEFS, STAT_GROUPS, type StatGroup } from "./stats";

export type StatsPoolChoice = "league" | "topLeagues" | "squad";
export type StatsView = "pizza" | "bars" | "scatter";

export interface StatRow {
  key: string;
  label: string;
  group: string;
  groupLabel: string;
  lowerIsBetter: boolean;
  value: number | null;
  display: string | null;
  percentile: number | null;
  spread: number[];
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The host's stat rows as the tab reads them: a row without a key is dropped, other missing fields read as no value. */
export function readStatRows(raw: unknown): StatRow[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((r): r is Record<string, unknown> => !!r && typeof r === "object" && typeof (r as { key?: unknown }).key === "string")
    .map((r) => ({
      key: r.key as string,
      label: typeof r.label === "string" ? r.label : (r.key as string),
      group: typeof r.group === "string" ? r.group : "",
      groupLabel: typeof r.groupLabel === "string" ? r.groupLabel : "",
      lowerIsBetter: r.lowerIsBetter === true,
      value: num(r.value) ? r.value : null,
      display: typeof r.display === "string" ? r.display : null,
      percentile: num(r.percentile) ? r.percentile : null,
      spread: Array.isArray(r.spread) ? r.spread.filter(num) : [],
    }));
}

// --- Stored choices -------------------------------------------------------

export const POOL_KEY = "quorvane.stats.pool";
export const VIEW_KEY = "quorvane.stats.view";
export const SET_KEY_PREFIX = "quorvane.stats.set.";

const POOLS: readonly StatsPoolChoice[] = ["league", "topLeagues", "squad"];
const VIEWS: readonly StatsView[] = ["pizza", "bars", "scatter"];

/** Browser storage as the tab uses it: a storage that throws reads as nothing stored and ignores writes. */
export interface StoreLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function read(store: StoreLike | null, key: string): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeStored(store: StoreLike | null, key: string, value: string | null): void {
  try {
    if (!store) return;
    if (value === null) store.removeItem(key);
    else store.setItem(key, value);
  } catch {
    // Choices then last until the page reloads.
  }
}

export function storedPool(store: StoreLike | null): StatsPoolChoice {
  const v = read(store, POOL_KEY);
  return (POOLS as readonly string[]).includes(v ?? "") ? (v as StatsPoolChoice) : "league";
}

export function storedView(store: StoreLike | null): StatsView {
  const v = read(store, VIEW_KEY);
  return (VIEWS as readonly string[]).includes(v ?? "") ? (v as StatsView) : "pizza";
}

/** The stored stat keys for a position group, as stored (a hand-edited short list included); anything else reads as none. */
export function storedSet(store: StoreLike | null, group: string): string[] | null {
  const v = read(store, SET_KEY_PREFIX + group);
  if (v === null) return null;
  try {
    const parsed: unknown = JSON.parse(v);
    if (!Array.isArray(parsed) || parsed.length === 0 || !parsed.every((k) => typeof k === "string")) return null;
    return parsed as string[];
  } catch {
    return null;
  }
}

/** Ticked keys in the order of the statistics table. */
export function orderedKeys(keys: Iterable<string>): string[] {
  const wanted = new Set(keys);
  return STAT_DEFS.filter((s) => wanted.has(s.key)).map((s) => s.key);
}

// --- Grouping --------------------------------------------------------------

export interface RowGroup {
  group: string;
  label: string;
  rows: StatRow[];
  /** The rounded mean of the group's known percentiles, or null. */
  average: number | null;
}

const GROUP_ORDER: readonly StatGroup[] = STAT_GROUPS.map((g) => g.key);

/** Rows by group in the table's group order, keeping the host's order within a group. */
export function groupRows(rows: readonly StatRow[]): RowGroup[] {
  const groups: RowGroup[] = [];
  const rank = (g: string) => {
    const i = (GROUP_ORDER as readonly string[]).indexOf(g);
    return i < 0 ? GROUP_ORDER.length : i;
  };
  const keys = [...new Set(rows.map((r) => r.group))].sort((a, b) => rank(a) - rank(b));
  for (const g of keys) {
    const mine = rows.filter((r) => r.group === g);
    const known = mine.map((r) => r.percentile).filter(num);
    groups.push({
      group: g,
      label: mine[0]?.groupLabel || STAT_GROUPS.find((x) => x.key === g)?.label || g,
      rows: mine,
      average: known.length ? Math.round(known.reduce((a, b) => a + b, 0) / known.length) : null,
    });
  }
  return groups;
}

/** The grouped rows flattened: the order the pizza and bars draw them in. */
export function orderedRows(rows: readonly StatRow[]): StatRow[] {
  return groupRows(rows).flatMap((g) => g.rows);
}

export type Band = "high" | "mid" | "low";

/** The three-way band of the verdict and the pizza's labels. */
export function tripleBand(p: number | null): Band | null {
  if (p === null) return null;
  return p >= 70 ? "high" : p >= 30 ? "mid" : "low";
}

// --- Pizza -----------------------------------------------------------------

export const PIZZA = { size: 520, centre: 260, hub: 24, reach: 156, ground: 180, labelRadius: 222 } as const;

export interface PizzaSlice {
  key: string;
  start: number;
  end: number;
  inner: number;
  outer: number;
  /** The SVG path, centred on the origin. */
  path: string;
  /** Where the label sits, relative to the centre. */
  labelX: number;
  labelY: number;
}

/** The gap at each side of a slice: narrower once there are more than 12. */
export function sliceGap(n: number): number {
  return n > 12 ? 0.035 : 0.05;
}

export function sliceOuter(percentile: number | null): number {
  return PIZZA.hub + (PIZZA.reach * Math.max(percentile ?? 0, 3)) / 100;
}

export function pizzaRingRadius(share: number): number {
  return PIZZA.hub + PIZZA.reach * share;
}

/** One slice per row, clockwise from the top. */
export function pizzaSlices(rows: readonly { key: string; percentile: number | null }[]): PizzaSlice[] {
  const n = rows.length;
  if (n === 0) return [];
  const span = (2 * Math.PI) / n;
  const gap = sliceGap(n);
  const shape = arc();
  return rows.map((r, i) => {
    const start = i * span + gap;
    const end = (i + 1) * span - gap;
    const outer = sliceOuter(r.percentile);
    const mid = (i + 0.5) * span;
    return {
      key: r.key,
      start,
      end,
      inner: PIZZA.hub,
      outer,
      path: shape({ innerRadius: PIZZA.hub, outerRadius: outer, startAngle: start, endAngle: end }) ?? "",
      // Angles run clockwise from the top, as d3's arcs do.
      labelX: PIZZA.labelRadius * Math.sin(mid),
      labelY: -PIZZA.labelRadius * Math.cos(mid),
    };
  });
}

// --- Scatter ---------------------------------------------------------------

const DEFAULT_AXES: Readonly<Record<string, [string, string]>> = {
  GK: ["saves", "xg_prevented"],
  CB: ["interceptions", "progressive_passes"],
  DM: ["possession_won", "progressive_passes"],
  ST: ["shots", "npxg"],
  AM: ["key_passes", "npxg"],
  W: ["key_passes", "npxg"],
};

/** The default axes for a position group, replaced by the first (across) or second (up) shown stat when not shown. */
export function defaultAxes(group: string, shown: readonly string[]): { x: string; y: string } | null {
  if (shown.length === 0) return null;
  const [x, y] = DEFAULT_AXES[group] ?? ["key_passes", "xa"];
  return {
    x: shown.includes(x) ? x : shown[0]!,
    y: shown.includes(y) ? y : (shown[1] ?? shown[0]!),
  };
}

/** The middle of the sorted values, the upper one of two; null without values. */
export function median(values: readonly number[]): number | null {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? null;
}

export interface ScatterPlot {
  dots: { uid: string; name: string; x: number; y: number; left: number; top: number }[];
  /** Median lines in per cent from the left and the top; null without points. */
  medianLeft: number | null;
  medianTop: number | null;
}

function span(values: readonly number[]): [number, number] {
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  return lo === hi ? [lo - 1, hi + 1] : [lo, hi];
}

/** Positions in per cent of the plot; points whose values are not numbers are left out. */
export function scatterPlot(raw: unknown): ScatterPlot {
  const points = (Array.isArray(raw) ? raw : []).filter(
    (p): p is { uid: unknown; name: unknown; x: number; y: number } => !!p && typeof p === "object" && num(p.x) && num(p.y),
  );
  if (points.length === 0) return { dots: [], medianLeft: null, medianTop: null };
  const across = scaleLinear().domain(span(points.map((p) => p.x))).range([4, 96]);
  const up = scaleLinear().domain(span(points.map((p) => p.y))).range([96, 4]);
  return {
    dots: points.map((p) => ({
      uid: String(p.uid ?? ""),
      name: typeof p.name === "string" ? p.name : "",
      x: p.x,
      y: p.y,
      left: across(p.x),
      top: up(p.y),
    })),
    medianLeft: across(median(points.map((p) => p.x))!),
    medianTop: up(median(points.map((p) => p.y))!),
  };
}

// --- Spread ----------------------------------------------------------------

/** Rows with a percentile and a value, highest first; the best three and worst three when there are more than six. */
export function spreadRows(rows: readonly StatRow[]): StatRow[] {
  const ranked = rows
    .filter((r) => r.percentile !== null && r.value !== null)
    .sort((a, b) => (b.percentile as number) - (a.percentile as number));
  return ranked.length > 6 ? [...ranked.slice(0, 3), ...ranked.slice(-3)] : ranked;
}

/**
 * A spread track: every peer value as a dot across (with its stagger down) and
 * the player's mark, in per cent. When every value is equal all sit in the middle.
 */
export function spreadTrack(spread: readonly number[], value: number): { dots: { left: number; top: number }[]; mark: number } {
  const values = spread.filter(num);
  const lo = Math.min(value, ...values);
  const hi = Math.max(value, ...values);
  const at = (v: number) => (hi === lo ? 50 : 3 + (94 * (v - lo)) / (hi - lo));
  return {
    dots: values.map((v, i) => ({ left: at(v), top: 20 + ((i * 37) % 60) })),
    mark: at(value),
  };
}

// --- Words -----------------------------------------------------------------

export function pronouns(gender: unknown): { him: string; his: string; he: string; hers: string } {
  return gender === "Female" ? { him: "her", his: "her", he: "she", hers: "hers" } : { him: "him", his: "his", he: "he", hers: "his" };
}

/** A group label in the singular: the last "s" removed and "s and " read as " and ". */
export function singularGroup(label: string): string {
  return label.replace(/s and /g, " and ").replace(/s$/, "");
}
