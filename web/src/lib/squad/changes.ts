// What changed since the last load: the reply as the banner and the Changes
// view read it, which items are worth showing, and the line each one gets.
import { gameDate } from "../dates";
import { money } from "../money";
import { halfStars, paText, starSymbols } from "../stars";
import { list, num, rec, text } from "./read";

export type ChangeKind = "ability" | "ready" | "youth" | "contract" | "renewed" | "injury" | "listed" | "moved" | "joined" | "left";

export interface ChangeItem {
  uid: string;
  name: string | null;
  kind: string;
  scope: "squad" | "shortlist";
  position: string | null;
  age: number | null;
  caBefore: number | null;
  caAfter: number | null;
  valueBefore: number | null;
  valueAfter: number | null;
  level: number | null;
  pa: number | null;
  contractEnd: string | null;
  injury: string | null;
  until: string | null;
  clubBefore: string | null;
  clubAfter: string | null;
}

export interface ChangesView {
  previousDate: string | null;
  currentDate: string | null;
  items: ChangeItem[];
}

export function readChanges(reply: unknown): ChangesView {
  const r = rec(reply) ?? {};
  return {
    previousDate: text(r.previousDate),
    currentDate: text(r.currentDate),
    items: list(r.items).map((i) => ({
      uid: text(i.uid) ?? "",
      name: text(i.name),
      kind: text(i.kind) ?? "",
      scope: i.scope === "shortlist" ? "shortlist" : "squad",
      position: text(i.position),
      age: num(i.age),
      caBefore: num(i.caBefore),
      caAfter: num(i.caAfter),
      valueBefore: num(i.valueBefore),
      valueAfter: num(i.valueAfter),
      level: num(i.level),
      pa: num(i.pa),
      contractEnd: text(i.contractEnd),
      injury: text(i.injury),
      until: text(i.until),
      clubBefore: text(i.clubBefore),
      clubAfter: text(i.clubAfter),
    })),
  };
}

export const TOPICS: readonly { id: string; label: string; kinds: readonly string[] }[] = [
  { id: "ability", label: "Ability", kinds: ["ability", "ready"] },
  { id: "youth", label: "Youth intake", kinds: ["youth"] },
  { id: "contracts", label: "Contracts", kinds: ["contract", "renewed"] },
  { id: "injuries", label: "Injuries", kinds: ["injury"] },
  { id: "moves", label: "Moves and listings", kinds: ["listed", "moved", "joined", "left"] },
];

const valueMoved = (i: ChangeItem) =>
  i.scope === "shortlist" && i.valueBefore !== null && i.valueAfter !== null && i.valueBefore !== i.valueAfter;
const caDiff = (i: ChangeItem) => (i.caAfter ?? 0) - (i.caBefore ?? 0);
const starDiff = (i: ChangeItem) => halfStars(i.caAfter ?? 0)! - halfStars(i.caBefore ?? 0)!;

/** Every item but small ability changes: under 3 CA (or within one half-star while hidden), unless a list player's value moved. */
export function worthShowing(items: readonly ChangeItem[], hideAbility: boolean): ChangeItem[] {
  return items.filter((i) => {
    if (i.kind !== "ability") return true;
    if (valueMoved(i)) return true;
    return hideAbility ? starDiff(i) !== 0 : Math.abs(caDiff(i)) >= 3;
  });
}

export type Tone = "up" | "down" | "warn" | "muted";

export interface ChangeLine {
  tag: string;
  tone: Tone;
  text: string;
}

const MINUS = "\u2212";
const q = (v: string | number | null) => (v === null || v === "" ? "?" : String(v));
const date = (d: string | null) => (d ? gameDate(d) : "?");

export function changeLine(i: ChangeItem, hideAbility: boolean): ChangeLine {
  const prefix = i.scope === "shortlist" ? `shortlist${i.clubAfter ? ` · ${i.clubAfter}` : ""}` : i.position ?? "";
  const value = valueMoved(i) ? `, value ${money(i.valueBefore)} → ${money(i.valueAfter)}` : "";
  const who = `${q(i.age)}, ${i.position ?? ""}`;
  switch (i.kind) {
    case "ability": {
      if (hideAbility) {
        const h = starDiff(i);
        const stars = h !== 0 ? ` · ${starSymbols(halfStars(i.caBefore ?? 0))} → ${starSymbols(halfStars(i.caAfter ?? 0))}` : "";
        return { tag: h === 0 ? "Value" : h > 0 ? "Up" : "Down", tone: h < 0 ? "down" : "up", text: `${prefix}${stars}${value}` };
      }
      const d = caDiff(i);
      return {
        tag: d === 0 ? "Value" : `${d > 0 ? "+" : MINUS}${Math.abs(d)}`,
        tone: d < 0 ? "down" : "up",
        text: `${prefix} · CA ${q(i.caBefore)} → ${q(i.caAfter)}${value}`,
      };
    }
    case "ready":
      return {
        tag: "Ready",
        tone: "up",
        text: hideAbility
          ? `${who} · ${starSymbols(halfStars(i.caAfter))}: now squad level`
          : `${who} · CA ${q(i.caAfter)}: now squad level (${q(i.level)})`,
      };
    case "youth":
      return {
        tag: "New",
        tone: "up",
        text: hideAbility ? `${who} · potential ${starSymbols(halfStars(i.pa))}` : `${who} · PA ${i.pa === null ? "?" : paText(i.pa)}`,
      };
    case "contract":
      return { tag: "Contract", tone: "warn", text: `in his last six months (to ${date(i.contractEnd)}): other clubs can talk to him` };
    case "renewed":
      return { tag: "Renewed", tone: "up", text: `new deal to ${date(i.contractEnd)}` };
    case "injury":
      return { tag: "Injury", tone: "down", text: `${i.injury || "injured"}, out until about ${date(i.until)}` };
    case "listed":
      return { tag: "Listed", tone: "muted", text: `${prefix} · now on the transfer list` };
    case "moved":
      return { tag: "Moved", tone: "muted", text: `shortlist · ${i.clubBefore ?? "free agent"} → ${i.clubAfter ?? "free agent"}` };
    case "joined":
      return { tag: "Joined", tone: "up", text: `from ${i.clubBefore ?? "no club"}` };
    case "left":
      return { tag: "Left", tone: "muted", text: i.clubAfter ? `now at ${i.clubAfter}` : "released: now a free agent" };
    default:
      return { tag: "Change", tone: "muted", text: prefix };
  }
}

/** "3 in your squad, 2 on your shortlists". */
export function bannerSummary(items: readonly ChangeItem[]): string {
  const squad = items.filter((i) => i.scope === "squad").length;
  const rest = items.length - squad;
  return [squad ? `${squad} in your squad` : "", rest ? `${rest} on your shortlists` : ""].filter(Boolean).join(", ");
}

/** The number the banner and the Changes tab show; none without a previous date. */
export function changesCount(view: ChangesView | null, hideAbility: boolean): number {
  if (!view || !view.previousDate) return 0;
  return worthShowing(view.items, hideAbility).length;
}
