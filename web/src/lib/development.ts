// The card's development rules: the outlook's figures and track, the recorded
// gain over the career's history, the rows kept while ability is hidden, and
// the chart's geometry.
import type { HistoryPoint } from "../client/types";
import { halfStars } from "./stars";

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const DAY_MS = 86_400_000;

/** A game date (year-month-day) in milliseconds since the epoch, UTC; null when unreadable. */
export function dateMs(text: string | null | undefined): number | null {
  const m = typeof text === "string" ? /^(\d{1,4})-(\d{1,2})-(\d{1,2})/.exec(text) : null;
  if (!m) return null;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isFinite(ms) ? ms : null;
}

/** The share of the gap to PA the peak closes, in per cent; null when there is no gap. */
export function gapShare(ca: number, pa: number, peakMid: number): number | null {
  if (!num(ca) || !num(pa) || !num(peakMid) || pa === ca) return null;
  return Math.round(((peakMid - ca) / (pa - ca)) * 100);
}

export interface Recorded {
  gain: number;
  since: string;
  /** Rounded gain a year; null unless the gain is positive. */
  perYear: number | null;
}

/** The recorded gain between the first and last points with a CA at least 60 days apart. */
export function recordedGain(history: readonly HistoryPoint[]): Recorded | null {
  const withCa = history.filter((p) => num(p.ca) && dateMs(p.gameDate) !== null);
  if (withCa.length < 2) return null;
  const first = withCa[0]!;
  const last = withCa[withCa.length - 1]!;
  const days = (dateMs(last.gameDate)! - dateMs(first.gameDate)!) / DAY_MS;
  if (days < 60) return null;
  const gain = last.ca! - first.ca!;
  return { gain, since: first.gameDate, perYear: gain > 0 ? Math.round((gain / days) * 365) : null };
}

/** The outlook track: where a value sits, from max(1, CA − 6) to PA, as a share 0..1. */
export function trackScale(ca: number, pa: number): (v: number) => number {
  const left = Math.max(1, ca - 6);
  const span = Math.max(1, pa - left);
  return (v) => (v - left) / span;
}

/**
 * The points shown while ability is hidden: the first, and each whose stars,
 * club or value differ from the point just before it.
 */
export function starChanges(history: readonly HistoryPoint[]): HistoryPoint[] {
  return history.filter((p, i) => {
    if (i === 0) return true;
    const prev = history[i - 1]!;
    return (
      halfStars(p.ca) !== halfStars(prev.ca) ||
      halfStars(p.pa) !== halfStars(prev.pa) ||
      (p.clubName ?? null) !== (prev.clubName ?? null) ||
      (p.value ?? null) !== (prev.value ?? null)
    );
  });
}

export interface ChartPoint {
  x: number;
  y: number;
  point: HistoryPoint;
}

export interface Chart {
  ca: ChartPoint[];
  pa: ChartPoint[];
}

/** The development chart on a 300 × 90 view box. */
export function developmentChart(history: readonly HistoryPoint[]): Chart {
  const dated = history.filter((p) => dateMs(p.gameDate) !== null);
  const values = dated.flatMap((p) => [p.ca, p.pa]).filter(num);
  const low = (values.length ? Math.min(...values) : 0) - 5;
  const high = (values.length ? Math.max(...values) : 0) + 5;
  const t0 = dated.length ? dateMs(dated[0]!.gameDate)! : 0;
  const t1 = dated.length ? dateMs(dated[dated.length - 1]!.gameDate)! : 0;
  const x = (p: HistoryPoint) => 6 + ((dateMs(p.gameDate)! - t0) / Math.max(1, t1 - t0)) * 288;
  const y = (v: number) => 84 - ((v - low) / Math.max(1, high - low)) * 78;
  const line = (key: "ca" | "pa") =>
    dated.filter((p) => num(p[key])).map((p) => ({ x: x(p), y: y(p[key]!), point: p }));
  return { ca: line("ca"), pa: line("pa") };
}
