// A club's best XI in one of the preview's formations: each slot's role
// scored for the club's players, the strongest pairs filled first, with a
// backup per slot. Shared by the club page, squad needs and Try in XI.
import { attributesAtPotential, familiarity, firstTeam, roleScore, round1, text, type Reply } from "./common";
import { FORMATIONS, type SlotRow } from "./tables";
import { PLAYER_ROLES, playerRole, type PlayerRole } from "../roles";
import { PreviewError } from "../userData";
import type { PreviewPlayer, PreviewWorld } from "../world";

export interface Formation {
  id: string;
  label: string;
  slots: readonly SlotRow[];
}

export const formationList = (): Reply[] => FORMATIONS.map((f) => ({ id: f.id, label: f.label }));

/** The formation asked for; none asked means the club's own tactic. */
export function formationOf(id: unknown): Formation {
  if (id === null || id === undefined || id === "") return FORMATIONS[0]!;
  const f = FORMATIONS.find((x) => x.id === id);
  if (!f) throw new PreviewError("INVALID_QUERY", `Unknown formation ${text(id)}`);
  return f;
}

export interface Pick {
  player: PreviewPlayer;
  score: number;
  familiarity: number;
}

export interface XiPlace {
  slot: SlotRow;
  role: PlayerRole;
  starter: Pick | null;
  backup: Pick | null;
}

export interface XiOptions {
  /** Role ids replacing the formation's, slot by slot; missing or unknown ones keep the formation's. */
  roles?: readonly unknown[] | null;
  leaveOutInjured?: boolean;
  atPotential?: boolean;
}

export function pickOf(world: PreviewWorld, player: PreviewPlayer, role: PlayerRole, atPotential = false): Pick {
  return {
    player,
    score: roleScore(world, player, role, atPotential ? attributesAtPotential(player) : player.attributes),
    familiarity: familiarity(player, role),
  };
}

/** The players a club can pick from: its senior squad, when asked without the injured. */
export function selectable(world: PreviewWorld, clubUid: string, leaveOutInjured: boolean): PreviewPlayer[] {
  return firstTeam(world, clubUid, leaveOutInjured);
}

export function bestXi(world: PreviewWorld, clubUid: string, formation: Formation, opts: XiOptions = {}): XiPlace[] {
  const pool = selectable(world, clubUid, opts.leaveOutInjured === true);
  const roles = formation.slots.map((s, i) => playerRole(opts.roles?.[i]) ?? playerRole(s.roleId) ?? PLAYER_ROLES[0]!);
  const pairs: { slot: number; pick: Pick }[] = [];
  roles.forEach((role, slot) => {
    for (const p of pool) pairs.push({ slot, pick: pickOf(world, p, role, opts.atPotential === true) });
  });
  pairs.sort((a, b) => b.pick.score - a.pick.score || a.pick.player.index - b.pick.player.index);
  const starters: (Pick | null)[] = roles.map(() => null);
  const backups: (Pick | null)[] = roles.map(() => null);
  const used = new Set<string>();
  for (const { slot, pick } of pairs) {
    if (starters[slot] || used.has(pick.player.uid)) continue;
    starters[slot] = pick;
    used.add(pick.player.uid);
  }
  for (const { slot, pick } of pairs) {
    if (backups[slot] || used.has(pick.player.uid)) continue;
    backups[slot] = pick;
    used.add(pick.player.uid);
  }
  return formation.slots.map((slot, i) => ({ slot, role: roles[i]!, starter: starters[i]!, backup: backups[i]! }));
}

export const xiScore = (xi: readonly XiPlace[]): number =>
  round1(xi.reduce((s, x) => s + (x.starter?.score ?? 0), 0) / Math.max(1, xi.length));

/** A pick as the club page and Try in XI write it. */
export function pickReply(p: Pick | null): Reply | null {
  return p ? { uid: p.player.uid, name: p.player.name, score: p.score, familiarity: p.familiarity, ca: p.player.ca } : null;
}

/** The roles a slot can switch to: the in-possession roles of its position. */
export function roleOptions(slot: SlotRow): [string, string][] {
  return PLAYER_ROLES.filter((r) => r.phase === "inPossession" && r.positions.includes(slot.position)).map((r) => [r.id, r.role]);
}

/** The out-of-possession role of each position in the club's own tactic. */
const OUT_OF_POSSESSION: Readonly<Record<string, string>> = {
  gk: "Goalkeeper", dc: "Centre-Back", dl: "Full-Back", dr: "Full-Back", wbl: "Wing-Back", wbr: "Wing-Back",
  dm: "Screening Defensive Midfielder", mc: "Pressing Central Midfielder", ml: "Tracking Wide Midfielder",
  mr: "Tracking Wide Midfielder", aml: "Tracking Winger", amr: "Winger", amc: "Tracking Attacking Midfielder", stc: "Centre Forward",
};

/** A slot of the club page's XI; only a saved tactic has out-of-possession roles. */
export function xiSlotReply(x: XiPlace, formation: Formation): Reply {
  return {
    label: x.slot.label,
    position: x.slot.position,
    roleId: x.role.id,
    role: x.role.role,
    x: x.slot.x,
    y: x.slot.y,
    starter: pickReply(x.starter),
    backup: pickReply(x.backup),
    roleOptions: roleOptions(x.slot),
    outOfPossessionRole: formation.id.startsWith("tactic:") ? OUT_OF_POSSESSION[x.slot.position] ?? null : null,
  };
}
