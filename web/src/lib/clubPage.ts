// The club page's rules: the detail query with the role choices kept per
// formation, the safe reading of a club detail, the band's figures and the
// best XI's texts and "Better" record.
import type { Gender } from "../client/types";
import { betterFilters, betterHandOff } from "./better";
import { gameDate, MONTHS } from "./dates";
import type { PlayersHandOff, UpgradeRecord } from "./search";
import { halfStars, starText } from "./stars";
import { formations, list, num, rec, text, type FormationOption, type Rec } from "./squad/read";

/** The user's role choices for each formation id: eleven entries, a role id or null. */
export type RoleChoices = Readonly<Record<string, readonly (string | null)[]>>;

export interface DetailChoice {
  uid: string;
  picked: string | null;
  choices: RoleChoices;
  leaveOutInjured: boolean;
  atPotential: boolean;
}

/** At potential is never asked for while CA and PA are hidden. */
export function detailQuery(c: DetailChoice, hideAbility: boolean): Record<string, unknown> & { uid: string } {
  return {
    uid: c.uid,
    ...(c.picked !== null ? { formation: c.picked } : {}),
    roles: c.picked !== null ? [...(c.choices[c.picked] ?? [])] : [],
    leaveOutInjured: c.leaveOutInjured,
    atPotential: hideAbility ? false : c.atPotential,
  };
}

/** A role changed in a slot: the reply's formation becomes the picked one, with the new role at that slot. */
export function changeRole(
  choices: RoleChoices,
  formation: string,
  slotIndex: number,
  roleId: string,
  slotCount: number,
): { picked: string; choices: RoleChoices } {
  const size = Math.max(11, slotCount, slotIndex + 1);
  const now = [...(choices[formation] ?? [])];
  while (now.length < size) now.push(null);
  now[slotIndex] = roleId;
  return { picked: formation, choices: { ...choices, [formation]: now } };
}

export interface XiPick {
  uid: string;
  name: string | null;
  ca: number | null;
  score: number | null;
  familiarity: number | null;
}

export interface XiSlot {
  index: number;
  x: number;
  y: number;
  label: string;
  role: string;
  roleId: string;
  position: string;
  roleOptions: [string, string][];
  outOfPossessionRole: string | null;
  starter: XiPick | null;
  backup: XiPick | null;
}

export interface Facilities {
  training: number | null;
  youthFacilities: number | null;
  youthCoaching: number | null;
  youthRecruitment: number | null;
}

export interface PlanPlayer {
  uid: string;
  name: string | null;
  positions: string | null;
  ca: number | null;
  detail: string | null;
}

export interface CoverLine {
  position: string;
  now: number;
  next: number;
  slots: number;
}

export interface Plan {
  seasonEnd: string | null;
  cover: CoverLine[];
  leaving: PlanPlayer[];
  arriving: PlanPlayer[];
}

export interface DepthMeasure {
  value: number | null;
  average: number | null;
  rank: number | null;
  next: number | null;
  nextRank: number | null;
}

export interface DepthLine {
  position: string;
  players: DepthMeasure;
  best: DepthMeasure;
  cover: DepthMeasure;
}

export interface LeagueDepth {
  league: string | null;
  clubs: number;
  lines: DepthLine[];
}

export interface HealthCheck {
  key: string;
  title: string | null;
  note: string | null;
  players: { uid: string; name: string | null; detail: string | null }[];
}

export interface SquadPlayer {
  uid: string;
  name: string | null;
  positions: string | null;
  age: number | null;
  ca: number | null;
  pa: number | null;
  value: number | null;
  wage: number | null;
  contractEnd: string | null;
  injuredUntil: string | null;
  loanedOutTo: string | null;
  onLoanIn: boolean;
}

export interface ClubDetail {
  uid: string;
  name: string | null;
  league: string | null;
  nation: string | null;
  leaguePosition: number | null;
  reputation: number | null;
  balance: number | null;
  transferBudget: number | null;
  wageBudget: number | null;
  wagePayroll: number | null;
  corporateFacilities: string | null;
  financeMonth: string | null;
  facilities: Facilities | null;
  formations: FormationOption[];
  formation: string | null;
  xiScore: number | null;
  xi: XiSlot[];
  plan: Plan | null;
  leagueDepth: LeagueDepth | null;
  health: HealthCheck[];
  squad: SquadPlayer[];
}

const uidOf = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

function pick(v: unknown): XiPick | null {
  const r = rec(v);
  if (!r) return null;
  return { uid: uidOf(r.uid), name: text(r.name), ca: num(r.ca), score: num(r.score), familiarity: num(r.familiarity) };
}

function roleOptions(v: unknown): [string, string][] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((o): o is unknown[] => Array.isArray(o) && typeof o[0] === "string")
    .map((o) => [o[0] as string, typeof o[1] === "string" ? o[1] : (o[0] as string)]);
}

function planPlayers(v: unknown): PlanPlayer[] {
  return list(v).map((p) => ({ uid: uidOf(p.uid), name: text(p.name), positions: text(p.positions), ca: num(p.ca), detail: text(p.detail) }));
}

function measure(v: unknown): DepthMeasure {
  const m = rec(v) ?? {};
  return { value: num(m.value), average: num(m.average), rank: num(m.rank), next: num(m.next), nextRank: num(m.nextRank) };
}

function readPlan(v: unknown): Plan | null {
  const p = rec(v);
  if (!p) return null;
  return {
    seasonEnd: text(p.seasonEnd),
    cover: list(p.cover).map((c) => ({ position: text(c.position) ?? "", now: num(c.now) ?? 0, next: num(c.next) ?? 0, slots: num(c.slots) ?? 0 })),
    leaving: planPlayers(p.leaving),
    arriving: planPlayers(p.arriving),
  };
}

function readDepth(v: unknown): LeagueDepth | null {
  const d = rec(v);
  if (!d) return null;
  return {
    league: text(d.league),
    clubs: num(d.clubs) ?? 0,
    lines: list(d.lines).map((l) => ({ position: text(l.position) ?? "", players: measure(l.players), best: measure(l.best), cover: measure(l.cover) })),
  };
}

function readFacilities(v: unknown): Facilities | null {
  const f = rec(v);
  if (!f) return null;
  return { training: num(f.training), youthFacilities: num(f.youthFacilities), youthCoaching: num(f.youthCoaching), youthRecruitment: num(f.youthRecruitment) };
}

/** Every field read safely: missing, null or mistyped reads as no value. */
export function readClubDetail(raw: unknown): ClubDetail {
  const d: Rec = rec(raw) ?? {};
  return {
    uid: uidOf(d.uid),
    name: text(d.name),
    league: text(d.league),
    nation: text(d.nation),
    leaguePosition: num(d.leaguePosition),
    reputation: num(d.reputation),
    balance: num(d.balance),
    transferBudget: num(d.transferBudget),
    wageBudget: num(d.wageBudget),
    wagePayroll: num(d.wagePayroll),
    corporateFacilities: text(d.corporateFacilities),
    financeMonth: text(d.financeMonth),
    facilities: readFacilities(d.facilities),
    formations: formations(d.formations),
    formation: text(d.formation),
    xiScore: num(d.xiScore),
    xi: list(d.xi).map((s, index) => ({
      index,
      x: num(s.x) ?? 50,
      y: num(s.y) ?? 50,
      label: text(s.label) ?? "",
      role: text(s.role) ?? "",
      roleId: text(s.roleId) ?? "",
      position: text(s.position) ?? "",
      roleOptions: roleOptions(s.roleOptions),
      outOfPossessionRole: text(s.outOfPossessionRole),
      starter: pick(s.starter),
      backup: pick(s.backup),
    })),
    plan: readPlan(d.plan),
    leagueDepth: readDepth(d.leagueDepth),
    health: list(d.health).map((h) => ({
      key: text(h.key) ?? "",
      title: text(h.title),
      note: text(h.note),
      players: list(h.players).map((p) => ({ uid: uidOf(p.uid), name: text(p.name), detail: text(p.detail) })),
    })),
    squad: list(d.squad).map((p) => ({
      uid: uidOf(p.uid),
      name: text(p.name),
      positions: text(p.positions),
      age: num(p.age),
      ca: num(p.ca),
      pa: num(p.pa),
      value: num(p.value),
      wage: num(p.wage),
      contractEnd: text(p.contractEnd),
      injuredUntil: text(p.injuredUntil),
      loanedOutTo: text(p.loanedOutTo),
      onLoanIn: p.onLoanIn === true,
    })),
  };
}

/** Wage budget minus payroll, only when both are known. */
export function roomUnder(wageBudget: number | null, payroll: number | null): number | null {
  return wageBudget !== null && payroll !== null ? wageBudget - payroll : null;
}

/** "2027-04" reads Apr 2027; a whole date reads as a game date. */
export function monthText(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  if (m) {
    const i = Number(m[2]);
    if (i >= 1 && i <= 12) return `${MONTHS[i - 1]} ${m[1]}`;
  }
  return gameDate(month);
}

export function financeNote(financeMonth: string | null): string {
  return financeMonth
    ? `Balance as on the save's date; budgets from FM's monthly figures for ${monthText(financeMonth)}.`
    : "The save keeps finances only for clubs in the league nations it runs in detail.";
}

export const isSavedTactic = (formation: string | null | undefined) => typeof formation === "string" && formation.startsWith("tactic:");

/** Out-of-possession lines show when any slot of the XI has such a role. */
export const hasOutOfPossession = (xi: readonly XiSlot[]) => xi.some((s) => s.outOfPossessionRole !== null);

const rounded = (v: number | null) => (v === null ? "–" : String(Math.round(v)));
const scoreStars = (v: number | null) => starText(halfStars(v === null ? null : v * 2));

export function spotTooltip(slot: XiSlot, hideAbility: boolean): string {
  const s = slot.starter;
  if (!s) return `${slot.label}: nobody fits`;
  const score = hideAbility ? scoreStars(s.score) : `score ${rounded(s.score)}`;
  const fam = s.familiarity !== null ? `, familiarity ${Math.round(s.familiarity)}/20` : "";
  return `${s.name || "Unnamed"}: ${slot.role}, ${score}${fam}`;
}

export function similarTooltip(slot: XiSlot): string {
  return `Players who play ${slot.role} like ${slot.starter?.name || "the starter"}`;
}

export function betterTooltip(slot: XiSlot, hideAbility: boolean): string {
  if (hideAbility) return `Search players better than the starter as ${slot.role}, recruiting for this club`;
  const score = slot.starter?.score;
  return `Search players scoring above ${typeof score === "number" ? Math.round(score) : 0} as ${slot.role}, recruiting for this club`;
}

/** The upgrade record of a slot: the starter's score rounded down plus 1 (0 without a starter). */
export function betterRecord(club: { uid: string; name: string | null }, slot: XiSlot, gender: Gender): UpgradeRecord {
  const score = slot.starter?.score;
  return {
    clubUid: club.uid,
    clubName: club.name,
    gender,
    roleId: slot.roleId,
    roleName: slot.role,
    position: slot.position.toUpperCase(),
    minScore: typeof score === "number" ? Math.floor(score) + 1 : 0,
    starterName: slot.starter?.name ?? null,
    starterCa: slot.starter?.ca ?? null,
  };
}

export function betterSearch(club: { uid: string; name: string | null }, slot: XiSlot, gender: Gender): PlayersHandOff {
  const record = betterRecord(club, slot, gender);
  return betterHandOff(record, betterFilters(record, gender));
}

/** The label of the formation in use, its id when it is not in the list. */
export function formationLabel(detail: Pick<ClubDetail, "formations" | "formation">): string {
  const id = detail.formation ?? "";
  return detail.formations.find((f) => f.id === id)?.label ?? id;
}
