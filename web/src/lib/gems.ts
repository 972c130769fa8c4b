// Gems: how a role score compares with a squad, on a scale of 0 to 5 in half
// gems. Five matches the squad's best (the second best when the best is this
// player), three is the squad's level, each gem below three about 4 points.

export interface RoleBenchmark {
  best?: number | null;
  bestUid?: string | null;
  second?: number | null;
  level?: number | null;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The gems of `score` against `bench`, or null without a score or a benchmark. */
export function gems(score: number | null | undefined, bench: RoleBenchmark | null | undefined, playerUid: string): number | null {
  if (!num(score) || !bench) return null;
  const r = bench.bestUid === playerUid ? bench.second : bench.best;
  if (!num(r)) return 5;
  const i = num(bench.level) ? Math.min(bench.level, r) : r;
  let g: number;
  if (score >= r) g = 5;
  else if (score >= i) g = 3 + (2 * (score - i)) / Math.max(r - i, 2);
  else g = 3 - (i - score) / 4;
  return Math.round(Math.min(5, Math.max(0, g)) * 2) / 2;
}

/** The five shapes of a value: full, half or empty. */
export function gemShapes(value: number): ("full" | "half" | "empty")[] {
  return [0, 1, 2, 3, 4].map((k) => (value >= k + 1 ? "full" : value >= k + 0.5 ? "half" : "empty"));
}
