// Compare players: the radar's axes and shapes over the first player's stats.

export const RADAR = { size: 400, centre: 200, ground: 140, labelRadius: 174 } as const;

/** Up to 8 stats taken evenly through the list: step max(1, n / 8), index floor(i × step). */
export function radarAxes<T>(stats: readonly T[]): T[] {
  const n = stats.length;
  const step = Math.max(1, n / 8);
  const out: T[] = [];
  for (let i = 0; i < Math.min(8, n); i++) out.push(stats[Math.floor(i * step)]!);
  return out;
}

/** The point on axis i of n at the percentile's radius (at least 3), clockwise from the top, relative to the centre. */
export function radarPoint(i: number, n: number, percentile: number | null, radius: number = RADAR.ground * Math.max(percentile ?? 0, 3) / 100): [number, number] {
  const angle = (2 * Math.PI * i) / n;
  return [radius * Math.sin(angle), -radius * Math.cos(angle)];
}

/** One player's polygon as an SVG points list. */
export function radarPolygon(percentiles: readonly (number | null)[]): string {
  const n = percentiles.length;
  return percentiles.map((p, i) => radarPoint(i, n, p).map((v) => v.toFixed(2)).join(",")).join(" ");
}

/** The last word of a name, for a column heading. */
export function lastWord(name: string): string {
  const words = name.trim().split(/\s+/);
  return words[words.length - 1] ?? name;
}
