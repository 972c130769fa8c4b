// The statistics replies: percentile cells, scatter charts, statistically
// similar players, season totals, the statistic catalogue and the value for
// money chart. Every number of a player's statistics comes from the small
// generator seeded from his uid's text, drawn in catalogue order, so one
// player's cells are the same on every screen.
import { clamp, playerOf, round2, text, type Args, type Reply } from "./common";
import { seasonLine } from "./players";
import { STATS, STAT_BY_KEY, statDisplay, statValueAt, STAT_GROUP_LABELS, STAT_POSITION_GROUPS, POSITION_STAT_GROUP, type PreviewStat } from "./tables";
import { PREVIEW_LEAGUE, type PreviewPlayer, type PreviewWorld } from "../world";
import { SmallRandom, textSeed } from "../random";
import { matchingPlayers } from "../search";
import type { PlayerFilters } from "../../types";
import { PreviewError } from "../userData";

const MINUTES_FLOOR = 900;
type Season = "this" | "last";

export interface StatCell {
  key: string;
  value: number;
  display: string;
  percentile: number;
}

export function statGroupOf(p: PreviewPlayer): string {
  return POSITION_STAT_GROUP[p.mainPosition] ?? "CM";
}

/**
 * The player's cells for every statistic in catalogue order. The draws follow
 * the players list's own cells (two per statistic: one for the figure, one
 * for the percentile), so a percentile reads the same in the list and on the
 * card; the figure is the one that percentile stands for in the statistic's
 * range. Last season's cells continue the same sequence.
 */
export function statCells(p: PreviewPlayer, season: Season = "this"): StatCell[] {
  const r = SmallRandom.forUid(p.uid);
  const draw = () =>
    STATS.map((s) => {
      r.next();
      const percentile = Math.round(r.next() * 100);
      const value = statValueAt(s, percentile);
      return { key: s.key, value, display: statDisplay(s, value), percentile };
    });
  const thisSeason = draw();
  return season === "this" ? thisSeason : draw();
}

function hasStats(p: PreviewPlayer, season: Season): boolean {
  // Players without a club have no league games; the youngest have no last season.
  return p.clubUid !== null && !(season === "last" && p.age <= 17);
}

/** The players a cell is ranked among: the same position group, in the pool. */
function peersOf(world: PreviewWorld, p: PreviewPlayer, pool: string): PreviewPlayer[] {
  const group = statGroupOf(p);
  return world.players.filter(
    (o) => o.clubUid !== null && statGroupOf(o) === group && (pool !== "squad" || o.clubUid === p.clubUid) && (pool !== "topLeagues" || o.ca >= 100),
  );
}

function poolLabel(world: PreviewWorld, p: PreviewPlayer, pool: string): string {
  if (pool === "squad") return p.clubName ?? "His squad";
  if (pool === "topLeagues") return "Top leagues";
  return PREVIEW_LEAGUE;
}

/** Peer values of one statistic for the spread chart: fixed per pool, group and key. */
function spread(s: PreviewStat, pool: string, group: string): number[] {
  const r = new SmallRandom(textSeed(`${pool}:${group}:${s.key}`));
  return Array.from({ length: 24 }, () => statValueAt(s, Math.round(1 + r.next() * 98))).sort((a, b) => a - b);
}

function totalsOf(p: PreviewPlayer, season: Season, cells: StatCell[]): Reply {
  const line = seasonLine(p)!;
  const scale = season === "this" ? 1 : 0.85 + (p.index % 4) * 0.05;
  const apps = Math.round(line.apps * scale);
  const starts = Math.min(apps, Math.round(line.starts * scale));
  const minutes = Math.round(line.minutes * scale);
  const cell = (key: string) => cells.find((c) => c.key === key);
  const per90 = (key: string) => (cell(key)?.value ?? 0) * (minutes / 90);
  const goals = Math.round(per90("goals"));
  const assists = Math.round(per90("assists"));
  // Expected goals and assists sit near the real ones, above or below by the xG and xA cells.
  const near = (actual: number, key: string) => Math.round(actual * (0.75 + (cell(key)?.percentile ?? 50) / 200) * 10) / 10;
  return {
    apps,
    starts,
    minutes,
    goals,
    assists,
    xg: near(goals, "npxg"),
    xa: near(assists, "xa"),
    yellowCards: Math.round(per90("cards") * 0.9),
    redCards: p.index % 11 === 0 ? 1 : 0,
    playerOfTheMatch: Math.round(apps * clamp((p.ca - 100) / 400, 0, 0.2)),
    cleanSheets: p.keeper || statGroupOf(p) === "CB" ? Math.round(apps * (cells.find((c) => c.key === "clean_sheets")?.value ?? 0.3)) : null,
    rating: round2(line.rating - (season === "last" ? 0.08 : 0)),
  };
}

export function playerStats(world: PreviewWorld, args: Args): Reply | null {
  const p = playerOf(world, args.uid);
  const pool = text(args.pool) || "league";
  const season: Season = args.season === "last" ? "last" : "this";
  if (!hasStats(p, season)) return null;
  const group = statGroupOf(p);
  const keys = Array.isArray(args.keys) ? args.keys.map(text).filter((k) => STAT_BY_KEY.has(k)) : [...STAT_POSITION_GROUPS[group]!.keys];
  const all = statCells(p, season);
  const cells = keys.map((k) => all.find((c) => c.key === k)!);
  const totals = totalsOf(p, season, all);
  const minutes = totals.minutes as number;
  const named = cells.map((c) => [STAT_BY_KEY.get(c.key)!.label, c.percentile] as [string, number]);
  const average = cells.length ? Math.round(cells.reduce((s, c) => s + c.percentile, 0) / cells.length) : 0;
  const best = [...named].sort((a, b) => b[1] - a[1]);
  const strengths = best.filter(([, v]) => v >= 70).slice(0, 3);
  const weaknesses = best.filter(([, v]) => v <= 30).reverse().slice(0, 3);
  const strongGroup = cells.length ? STAT_BY_KEY.get([...cells].sort((a, b) => b.percentile - a.percentile)[0]!.key)!.group : null;
  return {
    uid: p.uid,
    gender: p.gender,
    positionGroup: group,
    groupLabel: STAT_POSITION_GROUPS[group]!.label,
    apps: totals.apps,
    minutes,
    pool,
    poolLabel: poolLabel(world, p, pool),
    peers: peersOf(world, p, pool).length,
    minutesFloor: MINUTES_FLOOR,
    enoughMinutes: minutes >= MINUTES_FLOOR,
    stats: cells.map((c) => {
      const s = STAT_BY_KEY.get(c.key)!;
      return {
        key: s.key,
        label: s.label,
        group: s.group,
        groupLabel: STAT_GROUP_LABELS[s.group],
        display: c.display,
        value: c.value,
        percentile: c.percentile,
        lowerIsBetter: s.lowerIsBetter,
        spread: spread(s, pool, group),
      };
    }),
    verdict: average >= 75 ? "Among the best" : average >= 55 ? "Better than average" : average >= 40 ? "Around average" : "Below average",
    averagePercentile: average,
    summary:
      strongGroup && strengths.length
        ? `Strong at ${STAT_GROUP_LABELS[strongGroup].toLowerCase()}${weaknesses.length ? `, weaker at ${weaknesses[0]![0].toLowerCase()}` : ", and no real weak spot"}.`
        : "No statistic stands out.",
    strengths,
    weaknesses,
    season,
    hasLastSeason: hasStats(p, "last"),
    partial: minutes < MINUTES_FLOOR,
    totals,
  };
}

export function seasonTotals(world: PreviewWorld, args: Args): [string, Reply][] {
  const p = playerOf(world, args.uid);
  return (["this", "last"] as const).filter((s) => hasStats(p, s)).map((s) => [s, totalsOf(p, s, statCells(p, s))]);
}

export function statCatalogue(): Reply[] {
  return STATS.map((s) => ({ key: s.key, label: s.label, group: s.group, groupLabel: STAT_GROUP_LABELS[s.group], lowerIsBetter: s.lowerIsBetter }));
}

export function statsScatter(world: PreviewWorld, args: Args): Reply[] {
  const p = playerOf(world, args.uid);
  const x = STAT_BY_KEY.get(text(args.x));
  const y = STAT_BY_KEY.get(text(args.y));
  if (!x || !y) throw new PreviewError("INVALID_QUERY", "Unknown stat");
  const season: Season = args.season === "last" ? "last" : "this";
  const xi = STATS.indexOf(x);
  const yi = STATS.indexOf(y);
  const peers = peersOf(world, p, text(args.pool) || "league").filter((o) => hasStats(o, season));
  // The player first, then his best-rated peers: a chart of a couple of hundred points.
  const shown = [p, ...peers.filter((o) => o.uid !== p.uid).sort((a, b) => b.ca - a.ca).slice(0, 199)];
  if (!hasStats(p, season)) shown.shift();
  return shown.map((o) => {
    const cells = statCells(o, season);
    return { uid: o.uid, name: o.name, x: cells[xi]!.value, y: cells[yi]!.value };
  });
}

export function similarStats(world: PreviewWorld, args: Args): Reply[] {
  const p = playerOf(world, args.uid);
  if (!hasStats(p, "this")) return [];
  const group = statGroupOf(p);
  const keys = Array.isArray(args.keys) ? args.keys.map(text).filter((k) => STAT_BY_KEY.has(k)) : [...STAT_POSITION_GROUPS[group]!.keys];
  const profile = (args.profile ?? {}) as Args;
  const limit = typeof profile.limit === "number" ? clamp(profile.limit, 1, 50) : 10;
  const maxAge = typeof profile.maxAge === "number" ? profile.maxAge : null;
  const mine = statCells(p);
  const indexes = keys.map((k) => STATS.findIndex((s) => s.key === k));
  return peersOf(world, p, "league")
    .filter((o) => o.uid !== p.uid && (maxAge === null || o.age <= maxAge) && !(profile.excludeSameClub === true && o.clubUid === p.clubUid))
    .map((o) => {
      const cells = statCells(o);
      const gap = indexes.reduce((s, i) => s + Math.abs(cells[i]!.percentile - mine[i]!.percentile), 0) / Math.max(1, indexes.length);
      const atLeast = indexes.every((i) => cells[i]!.percentile >= mine[i]!.percentile - 5);
      return { o, matching: Math.round(clamp(100 - gap * 1.6, 0, 100)), atLeast };
    })
    .filter((m) => profile.level !== "atLeast" || m.atLeast)
    .filter((m) => profile.level !== "close" || m.matching >= 70)
    .sort((a, b) => b.matching - a.matching || b.o.ca - a.o.ca)
    .slice(0, limit)
    .map(({ o, matching }) => ({
      uid: o.uid,
      name: o.name,
      club: o.clubName,
      age: o.age,
      ca: o.ca,
      pa: o.pa,
      positions: o.positions,
      minutes: seasonLine(o)?.minutes ?? 0,
      matching,
    }));
}

/**
 * An even sample of the search's players for the value-for-money chart:
 * output from their statistics, cost by the search's basis.
 */
export function vfmPoints(world: PreviewWorld, args: Args): Reply[] {
  const query = (args.query ?? {}) as { filters?: PlayerFilters | null };
  const filters = query.filters ?? {};
  const basis = filters.valueForMoney?.basis === "value" ? "value" : "wage";
  const players = matchingPlayers(world, filters).filter((p) => p.clubUid !== null);
  const want = 300;
  const step = Math.max(1, players.length / want);
  const sample: PreviewPlayer[] = [];
  for (let i = 0; i < players.length && sample.length < want; i += step) sample.push(players[Math.floor(i)]!);
  return sample.map((p) => {
    const cells = statCells(p);
    const keys = STAT_POSITION_GROUPS[statGroupOf(p)]!.keys;
    const output = round2(keys.reduce((s, k) => s + cells.find((c) => c.key === k)!.percentile, 0) / keys.length);
    const cost = basis === "value" ? p.valueEstimate ?? 0 : p.wage ?? 0;
    // What a player of that output usually costs, against what he costs.
    const expected = basis === "value" ? 3.6 * (60 + output * 1.2) ** 3 : 3 * (60 + output * 1.2) ** 2;
    const score = round2(clamp(expected / Math.max(1, cost) / 2, 0, 1));
    return { uid: p.uid, name: p.name, output, cost, score };
  });
}
