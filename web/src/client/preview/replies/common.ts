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
import { PLAYER_ROLES, type PlayerRole } from "../roles";
import { playerRoleWeights } from "../search";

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

/** How many of each kind of player a senior squad holds: thirty in all. */
const SQUAD_SHAPE: readonly [readonly string[], number][] = [
  [["gk"], 3],
  [["dc"], 5],
  [["dl", "dr", "wbl", "wbr"], 5],
  [["dm"], 3],
  [["mc"], 4],
  [["ml", "mr", "aml", "amr"], 5],
  [["amc"], 2],
  [["stc"], 3],
];

/**
 * The club's senior squad for the screens that list one: the best first-team
 * players of each kind, in the numbers a manager keeps, best first. The
 * preview's clubs hold hundreds of players each; this is the squad he picks
 * from. Without the injured when asked.
 */
export function firstTeam(world: PreviewWorld, clubUid: string, leaveOutInjured = false): PreviewPlayer[] {
  const pool = clubPlayers(world, clubUid).filter((p) => p.team === "First" && !(leaveOutInjured && p.injuryUntil !== null));
  return SQUAD_SHAPE.flatMap(([codes, count]) => pool.filter((p) => codes.includes(p.mainPosition)).slice(0, count)).sort(
    (a, b) => b.ca - a.ca || a.index - b.index,
  );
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
export function familiarity(p: PreviewPlayer, role: PlayerRole): number {
  return Math.max(1, ...role.positions.map((code) => p.positionRatings[code as PositionCode] ?? 1));
}

/** The role's weighted attribute score, 0 to 100, with the user's weights where set. */
export function roleFit(world: PreviewWorld, attributes: Readonly<Record<string, number>>, role: PlayerRole): number {
  const weights = playerRoleWeights(world.user, role.id) ?? [];
  let sum = 0;
  let total = 0;
  for (const [key, weight] of weights) {
    sum += (attributes[key] ?? 0) * weight;
    total += weight;
  }
  return total > 0 ? (5 * sum) / total : 0;
}

/** The role score: the fit, less a share for an unfamiliar position. */
export function roleScore(world: PreviewWorld, p: PreviewPlayer, role: PlayerRole, attributes = p.attributes): number {
  const fam = familiarity(p, role);
  return round1(roleFit(world, attributes, role) * (0.55 + 0.45 * ((fam - 1) / 19)));
}

/** The player's attributes at his potential: each grows with the gap between CA and PA. */
export function attributesAtPotential(p: PreviewPlayer): Record<string, number> {
  const lift = Math.max(0, (p.pa - p.ca) / 12);
  return Object.fromEntries(Object.entries(p.attributes).map(([k, v]) => [k, Math.min(20, Math.round(v + lift))]));
}

/** The roles a player can be scored in, both phases: those of his positions rated 10 or more. */
export function playableRoles(p: PreviewPlayer): PlayerRole[] {
  return PLAYER_ROLES.filter((r) => familiarity(p, r) >= 10);
}
