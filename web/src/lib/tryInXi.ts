// Try in XI: the host's reply read safely, and what the dialog says about it:
// the verdict, the other slots, the hint, the button labels and the "Better"
// search that "Find more" starts. A missing or mistyped field reads as no
// value; a `placed` index that is not a slot of the XI reads as not placed.
import type { Gender } from "../client/types";
import { betterFilters, betterHandOff } from "./better";
import { signingGrade, type Grade } from "./grades";
import type { PlayersHandOff, UpgradeRecord } from "./search";
import { formations, list, num, rec, text, type FormationOption, type Rec } from "./squad/read";
import { halfStars, roleHalfStars, starText } from "./stars";

export interface TryStarter {
  uid: string;
  name: string | null;
  ca: number | null;
  score: number | null;
}

export interface TrySpot {
  x: number;
  y: number;
  label: string;
  role: string;
  starter: TryStarter | null;
}

export interface TrySlot {
  label: string;
  role: string;
  roleId: string;
  position: string;
  /** His role score minus the starter's; null when his attributes are incomplete. */
  gain: number | null;
  starter: TryStarter | null;
}

export interface TryReply {
  clubName: string | null;
  formations: FormationOption[];
  formation: string | null;
  xi: TrySpot[];
  placed: number | null;
  slots: TrySlot[];
  ownPlayer: boolean;
  replaced: TryStarter | null;
  xiScoreBefore: number | null;
  xiScoreAfter: number | null;
}

/** The tried player: who he is and, while CA and PA are hidden, what his grade needs. */
export interface TriedPlayer {
  uid: string;
  name: string;
  gender: Gender;
}

export interface GradeFacts {
  age: number | null;
  /** Reachable potential, else potential. */
  potential: number | null;
}

function starter(r: Rec | null): TryStarter | null {
  if (!r) return null;
  return { uid: text(r.uid) ?? "", name: text(r.name), ca: num(r.ca), score: num(r.score) };
}

export function readTryInXi(reply: unknown): TryReply {
  const r = rec(reply) ?? {};
  const xi = list(r.xi).map((s) => ({
    x: num(s.x) ?? 50,
    y: num(s.y) ?? 50,
    label: text(s.label) ?? "",
    role: text(s.role) ?? "",
    starter: starter(rec(s.starter)),
  }));
  const placed = num(r.placed);
  return {
    clubName: text(r.clubName),
    formations: formations(r.formations),
    formation: text(r.formation),
    xi,
    placed: placed !== null && Number.isInteger(placed) && placed >= 0 && placed < xi.length ? placed : null,
    slots: list(r.slots).map((s) => ({
      label: text(s.label) ?? "",
      role: text(s.role) ?? "",
      roleId: text(s.roleId) ?? "",
      position: text(s.position) ?? "",
      gain: num(s.gain),
      starter: starter(rec(s.starter)),
    })),
    ownPlayer: r.ownPlayer === true,
    replaced: starter(rec(r.replaced)),
    xiScoreBefore: num(r.xiScoreBefore),
    xiScoreAfter: num(r.xiScoreAfter),
  };
}

/** The grade facts of a get_player detail: age, and reachable potential else potential. */
export function gradeFacts(detail: unknown): GradeFacts {
  const d = rec(detail) ?? {};
  return { age: num(d.age), potential: num(d.reachable_pa) ?? num(d.pa) };
}

/** One decimal, "–" for none. */
export function oneDecimal(v: number | null | undefined): string {
  return typeof v === "number" && Number.isFinite(v) ? v.toFixed(1) : "–";
}

/** "+2.5", "−1.0" (a minus sign) or "0.0"; "–" for none. */
export function signedGain(v: number | null | undefined): string {
  if (typeof v !== "number" || !Number.isFinite(v)) return "–";
  const shown = Math.abs(v).toFixed(1);
  if (Number(shown) === 0) return shown;
  return `${v > 0 ? "+" : "\u2212"}${shown}`;
}

export const placedSpot = (r: TryReply): TrySpot | null => (r.placed === null ? null : r.xi[r.placed] ?? null);
export const bestSlot = (r: TryReply): TrySlot | null => r.slots[0] ?? null;

const sameSlot = (a: { label: string; role: string }, b: { label: string; role: string }) => a.label === b.label && a.role === b.role;

/** His entry for the slot he takes, else his best slot. */
export function matchingSlot(r: TryReply): TrySlot | null {
  const p = placedSpot(r);
  return (p && r.slots.find((s) => sameSlot(s, p))) || bestSlot(r);
}

/** The slots other than the one he takes, at most four. */
export function otherSlots(r: TryReply): TrySlot[] {
  const p = placedSpot(r);
  return r.slots.filter((s) => !p || !sameSlot(s, p)).slice(0, 4);
}

/** The signing grade of a slot while CA and PA are hidden: fit only, no fee, budget or interest. */
export function slotGrade(slot: TrySlot, facts: GradeFacts | null): Grade {
  return signingGrade({
    gain: slot.gain,
    age: facts?.age ?? null,
    reachHalfStars: halfStars(facts?.potential),
    starterHalfStars: halfStars(slot.starter?.ca),
  });
}

export interface Verdict {
  head: string;
  body: string;
  muted: boolean;
  /** The grade shown beside it while CA and PA are hidden. */
  grade: Grade | null;
}

const named = (s: TryStarter | null | undefined, fallback: string) => s?.name || fallback;

/**
 * What the dialog concludes, the first that applies: his own club's player;
 * while hidden, a grade; a place in the XI; else why he wouldn't start.
 */
export function verdict(r: TryReply, hideAbility: boolean, facts: GradeFacts | null): Verdict {
  const placed = placedSpot(r);
  const best = bestSlot(r);
  if (r.ownPlayer) {
    return {
      head: `Already at ${r.clubName ?? "this club"}`,
      body: placed ? `He starts at ${placed.label} as ${placed.role}.` : "He doesn’t make the best XI.",
      muted: false,
      grade: null,
    };
  }
  if (hideAbility && best) {
    const grade = slotGrade(placed ? matchingSlot(r)! : best, facts);
    const body = placed
      ? `He'd start at ${placed.label} as ${placed.role}.${r.replaced ? ` ${named(r.replaced, "Unnamed")} drops out of the XI.` : ""}`
      : `He wouldn't start: his best place is ${best.label} as ${best.role}, behind ${named(best.starter, "the starter")}.`;
    return { head: `${grade.word} signing for ${r.clubName ?? "your club"}`, body, muted: !placed, grade };
  }
  // A player on the pitch starts, even when no slot had a starter to measure him against.
  if (placed) {
    const out = r.replaced ? named(r.replaced, "Unnamed") : null;
    const body =
      `Role score ${oneDecimal(placed.starter?.score)}` +
      (out ? ` against ${out}’s ${oneDecimal(r.replaced!.score)}` : "") +
      "." +
      (out ? ` ${out} drops out of the XI.` : "") +
      ` The XI’s average goes from ${oneDecimal(r.xiScoreBefore)} to ${oneDecimal(r.xiScoreAfter)}.`;
    return { head: `Starts at ${placed.label}, ${placed.role}`, body, muted: false, grade: null };
  }
  const body = best
    ? `His best slot is ${best.label} as ${best.role}, ` +
      (best.gain === null ? "where his attributes are incomplete" : `${signedGain(best.gain)} against ${named(best.starter, "the starter")}`) +
      "."
    : "";
  return { head: "Wouldn’t start", body, muted: true, grade: null };
}

export interface ElsewhereRow {
  label: string;
  role: string;
  /** The signed gain, "–" without one. */
  value: string;
  trend: "up" | "down" | null;
  /** While hidden and with a gain: the grade in place of the value. */
  grade: Grade | null;
  note: string;
}

/** "Elsewhere in the XI": how he compares in up to four other slots. */
export function elsewhere(r: TryReply, hideAbility: boolean, facts: GradeFacts | null): ElsewhereRow[] {
  return otherSlots(r).map((s) => {
    const g = s.gain;
    return {
      label: s.label,
      role: s.role,
      value: signedGain(g),
      trend: g === null ? null : g > 0 ? "up" : "down",
      grade: hideAbility && g !== null ? slotGrade(s, facts) : null,
      note: g === null ? "No score" : g > 0 ? `Would start over ${named(s.starter, "nobody")}` : `Behind ${named(s.starter, "the starter")}`,
    };
  });
}

export function hintText(hideAbility: boolean): string {
  return hideAbility
    ? "Grades weigh how much he'd improve each place, what he's likely to become and his age, from the true numbers. Fit only: it doesn't say whether he would join or what he costs."
    : "Role scores as on the club page’s Best XI, with your role weights; injured players left out. Fit only: it doesn’t say whether he would join or what he costs.";
}

/** A spot's tooltip: the starter with his role and score (stars while hidden), or the slot nobody fits. */
export function spotTitle(spot: TrySpot, hideAbility: boolean): string {
  const s = spot.starter;
  if (!s) return `${spot.label}: nobody fits`;
  const score = hideAbility ? starText(roleHalfStars(s.score)) : `score ${oneDecimal(s.score)}`;
  return `${s.name || "Unnamed"}: ${spot.role}, ${score}`;
}

export function compareLabel(r: TryReply): string | null {
  return r.replaced ? `Compare with ${named(r.replaced, "Unnamed")}` : null;
}

/** The primary button's label; none without a best slot. */
export function findMoreLabel(r: TryReply): string | null {
  const best = bestSlot(r);
  if (!best) return null;
  return `Find more who’d start at ${placedSpot(r)?.label ?? best.label}`;
}

/** The record of the "Better" search for a slot: above the slot's starter, rounded down, plus one. */
export function findMoreRecord(r: TryReply, slot: TrySlot, clubUid: string, gender: Gender): UpgradeRecord {
  const score = slot.starter?.score;
  return {
    clubUid,
    clubName: r.clubName,
    gender,
    roleId: slot.roleId,
    roleName: slot.role,
    position: slot.position.toUpperCase(),
    minScore: slot.starter ? Math.floor(score ?? 0) + 1 : 0,
    starterName: slot.starter?.name ?? null,
    starterCa: slot.starter?.ca ?? null,
  };
}

/** "Find more": the matching slot's "Better" search, handed to Players; none without a slot. */
export function findMoreSearch(r: TryReply, clubUid: string, player: TriedPlayer): PlayersHandOff | null {
  const slot = matchingSlot(r);
  if (!slot) return null;
  const record = findMoreRecord(r, slot, clubUid, player.gender);
  return betterHandOff(record, betterFilters(record, player.gender));
}
