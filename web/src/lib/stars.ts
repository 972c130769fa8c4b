// The half-star ladder that stands in for CA and PA while the user hides them,
// as the game's scouts show ability: one to ten half-stars.

/** The lowest CA/PA of each half-star count 1..10. */
export const STAR_THRESHOLDS = [0, 55, 72, 92, 112, 125, 136, 145, 160, 171] as const;

export interface PaRange {
  low: number;
  mid: number;
  high: number;
}

/** A negative PA is one of the game's potential-range codes. */
export function paRange(pa: number): PaRange | null {
  if (!(pa < 0)) return null;
  const r = -pa <= 10 ? -pa : -pa / 10;
  const mid = Math.round(20 * r - 15);
  return { low: Math.max(1, mid - 15), mid, high: Math.min(200, mid + 15) };
}

/** Where a CA or PA sits on the ladder (a range code by its middle). */
export function ladderValue(value: number): number {
  return paRange(value)?.mid ?? value;
}

/** The half-star count (1..10) of a value, or null without one. */
export function halfStars(value: number | null | undefined): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  const v = ladderValue(value);
  let h = 1;
  for (let i = 1; i < STAR_THRESHOLDS.length; i++) if (v >= STAR_THRESHOLDS[i]!) h++;
  return h;
}

/** A role score (0..100) on the ladder: doubled first. */
export function roleHalfStars(score: number | null | undefined): number | null {
  return typeof score === "number" && Number.isFinite(score) ? halfStars(score * 2) : null;
}

export function halfStarMin(h: number): number {
  return STAR_THRESHOLDS[Math.min(10, Math.max(1, h)) - 1]!;
}

/** The highest value of a count; null at ten (no upper bound). */
export function halfStarMax(h: number): number | null {
  const c = Math.min(10, Math.max(1, h));
  return c >= 10 ? null : STAR_THRESHOLDS[c]! - 1;
}

/** ½ stars, 1 star, 1½ stars, 5 stars; Unknown without a count. */
export function starText(h: number | null | undefined): string {
  if (typeof h !== "number") return "Unknown";
  const whole = Math.floor(h / 2);
  return `${whole ? whole : ""}${h % 2 ? "½" : ""}${h === 2 ? " star" : " stars"}`;
}

/** ★★★½; — without a count. */
export function starSymbols(h: number | null | undefined): string {
  if (typeof h !== "number") return "—";
  return "★".repeat(Math.floor(h / 2)) + (h % 2 ? "½" : "");
}

/** The stars of a range of values: "2 to 3½ stars", "3 stars or more", "2 stars or less". */
export function starRangeText(min: number | null | undefined, max: number | null | undefined): string {
  const hasMin = typeof min === "number" && min > 0;
  const hasMax = typeof max === "number";
  if (hasMin && !hasMax) return `${starText(halfStars(min))} or more`;
  if (!hasMin && hasMax) return `${starText(halfStars(max))} or less`;
  if (!hasMin || !hasMax) return "";
  const lo = halfStars(min)!;
  const hi = halfStars(max)!;
  if (lo === hi) return starText(lo);
  return `${starText(lo).replace(/ stars?$/, "")} to ${starText(hi)}`;
}

/** The PA as shown: the range text "110–140" for a range code, else the number. */
export function paText(pa: number | null | undefined): string {
  if (typeof pa !== "number") return "—";
  const range = paRange(pa);
  return range ? `${range.low}–${range.high}` : String(pa);
}
