// Short word scales: familiarity, development outlook, interest levels, keys as words.
import type { InterestLevel } from "../client/types";

/** A snake_case key as words: first_touch reads First Touch. */
export function keyWords(key: string): string {
  return key
    .split("_")
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}

/** Position familiarity 1..20 in words; no value gives an empty text. */
export function familiarityWord(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  if (value <= 3) return "Unsuited";
  if (value <= 6) return "Reasonable";
  if (value <= 9) return "Competent";
  if (value <= 11) return "Average";
  if (value <= 14) return "Good";
  if (value <= 17) return "Very Good";
  return "Outstanding";
}

export interface OutlookInput {
  ca: number | null | undefined;
  reachablePa?: number | null;
  pa?: number | null;
  growthStopped?: boolean | null;
  peakCa?: number | null;
}

/** The development outlook of a player; an empty text without both numbers above 0. */
export function developmentWord(p: OutlookInput): string {
  const ca = p.ca ?? 0;
  const potential = p.reachablePa ?? p.pa ?? 0;
  if (!(ca > 0) || !(potential > 0)) return "";
  if (p.growthStopped) return (p.peakCa ?? 0) > ca ? "Declining" : "Unlikely to improve";
  const pct = (potential / ca) * 100;
  if (pct <= 95) return "Unlikely to improve";
  if (pct <= 103) return "Close to full potential";
  if (pct <= 107) return "Could improve slightly";
  if (pct <= 111) return "Could improve significantly";
  return "Could improve a lot";
}

export const INTEREST_LABELS: Readonly<Record<InterestLevel, string>> = Object.freeze({
  likely: "Likely",
  uncertain: "Uncertain",
  unlikely: "Unlikely",
  own: "Own player",
  notApplicable: "Other category",
  unknown: "Unknown",
  noLoan: "No loan (free agent)",
});

export function interestLabel(level: string | null | undefined): string {
  return level && Object.prototype.hasOwnProperty.call(INTEREST_LABELS, level)
    ? INTEREST_LABELS[level as InterestLevel]
    : INTEREST_LABELS.unknown;
}
