// What several areas of the preview's replies share: finding a player, club
// or member of staff (with the host's not-found errors), a club's squad, role
// scores from a player's attributes, the interest levels of the preview's
// search rule, and the small generator seeded from a uid for numbers the
// world does not hold.
import { SmallRandom } from "../random";
import { PreviewError } from "../userData";
import {
  MANAGER_CLUB_UID,
  type PositionCode,
  type PreviewClub,
  type PreviewPlayer,
  type PreviewStaff,
  type PreviewWorld,
} from "../world";
import { ROLES, type PreviewRole } from "./tables";

/** The CA the preview's interest rule measures players against. */
export const INTEREST_REFERENCE = 120;
export const GAME_YEAR = 2027;

export type Args = Record<string, unknown>;
export type Reply = Record<string, unknown>;

export const text = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
export const round1 = (v: number) => Math.round(v * 10) / 10;
export const round2 = (v: number) => Math.round(v * 100) / 100;
export const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

export function playerOf(world: PreviewWorld, uid: unknown): PreviewPlayer {
  const p = world.playerByUid.get(text(uid));
  if (!p) throw new PreviewError("NOT_FOUND", "That player is not in this snapshot");
  return p;
}

export function staffOf(world: PreviewWorld, uid: unknown): PreviewStaff {
  const s = world.staffByUid.get(text(uid));
  if (!s) throw new PreviewError("NOT_FOUND", "That staff member is not in this snapshot");
  return s;
}

/**
 * The club of that uid. A uid the preview does not have (the examples and old
 * links name the host's clubs) reads as the manager's club, so every club
 * screen has something to show.
 */
export function clubOf(world: PreviewWorld, uid: unknown): PreviewClub {
  return world.clubByUid.get(text(uid)) ?? world.clubByUid.get(MANAGER_CLUB_UID)!;
}

const squads = new WeakMap<PreviewWorld, Map<string, PreviewPlayer[]>>();

/** The club's players, best first. */
export function clubPlayers(world: PreviewWorld, clubUid: string): PreviewPlayer[] {
  let byClub = squads.get(world);
  if (!byClub) {
    byClub = new Map();
    for (const p of world.players) {
      if (p.clubUid === null) continue;
      const list = byClub.get(p.clubUid) ?? [];
      list.push(p);
      byClub.set(p.clubUid, list);
    }
    for (const list of byClub.values()) list.sort((a, b) => b.ca - a.ca || a.index - b.index);
    squads.set(world, byClub);
  }
  return byClub.get(clubUid) ?? [];
}

/** The number of players a club's screens list: its first team as a manager sees it. */
export const SQUAD_SIZE = 30;

/** The club's senior squad for the screens that list one: the best first-team players. */
export function firstTeam(world: PreviewWorld, clubUid: string): PreviewPlayer[] {
  return clubPlayers(world, clubUid)
    .filter((p) => p.team === "First")
    .slice(0, SQUAD_SIZE);
}

/** The club's youngsters with the most potential, for the youth and home-grown views. */
export function prospects(world: PreviewWorld, clubUid: string, count: number): PreviewPlayer[] {
  return clubPlayers(world, clubUid)
    .filter((p) => p.age <= 20)
    .sort((a, b) => b.pa - a.pa || a.index - b.index)
    .slice(0, count);
}

/** The preview's home-grown rule: English players, every other one trained at his club. */
export const trainedAtClub = (p: PreviewPlayer) => p.nation === "England" && p.index % 10 === 0;
export const trainedInNation = (p: PreviewPlayer) => p.nation === "England" && p.index % 10 !== 0;

/** The small generator of statistics and charts, seeded from the uid's text. */
export function uidRandom(uid: string): SmallRandom {
  return SmallRandom.forUid(uid);
}

/** The best rating among the role's positions, 1 to 20. */
export function familiarity(p: PreviewPlayer, role: PreviewRole): number {
  return Math.max(1, ...role.positions.map((code) => p.positionRatings[code as PositionCode] ?? 1));
}

/** The mean of the role's key attributes on the 0 to 100 scale, before familiarity. */
export function roleFit(attributes: Readonly<Record<string, number>>, role: PreviewRole): number {
  const values = role.key.map((k) => attributes[k] ?? 1);
  return (5 * values.reduce((s, v) => s + v, 0)) / values.length;
}

/** The role score: the fit, less a share for an unfamiliar position. */
export function roleScore(p: PreviewPlayer, role: PreviewRole, attributes = p.attributes): number {
  const fam = familiarity(p, role);
  return round1(roleFit(attributes, role) * (0.55 + 0.45 * ((fam - 1) / 19)));
}

/** The player's attributes at his potential: each grows with the gap between CA and PA. */
export function attributesAtPotential(p: PreviewPlayer): Record<string, number> {
  const lift = Math.max(0, (p.pa - p.ca) / 12);
  return Object.fromEntries(Object.entries(p.attributes).map(([k, v]) => [k, Math.min(20, Math.round(v + lift))]));
}

/** The roles a player can be scored in: those of his positions rated 10 or more. */
export function playableRoles(p: PreviewPlayer): PreviewRole[] {
  return ROLES.filter((r) => familiarity(p, r) >= 10);
}

/** The preview's interest rule: CA against a reference of 120, loans of young players 12 harder. */
export function interestLevel(p: PreviewPlayer, loan: boolean): "likely" | "uncertain" | "unlikely" {
  const gap = p.ca - 120 - (loan && p.age <= 23 ? 12 : 0);
  return gap <= 5 ? "likely" : gap > 25 ? "unlikely" : "uncertain";
}

/** An ISO date `months` months after the game date's month start. */
export function monthsAfter(iso: string, months: number): string {
  const [y, m, d] = iso.split("-").map(Number) as [number, number, number];
  const total = y * 12 + (m - 1) + months;
  return `${Math.floor(total / 12)}-${String((total % 12) + 1).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}

/** A position code as the game writes it in a player's positions ("AM (L)"). */
export function positionText(code: string): string {
  const names: Record<string, string> = {
    gk: "GK", dc: "D (C)", dl: "D (L)", dr: "D (R)", wbl: "WB (L)", wbr: "WB (R)", dm: "DM", mc: "M (C)", ml: "M (L)",
    mr: "M (R)", amc: "AM (C)", aml: "AM (L)", amr: "AM (R)", stc: "ST (C)",
  };
  return names[code] ?? code.toUpperCase();
}
