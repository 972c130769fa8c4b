// The value-for-money chart's geometry: a log-cost axis cut at the 98th
// percentile, the output axis, the ticks and each dot's verdict. Chart units
// are a 560 × 300 box.
import type { VfmPoint } from "../client/types";
import { money, wage, WAGE_PERIODS } from "./money";
import { display } from "./display";
import { vfmWord } from "./rows";

export const CHART = Object.freeze({ width: 560, height: 300, left: 54, right: 548, top: 12, bottom: 260 });

export type VfmBasis = "wage" | "value";

export interface CostScale {
  lo: number;
  span: number;
}

/** Points that can be drawn: a finite output and a cost above 0 (a logarithm needs one). */
export function drawablePoints(points: unknown): VfmPoint[] {
  if (!Array.isArray(points)) return [];
  return points.filter(
    (p): p is VfmPoint =>
      !!p && typeof p === "object" && typeof p.uid === "string" &&
      typeof p.cost === "number" && Number.isFinite(p.cost) && p.cost > 0 &&
      typeof p.output === "number" && Number.isFinite(p.output),
  );
}

/** lo is the cheapest log cost, hi the one at the 98th percentile; the span is at least 0.5. */
export function costScale(costs: readonly number[]): CostScale | null {
  const logs = costs.filter((c) => c > 0 && Number.isFinite(c)).map(Math.log).sort((a, b) => a - b);
  const n = logs.length;
  if (n === 0) return null;
  const lo = logs[0]!;
  const hi = logs[Math.min(n - 1, Math.floor(0.98 * n))]!;
  return { lo, span: Math.max(0.5, hi - lo) };
}

export function costX(cost: number, s: CostScale): number {
  return CHART.left + Math.min(1, (Math.log(cost) - s.lo) / s.span) * (CHART.right - CHART.left);
}

export function outputY(output: number): number {
  return CHART.top + (1 - output / 100) * (CHART.bottom - CHART.top);
}

/** A cost as the axis writes it: a wage for the chosen period without its suffix, or money. */
export function costText(cost: number, basis: VfmBasis): string {
  if (basis === "value") return money(cost);
  return wage(cost).replace(/ \/ \S+$/, "");
}

export function costTicks(s: CostScale): number[] {
  return [s.lo, s.lo + s.span / 2, s.lo + s.span].map(Math.exp);
}

/** The cost axis's title; the wage title names the period the amounts are in. */
export function costTitle(basis: VfmBasis): string {
  if (basis === "value") return "Transfer value";
  return `Wage a ${display.wagePeriod in WAGE_PERIODS ? display.wagePeriod : "week"}`;
}

export function verdict(score: number): "Bargain" | "Fair" | "Overpaid" {
  return vfmWord(score) ?? "Fair";
}

export function dotTip(p: VfmPoint, basis: VfmBasis): string {
  return `${p.name || "Unnamed"}: output ${Math.round(p.output)}, ${costText(p.cost, basis)}, ${verdict(p.score).toLowerCase()}`;
}

/** A search this broad compares players who have little in common. */
export const VERY_BROAD = 20_000;
