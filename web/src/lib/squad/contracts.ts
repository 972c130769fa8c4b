// The contract advice reply as the Contracts view reads it: the four sets
// behind the total cards, their name lists, the why texts and the order.
import { display } from "../display";
import { money, wage } from "../money";
import { scrubReason } from "../scouting";
import { halfStars } from "../stars";
import { lastName } from "./names";
import { list, num, rec, text } from "./read";

export type Advice = "renew" | "short" | "call" | "loan" | "go";

export const ADVICE_LABELS: Readonly<Record<Advice, string>> = {
  renew: "Renew",
  short: "Short renewal",
  call: "Your call",
  loan: "Loan out",
  go: "Let go",
};

export interface ContractPlayer {
  uid: string;
  name: string | null;
  age: number | null;
  group: string | null;
  ca: number | null;
  pa: number | null;
  reachablePa: number | null;
  growthStopped: boolean;
  contractEnd: string | null;
  wage: number | null;
  value: number | null;
  minutesShare: number;
  advice: Advice;
  reason: string;
  firstTeam: boolean;
}

export interface ContractsView {
  seasonEnd: string | null;
  soon: string | null;
  players: ContractPlayer[];
}

const adviceOf = (v: unknown): Advice => (typeof v === "string" && v in ADVICE_LABELS ? (v as Advice) : "call");

export function readContracts(reply: unknown): ContractsView {
  const r = rec(reply) ?? {};
  return {
    seasonEnd: text(r.seasonEnd),
    soon: text(r.soon),
    players: list(r.players).map((p) => ({
      uid: text(p.uid) ?? "",
      name: text(p.name),
      age: num(p.age),
      group: text(p.group),
      ca: num(p.ca),
      pa: num(p.pa),
      reachablePa: num(p.reachablePa),
      growthStopped: p.growthStopped === true,
      contractEnd: text(p.contractEnd),
      wage: num(p.wage),
      value: num(p.value),
      minutesShare: num(p.minutesShare) ?? 0,
      advice: adviceOf(p.advice),
      reason: text(p.reason) ?? "",
      firstTeam: p.firstTeam === true,
    })),
  };
}

// Dates compare as ISO text; no date is the empty text, before every date.
const endOf = (p: ContractPlayer) => p.contractEnd ?? "";
const renewing = (p: ContractPlayer) => p.advice === "renew" || p.advice === "short";

export interface ContractSets {
  letGo: ContractPlayer[];
  seasonEnd: ContractPlayer[];
  atRisk: ContractPlayer[];
  renewals: ContractPlayer[];
}

export function contractSets(view: ContractsView): ContractSets {
  const withinSoon = (p: ContractPlayer) => view.soon === null || endOf(p) <= view.soon;
  const seasonEnd = view.players.filter((p) => p.contractEnd !== null && view.seasonEnd !== null && p.contractEnd <= view.seasonEnd);
  return {
    letGo: view.players.filter((p) => p.advice === "go" && withinSoon(p)),
    seasonEnd,
    atRisk: seasonEnd.filter(renewing),
    renewals: view.players.filter((p) => renewing(p) && withinSoon(p)),
  };
}

/** "Dunn", "Dunn and Pratt", "Dunn, Pratt and Marsh", "Dunn, Pratt and 2 more". */
export function nameList(players: readonly { name: string | null }[]): string {
  const names = players.map((p) => lastName(p.name));
  if (names.length > 3) return `${names[0]}, ${names[1]} and ${names.length - 2} more`;
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export function whyText(p: ContractPlayer): string {
  let out = p.reason;
  if (p.advice === "go" && (p.wage ?? 0) > 0) out = `${p.reason} Frees ${wage(p.wage)}.`;
  else if (renewing(p) && (p.value ?? 0) > 0 && (p.age ?? 0) > 21) out = `${p.reason} Worth ${money(p.value)}.`;
  return scrubReason(out, { hideAbility: display.hideAbility, hideHidden: display.hideHidden });
}

/** The reply's order; while hidden: first team, contract end, stars, name. Then split by team. */
export function contractTables(players: readonly ContractPlayer[], hideAbility: boolean): { first: ContractPlayer[]; rest: ContractPlayer[] } {
  const ordered = hideAbility
    ? [...players].sort(
        (a, b) =>
          Number(b.firstTeam) - Number(a.firstTeam) ||
          (endOf(a) < endOf(b) ? -1 : endOf(a) > endOf(b) ? 1 : 0) ||
          (halfStars(b.ca) ?? 0) - (halfStars(a.ca) ?? 0) ||
          (a.name ?? "").localeCompare(b.name ?? ""),
      )
    : [...players];
  return { first: ordered.filter((p) => p.firstTeam), rest: ordered.filter((p) => !p.firstTeam) };
}

export const sumOf = (players: readonly ContractPlayer[], field: "wage" | "value") =>
  players.reduce((n, p) => n + (p[field] ?? 0), 0);
