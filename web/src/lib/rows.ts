// Cell rules of the players list that compute: the foot, the value-for-money
// word, percentile bands, the CA change and the status of an approachable
// contract; and the paging rules of the virtual grid.
import { gameDate } from "./dates";

export const FOOT_WORDS = ["Very Weak", "Weak", "Reasonable", "Fairly Strong", "Strong", "Very Strong"] as const;
const FOOT_STEPS = [1, 5, 9, 12, 15, 18];

/** How many of 1, 5, 9, 12, 15 and 18 a foot rating reaches (0: no level). */
export function footLevel(rating: number): number {
  return FOOT_STEPS.filter((s) => rating >= s).length;
}

export interface FootInfo {
  foot: "Both" | "Left" | "Right";
  /** Bars of the weaker foot, 0..6. */
  level: number;
  tooltip: string;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const footWord = (r: number) => FOOT_WORDS[footLevel(r) - 1] ?? "unknown";

export function footInfo(left: unknown, right: unknown): FootInfo | null {
  if (!num(left) || !num(right)) return null;
  const weaker = Math.min(left, right);
  const foot = weaker >= 15 ? "Both" : left > right ? "Left" : "Right";
  return { foot, level: footLevel(weaker), tooltip: `Left foot ${footWord(left)}, right foot ${footWord(right)}` };
}

export function vfmWord(score: unknown): "Bargain" | "Fair" | "Overpaid" | null {
  if (!num(score)) return null;
  return score >= 0.7 ? "Bargain" : score <= -0.7 ? "Overpaid" : "Fair";
}

export function percentileBand(p: number): 1 | 2 | 3 | 4 | 5 {
  return p >= 90 ? 5 : p >= 70 ? 4 : p >= 30 ? 3 : p >= 10 ? 2 : 1;
}

export function signed(n: number): string {
  return n > 0 ? `+${n}` : String(n);
}

/** The status of a row from a "Can approach to sign" search, or null without a contract type. */
export function approachStatus(contractType: unknown, contractEnd: unknown): string | null {
  if (typeof contractType !== "string" || !contractType) return null;
  if (contractType === "youth") return "Youth contract: compensation likely";
  if (contractType === "amateur") return "Amateur: free";
  if (contractType === "non_contract") return "Non-contract: free";
  return `Pre-contract: deal ends ${gameDate(typeof contractEnd === "string" ? contractEnd : null)}`;
}

// ---- paging of the virtual grid ----

export const PAGE_SIZE = 200;
export const ROW_HEIGHT = 34;
export const OVERSCAN = 20;

/** The rendered rows: those in view and OVERSCAN on each side; null when there are none. */
export function renderedRange(scrollTop: number, viewHeight: number, total: number): { first: number; last: number } | null {
  if (!(total > 0)) return null;
  const top = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT));
  const bottom = Math.max(top, Math.ceil((scrollTop + Math.max(0, viewHeight)) / ROW_HEIGHT) - 1);
  return { first: Math.max(0, top - OVERSCAN), last: Math.min(total - 1, bottom + OVERSCAN) };
}

/** Pages from first ÷ 200 to last ÷ 200 that are neither loaded nor in flight. */
export function pagesToFetch(first: number, last: number, loaded: (p: number) => boolean, inFlight: (p: number) => boolean): number[] {
  const out: number[] = [];
  for (let p = Math.floor(first / PAGE_SIZE); p <= Math.floor(last / PAGE_SIZE); p++) {
    if (!loaded(p) && !inFlight(p)) out.push(p);
  }
  return out;
}
