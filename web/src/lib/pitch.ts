// The card's pitch of position familiarity: where each position sits (attack
// to the right), the level of a rating, and the spoken and written summaries.
import { PITCH_POSITIONS, type PitchPosition } from "./positions";

/** How far back from the attacking edge each position sits, in per cent. */
export const CARD_DEPTHS: Readonly<Record<string, number>> = Object.freeze({
  STC: 13,
  AML: 29, AMC: 29, AMR: 29,
  ML: 45, MC: 45, MR: 45,
  WBL: 60, DM: 60, WBR: 60,
  DL: 75, DC: 75, DR: 75,
  GK: 93,
});

export type Familiarity = "natural" | "accomplished" | "competent" | "unconvincing" | "awkward" | "ineffective" | "missing";

export function familiarityLevel(rating: number | null | undefined): Familiarity {
  if (typeof rating !== "number" || !Number.isFinite(rating)) return "missing";
  if (rating >= 18) return "natural";
  if (rating >= 15) return "accomplished";
  if (rating >= 10) return "competent";
  if (rating >= 5) return "unconvincing";
  if (rating >= 2) return "awkward";
  return "ineffective";
}

export interface PitchSpot extends PitchPosition {
  /** Per cent from the left (defence) to the right (attack), and from the top. */
  x: number;
  y: number;
  rating: number | null;
  level: Familiarity;
  glow: { width: number; opacity: number } | null;
}

/** The ratings of a detail's positions map, read by upper-case code. */
export function readRatings(raw: unknown): Map<string, number> {
  const out = new Map<string, number>();
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) {
    if (typeof v === "number" && Number.isFinite(v)) out.set(k.toUpperCase(), v);
  }
  return out;
}

export function pitchSpots(ratings: Map<string, number>): PitchSpot[] {
  return PITCH_POSITIONS.map((p) => {
    const rating = ratings.get(p.code) ?? null;
    return {
      ...p,
      x: 100 - (CARD_DEPTHS[p.code] ?? 50),
      y: p.across,
      rating,
      level: familiarityLevel(rating),
      glow: rating !== null && rating >= 10 ? { width: 11 + 1.4 * rating, opacity: 0.35 + (0.65 * rating) / 20 } : null,
    };
  });
}

/** "a", "a and b", "a, b and c". */
export function spokenList(items: readonly string[]): string {
  if (items.length <= 1) return items.join("");
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

const byRating = (spots: PitchSpot[], level: Familiarity) =>
  spots.filter((s) => s.level === level).sort((a, b) => b.rating! - a.rating!);

export function pitchName(spots: PitchSpot[]): string {
  if (!spots.some((s) => s.rating !== null)) return "Position familiarity unknown";
  const strong = [...byRating(spots, "natural"), ...byRating(spots, "accomplished")];
  const base = "Position familiarity, attacking to the right";
  return strong.length ? `${base}: strongest at ${spokenList(strong.map((s) => s.name.toLowerCase()))}` : base;
}

const AREAS: readonly [string, readonly string[]][] = [
  ["goal", ["GK"]],
  ["defence", ["DL", "DC", "DR", "WBL", "WBR"]],
  ["midfield", ["DM", "ML", "MC", "MR"]],
  ["attack", ["AML", "AMC", "AMR", "STC"]],
];

export interface PitchSummary {
  natural: string;
  accomplished: string;
  /** The muted line: competent, unconvincing and unfamiliar areas. */
  rest: string;
}

/** The lines under the pitch; null when no rating is known. */
export function pitchSummary(spots: PitchSpot[]): PitchSummary | null {
  if (!spots.some((s) => s.rating !== null)) return null;
  const list = (level: Familiarity) => byRating(spots, level).map((s) => `${s.code} ${s.rating}`).join(", ");
  const natural = list("natural");
  const accomplished = list("accomplished");
  const parts: string[] = [];
  const competent = list("competent");
  const unconvincing = list("unconvincing");
  if (competent) parts.push(`Competent at ${competent}. `);
  if (unconvincing) parts.push(`Unconvincing at ${unconvincing}. `);
  const rated = new Map(spots.map((s) => [s.code, s.rating]));
  const unfamiliar = AREAS.filter(([, codes]) => codes.every((c) => { const r = rated.get(c); return r !== null && r !== undefined && r < 5; }));
  if (unfamiliar.length) parts.push(`Unfamiliar in ${spokenList(unfamiliar.map(([a]) => a))}.`);
  return {
    natural: natural ? `Natural ${natural}` : "",
    accomplished: accomplished ? `Accomplished ${accomplished}` : "",
    rest: parts.join("").trim(),
  };
}

/** The multiplier a position familiarity puts on a role's attribute fit. */
export function familiarityFactor(f: number): number {
  return f >= 18 ? 1 : f >= 15 ? 0.95 : f >= 12 ? 0.85 : f >= 9 ? 0.7 : f >= 5 ? 0.5 : 0.3;
}
