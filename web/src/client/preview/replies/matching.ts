// The players a search's filters match, for the whole-search replies (the
// value for money chart). A plain reading of the common filters.
import type { PreviewPlayer, PreviewWorld } from "../world";

export function matchingPlayers(world: PreviewWorld, query: unknown): PreviewPlayer[] {
  const f = ((query as { filters?: unknown } | null)?.filters ?? {}) as Record<string, unknown>;
  const num = (k: string) => (typeof f[k] === "number" ? (f[k] as number) : null);
  const words = typeof f.text === "string" ? f.text.trim().toLowerCase() : "";
  const positions = Array.isArray(f.positions) ? f.positions.map((p) => String(p).toLowerCase()) : [];
  const minRating = num("positionMinRating") ?? 15;
  const nations = Array.isArray(f.nations) && f.nations.length ? new Set(f.nations.map(String)) : null;
  return world.players.filter(
    (p) =>
      f.gender !== "Female" &&
      (!words || p.name.toLowerCase().includes(words)) &&
      (num("ageMin") === null || p.age >= num("ageMin")!) &&
      (num("ageMax") === null || p.age <= num("ageMax")!) &&
      (num("caMin") === null || p.ca >= num("caMin")!) &&
      (num("caMax") === null || p.ca <= num("caMax")!) &&
      (f.freeAgentsOnly !== true || p.clubUid === null) &&
      (!nations || nations.has(p.nation)) &&
      (positions.length === 0 || positions.some((code) => ((p.positionRatings as Record<string, number>)[code] ?? 0) >= minRating)),
  );
}
