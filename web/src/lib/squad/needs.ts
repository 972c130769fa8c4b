// The needs reply as the Needs view reads it: the grade of a slot, the order
// of the gains table, the no-money state, the cost texts and the "Better"
// search that More starts.
import type { NeedMode } from "../../client/types";
import { betterFilters, betterHandOff } from "../better";
import { display } from "../display";
import { signingGrade, type Grade } from "../grades";
import { money, wage } from "../money";
import type { PlayersHandOff, UpgradeRecord } from "../search";
import { halfStars, starText } from "../stars";
import { formations, list, num, rec, text, type FormationOption, type Rec } from "./read";

export interface NeedStarter {
  uid: string;
  name: string | null;
  age: number | null;
  ca: number | null;
  score: number | null;
}

export interface NeedSigning extends NeedStarter {
  pa: number | null;
  club: string | null;
  fee: number | null;
  releaseFee: number | null;
  wage: number | null;
  interest: string | null;
}

export interface NeedSlot {
  index: number;
  label: string;
  role: string;
  roleId: string;
  position: string;
  x: number;
  y: number;
  starter: NeedStarter | null;
  best: NeedSigning | null;
  gain: number | null;
}

export interface NeedsView {
  formations: FormationOption[];
  formation: string | null;
  transferBudget: number | null;
  wageRoom: number | null;
  slots: NeedSlot[];
}

function starter(r: Rec | null): NeedStarter | null {
  if (!r) return null;
  return { uid: text(r.uid) ?? "", name: text(r.name), age: num(r.age), ca: num(r.ca), score: num(r.score) };
}

function signing(r: Rec | null): NeedSigning | null {
  const s = starter(r);
  if (!s || !r) return null;
  return { ...s, pa: num(r.pa), club: text(r.club), fee: num(r.fee), releaseFee: num(r.releaseFee), wage: num(r.wage), interest: text(r.interest) };
}

export function readNeeds(reply: unknown): NeedsView {
  const r = rec(reply) ?? {};
  return {
    formations: formations(r.formations),
    formation: text(r.formation),
    transferBudget: num(r.transferBudget),
    wageRoom: num(r.wageRoom),
    slots: list(r.slots).map((s, index) => ({
      index,
      label: text(s.label) ?? "",
      role: text(s.role) ?? "",
      roleId: text(s.roleId) ?? "",
      position: text(s.position) ?? "",
      x: num(s.x) ?? 50,
      y: num(s.y) ?? 50,
      starter: starter(rec(s.starter)),
      best: signing(rec(s.best)),
      gain: num(s.gain),
    })),
  };
}

/** The signing grade of a slot's best signing against its starter. */
export function slotGrade(slot: NeedSlot, budget: number | null): Grade {
  const b = slot.best;
  return signingGrade({
    gain: slot.gain,
    age: b?.age ?? null,
    reachHalfStars: halfStars(b?.pa),
    starterHalfStars: halfStars(slot.starter?.ca),
    fee: b?.releaseFee ?? b?.fee ?? null,
    budget,
    interest: b?.interest ?? null,
  });
}

/** The gains table: slots with a signing, by gain (or grade while hidden), ties in pitch order. */
export function gainRows(view: NeedsView, hideAbility: boolean): NeedSlot[] {
  const rows = view.slots.filter((s) => s.best !== null);
  const key = (s: NeedSlot) => (hideAbility ? slotGrade(s, view.transferBudget).score : s.gain ?? 0);
  return rows.map((s) => ({ s, k: key(s) })).sort((a, b) => b.k - a.k || a.s.index - b.s.index).map((x) => x.s);
}

export function noMoney(mode: NeedMode, view: Pick<NeedsView, "transferBudget" | "wageRoom">): boolean {
  return mode === "affordable" && (view.transferBudget ?? 0) <= 0 && (view.wageRoom ?? 0) <= 0;
}

/** "£12.0m clause", "No fee", "Fee unknown" or "about £4.5m"; and the wage now, when known. */
export function costText(best: Pick<NeedSigning, "fee" | "releaseFee" | "wage">): { cost: string; wage: string | null } {
  let cost: string;
  if (best.releaseFee !== null) cost = `${money(best.releaseFee)} clause`;
  else if (best.fee === 0) cost = "No fee";
  else if (best.fee === null) cost = "Fee unknown";
  else cost = `about ${money(best.fee)}`;
  return { cost, wage: best.wage !== null ? `${wage(best.wage)} now` : null };
}

export function moreTooltip(slot: NeedSlot, mode: NeedMode, hideAbility: boolean): string {
  const score = slot.starter?.score;
  const bar = hideAbility ? "better than your starter" : `above ${typeof score === "number" ? Math.round(score) + 2 : 0}`;
  const join = mode === "any" ? "" : slot.best?.interest === "uncertain" ? ", who would or might join" : ", who would join";
  return `Search Players for ${slot.role} ${bar}${join}`;
}

export function moreRecord(slot: NeedSlot, club: { uid: string; name: string | null }): UpgradeRecord {
  const score = slot.starter?.score;
  return {
    clubUid: club.uid,
    clubName: club.name,
    gender: "Male",
    roleId: slot.roleId,
    roleName: slot.role,
    position: slot.position.toUpperCase(),
    minScore: typeof score === "number" ? Math.ceil(score + 3) : 0,
    starterName: slot.starter?.name ?? null,
    starterCa: slot.starter?.ca ?? null,
  };
}

/** More: a "Better" search for the slot, with the mode's interest and, when affordable, the budget as fee ceiling. */
export function moreSearch(
  slot: NeedSlot,
  mode: NeedMode,
  club: { uid: string; name: string | null },
  transferBudget: number | null,
): PlayersHandOff {
  const record = moreRecord(slot, club);
  const filters = betterFilters(record, display.defaultGender);
  if (mode !== "any") filters.interest = { mode: "transfer", level: slot.best?.interest === "uncertain" ? "possible" : "likely" };
  if (mode === "affordable") filters.feeMax = Math.max(0, transferBudget ?? 0);
  return betterHandOff(record, filters);
}

/** The spot's tooltip of a starter's score: "score 71", or its stars while hidden. */
export function scoreWords(score: number | null, hideAbility: boolean): string {
  if (hideAbility) return starText(halfStars(typeof score === "number" ? score * 2 : null));
  return `score ${typeof score === "number" ? Math.round(score) : "–"}`;
}
