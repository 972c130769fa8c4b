// The Clubs section's list rules: the query sent for a page, the heading and
// finances switch orders, the count line and the safe reading of a page's rows.
import type { ClubQuery, Gender } from "../client/types";
import { list, num, text, type Rec } from "./squad/read";

export const CLUB_PAGE_SIZE = 100;

export type ClubSort = "name" | "strength" | "players" | "age" | "wages" | "balance" | "transferBudget";

export interface ClubOrder {
  sort: ClubSort;
  ascending: boolean;
}

export const DEFAULT_CLUB_ORDER: ClubOrder = { sort: "strength", ascending: false };

/** What the list asks for, apart from the page. */
export interface ClubListChoice extends ClubOrder {
  text: string | null;
  gender: Gender;
  financesOnly: boolean;
}

export function clubQuery(c: ClubListChoice, offset: number): ClubQuery {
  const trimmed = c.text?.trim() ?? "";
  return {
    ...(trimmed ? { text: trimmed } : {}),
    gender: c.gender,
    sort: c.sort,
    ascending: c.ascending,
    financesOnly: c.financesOnly,
    offset,
    limit: CLUB_PAGE_SIZE,
  } as ClubQuery;
}

/** Equal choices ask for the same rows; a page for another choice is stale. */
export function choiceKey(c: ClubListChoice): string {
  return JSON.stringify([c.text?.trim() || null, c.gender, c.sort, c.ascending, c.financesOnly]);
}

/** The active heading reverses; another starts ascending for name and age, else descending. */
export function sortByHeading(current: ClubOrder, key: ClubSort): ClubOrder {
  if (current.sort === key) return { sort: key, ascending: !current.ascending };
  return { sort: key, ascending: key === "name" || key === "age" };
}

/** Finances on moves a strength order to balance; off moves a money order back to strength. */
export function switchFinances(current: ClubOrder, on: boolean): ClubOrder {
  if (on && current.sort === "strength") return { sort: "balance", ascending: false };
  if (!on && (current.sort === "balance" || current.sort === "transferBudget")) return { ...DEFAULT_CLUB_ORDER };
  return current;
}

const thousands = (n: number) => Math.round(n).toLocaleString("en-GB");

export function countText(total: number, financesOnly: boolean, loading: boolean): string {
  if (loading) return "Searching…";
  return `${thousands(total)}${total === 1 ? " club" : " clubs"}${financesOnly ? " with finances" : ""}`;
}

export interface ClubRow {
  uid: string;
  name: string | null;
  league: string | null;
  nation: string | null;
  strength: number | null;
  players: number | null;
  averageAge: number | null;
  wageBill: number | null;
  balance: number | null;
  transferBudget: number | null;
}

export function readClubRows(raw: unknown): ClubRow[] {
  return list(raw)
    .map((r: Rec) => ({
      uid: text(r.uid) ?? "",
      name: text(r.name),
      league: text(r.league),
      nation: text(r.nation),
      strength: num(r.strength),
      players: num(r.players),
      averageAge: num(r.averageAge),
      wageBill: num(r.wageBill),
      balance: num(r.balance),
      transferBudget: num(r.transferBudget),
    }))
    .filter((r) => r.uid !== "");
}

/** League and nation joined by ", ", missing parts left out. */
export function joinParts(...parts: (string | number | null | undefined)[]): string {
  return parts.filter((p) => p !== null && p !== undefined && p !== "").join(", ");
}
