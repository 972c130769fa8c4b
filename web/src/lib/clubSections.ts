// The rules of the club page's lower sections: cover before next season, the
// league ranks, the youth intake worked out from the squad, the health check's
// notes and the squad table's order.
import type { DepthMeasure, HealthCheck, PlanPlayer, SquadPlayer } from "./clubPage";
import { ordinal } from "./dates";
import { halfStars } from "./stars";

export type CoverState = "short" | "thin" | "ok";

export function coverState(next: number, slots: number): CoverState {
  if (next < slots) return "short";
  if (next < 2 * slots) return "thin";
  return "ok";
}

export const COVER_NOTES: Readonly<Record<CoverState, string>> = { short: "Not enough", thin: "No cover", ok: "Covered" };

export function coverTooltip(now: number, next: number, slots: number): string {
  return `${now} accomplished now, ${next} after these changes, for ${slots} ${slots === 1 ? "slot" : "slots"}`;
}

/** The first `limit` items and how many are left. */
export function capped<T>(items: readonly T[], limit: number): { shown: T[]; more: number } {
  return { shown: items.slice(0, limit), more: Math.max(0, items.length - limit) };
}

const byName = (a: { name: string | null }, b: { name: string | null }) => (a.name ?? "").localeCompare(b.name ?? "");
const starsOf = (v: number | null) => halfStars(v) ?? 0;

/** Leaving or arriving: the reply's order, or while hidden by CA's half-stars, then name. */
export function planOrder(players: readonly PlanPlayer[], hideAbility: boolean): PlanPlayer[] {
  if (!hideAbility) return [...players];
  return [...players].sort((a, b) => starsOf(b.ca) - starsOf(a.ca) || byName(a, b));
}

export type RankStyle = "top" | "bottom" | "plain";

/** The top and bottom thirds of the league, by ceil(clubs / 3). */
export function rankStyle(rank: number | null, clubs: number): RankStyle {
  if (rank === null) return "plain";
  const third = Math.ceil(clubs / 3);
  if (rank <= third) return "top";
  if (rank > clubs - third) return "bottom";
  return "plain";
}

/** Whether the measure's arrow part shows: the table has next ranks and this one moves. */
export function measureMoves(m: DepthMeasure, anyNext: boolean): boolean {
  return anyNext && (m.next !== m.value || m.nextRank !== m.rank);
}

const shown = (v: number | null) => (v === null ? "—" : String(v));

export function measureTooltip(column: string, m: DepthMeasure, clubs: number): string {
  const rank = m.rank === null ? "—" : ordinal(m.rank);
  let out = `${column}: ${shown(m.value)}, ${rank} of ${clubs}. League average ${shown(m.average)}.`;
  if (m.nextRank !== null) out += ` After changes: ${shown(m.next)}, ${ordinal(m.nextRank)}.`;
  return out;
}

/** Players the game created carry uids from 2,002,000,000. */
export const NEWGEN_FIRST_UID = 2_002_000_000;

/** Newgens aged 16 and under, best potential first. */
export function youthIntake(squad: readonly SquadPlayer[], hideAbility: boolean): SquadPlayer[] {
  const young = squad.filter((p) => {
    const uid = /^\d+$/.test(p.uid) ? Number(p.uid) : NaN;
    return uid >= NEWGEN_FIRST_UID && p.age !== null && p.age <= 16;
  });
  if (hideAbility) return young.sort((a, b) => starsOf(b.pa) - starsOf(a.pa) || starsOf(b.ca) - starsOf(a.ca) || byName(a, b));
  return young.sort((a, b) => (b.pa ?? 0) - (a.pa ?? 0) || (b.ca ?? 0) - (a.ca ?? 0));
}

const SCOUTED_NOTES: Readonly<Record<string, string>> = {
  injury_prone: "Players a scout would call injury prone.",
  inconsistent: "Players a scout would call inconsistent.",
  big_matches: "Players a scout would say can freeze in big matches.",
  personality: "Personalities FM shows once a player is scouted.",
};

export function healthNote(check: HealthCheck, sw: { hideHidden: boolean; hideAbility: boolean }): string {
  if (sw.hideHidden && SCOUTED_NOTES[check.key]) return SCOUTED_NOTES[check.key]!;
  if (sw.hideAbility && check.key === "overpaid") return "At least 1.5 times the squad's median wage, with less ability than most of the squad.";
  return check.note ?? "";
}

export function healthPlayers(check: HealthCheck, hideAbility: boolean): HealthCheck["players"] {
  return hideAbility ? [...check.players].sort(byName) : [...check.players];
}

/** The reply's order; while hidden, players at the club first, then by CA's half-stars, then name. */
export function squadOrder(squad: readonly SquadPlayer[], hideAbility: boolean): SquadPlayer[] {
  if (!hideAbility) return [...squad];
  const out = (p: SquadPlayer) => (p.loanedOutTo !== null ? 1 : 0);
  return [...squad].sort((a, b) => out(a) - out(b) || starsOf(b.ca) - starsOf(a.ca) || byName(a, b));
}

export function squadCounts(squad: readonly SquadPlayer[]): { registered: number; loanedOut: number } {
  const loanedOut = squad.filter((p) => p.loanedOutTo !== null).length;
  return { registered: squad.length - loanedOut, loanedOut };
}
