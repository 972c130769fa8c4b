// The profile chart's geometry (scales, dot sizes and styles, the greedy
// placement of name labels) and the wage ladder's rows. Pure: the view draws
// what these return.
import { halfStarMin, halfStars } from "../stars";
import type { ProfilePlayer } from "./depth";
import { lastName } from "./names";

export const CHART = { width: 560, height: 430, left: 46, right: 546, top: 12, bottom: 390 } as const;

/** Age 16..38 across the chart; a missing age plots at 16. */
export function ageX(age: number | null): number {
  const a = Math.min(38, Math.max(16, age ?? 16));
  return CHART.left + ((a - 16) / 22) * 500;
}

/** Share 1 at the top, 0 on the bottom line. */
export function shareY(share: number): number {
  return CHART.top + (1 - Math.min(1, Math.max(0, share))) * 378;
}

/** 3 to 10 units by CA; while hidden, by the lowest CA of his half-star count. */
export function dotRadius(ca: number | null, hideAbility: boolean): number {
  let c = ca ?? 80;
  if (ca !== null && hideAbility) c = halfStarMin(halfStars(ca)!);
  return 3 + Math.max(0, (c - 80) / 120) * 7;
}

export type DotStyle = "warn" | "core" | "fringe";

export function dotStyle(age: number | null, share: number): DotStyle {
  if ((age ?? 0) >= 26 && share < 0.5) return "warn";
  return share >= 0.5 ? "core" : "fringe";
}

export interface Dot {
  uid: string;
  x: number;
  y: number;
  r: number;
}

export interface Label {
  uid: string;
  text: string;
  /** The text's anchor point and side: start to the right of the dot, end to its left. */
  x: number;
  y: number;
  anchor: "start" | "end";
}

interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

const overlaps = (a: Box, b: Box) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

/**
 * Labels by dot size, largest first: to the right if that box fits and meets
 * no accepted label and no other dot, else to the left, else none.
 */
export function placeLabels(dots: readonly (Dot & { name: string | null })[]): Label[] {
  const squares = dots.map((d) => ({ uid: d.uid, box: { x0: d.x - d.r - 1, y0: d.y - d.r - 1, x1: d.x + d.r + 1, y1: d.y + d.r + 1 } }));
  const order = dots.map((d, i) => ({ d, i })).sort((a, b) => b.d.r - a.d.r || a.i - b.i);
  const accepted: Box[] = [];
  const out: Label[] = [];
  for (const { d, i } of order) {
    const label = lastName(d.name);
    const width = Array.from(label).length * 6.2;
    const free = (b: Box) => !accepted.some((a) => overlaps(a, b)) && !squares.some((s, j) => j !== i && overlaps(s.box, b));
    const right: Box = { x0: d.x + d.r + 3, y0: d.y - 7, x1: d.x + d.r + 3 + width, y1: d.y + 5 };
    const left: Box = { x0: d.x - d.r - 3 - width, y0: d.y - 7, x1: d.x - d.r - 3, y1: d.y + 5 };
    if (right.x1 <= CHART.right && free(right)) {
      accepted.push(right);
      out.push({ uid: d.uid, text: label, x: right.x0, y: d.y + 4, anchor: "start" });
    } else if (left.x0 >= CHART.left && free(left)) {
      accepted.push(left);
      out.push({ uid: d.uid, text: label, x: left.x1, y: d.y + 4, anchor: "end" });
    }
  }
  return out;
}

export type Shade = "most" | "some" | "few";

export interface LadderRow {
  player: ProfilePlayer;
  /** Bar width in per cent of the row. */
  width: number;
  shade: Shade;
  overpaid: boolean;
}

/** The paid players in the reply's order; the top half by wage that barely plays is outlined. */
export function wageLadder(profile: readonly ProfilePlayer[]): LadderRow[] {
  const top = Math.max(1, ...profile.map((p) => p.wage ?? 0));
  const paid = profile.filter((p) => (p.wage ?? 0) > 0);
  const half = Math.ceil(paid.length / 2);
  return paid.map((p, i) => ({
    player: p,
    width: Math.max(2, ((p.wage ?? 0) / top) * 100),
    shade: p.share >= 0.6 ? "most" : p.share >= 0.25 ? "some" : "few",
    overpaid: i < half && p.share < 0.25,
  }));
}

/** Senior players who are neither club- nor nation-trained, never below 0. */
export function notHomeGrown(senior: number, clubTrained: number, nationTrained: number): number {
  return Math.max(0, senior - clubTrained - nationTrained);
}
