// Status notes of a player row (beside the name) and the future-move texts.
import type { PlayerRow } from "../client/types";
import { gameDate } from "./dates";

export type StatusKind = "injured" | "future" | "offers" | "targetLoan" | "loan" | "listed" | "none";

// The row fields the notes read.
export type StatusFields = Pick<
  PlayerRow,
  | "clubUid"
  | "injuredUntil"
  | "banCount"
  | "retiringOn"
  | "retiringAnnounced"
  | "futureStatus"
  | "futureOfferCount"
  | "futureOfferClubs"
  | "futureDate"
  | "onLoan"
  | "loanParentUid"
  | "loanParentName"
  | "transferListed"
  | "loanListed"
>;

/** "Offers from 3 clubs from 1 Jul 2027: A, B +1", "Joins Northvale from 1 Jul 2027". */
export function futureMoveText(
  f: Pick<StatusFields, "futureStatus" | "futureOfferCount" | "futureOfferClubs" | "futureDate">,
  all = false,
): string {
  if (f.futureStatus !== "offer" && f.futureStatus !== "joins") return "";
  const names = (f.futureOfferClubs ?? "").split(", ").filter(Boolean);
  const clubs = all || names.length <= 2 ? names.join(", ") : `${names.slice(0, 2).join(", ")} +${names.length - 2}`;
  const when = f.futureDate ? ` from ${gameDate(f.futureDate)}` : "";
  const count = typeof f.futureOfferCount === "number" ? f.futureOfferCount : names.length;
  if (f.futureStatus === "offer") {
    return count > 1 ? `Offers from ${count} clubs${when}: ${clubs}` : `Offer from ${clubs}${when}`;
  }
  return count > 1 ? `Agreed with ${count} clubs${when}: ${clubs}` : `Joins ${clubs}${when}`;
}

export interface StatusNote {
  text: string;
  kind: StatusKind;
}

/** The notes of a row joined by " · ", and the kind that picks their colour. */
export function statusNote(row: StatusFields, targetClubUid?: string | null): StatusNote {
  const notes: string[] = [];
  if (row.injuredUntil) notes.push(`Injured until ${gameDate(row.injuredUntil)}`);
  const bans = row.banCount ?? 0;
  if (bans === 1) notes.push("Ban pending");
  else if (bans > 1) notes.push(`${bans} bans pending`);
  if (row.retiringOn) {
    notes.push(row.retiringAnnounced ? `Retiring ${gameDate(row.retiringOn)}` : "Likely to retire (not announced)");
  }
  const future = futureMoveText(row);
  if (future) notes.push(future);
  const targetLoan =
    !!row.onLoan && !!targetClubUid && row.loanParentUid === targetClubUid && row.clubUid !== targetClubUid;
  if (row.onLoan) {
    notes.push(targetLoan ? "Target's player, on loan here" : row.loanParentName ? `On loan from ${row.loanParentName}` : "On loan");
  }
  if (row.transferListed && row.loanListed) notes.push("Listed for transfer and loan");
  else if (row.transferListed) notes.push("Transfer listed");
  else if (row.loanListed) notes.push("Loan listed");

  let kind: StatusKind = "none";
  if (row.injuredUntil) kind = "injured";
  else if (row.futureStatus === "joins") kind = "future";
  else if (row.futureStatus === "offer") kind = "offers";
  else if (targetLoan) kind = "targetLoan";
  else if (row.onLoan) kind = "loan";
  else if (row.transferListed || row.loanListed) kind = "listed";
  return { text: notes.join(" · "), kind };
}
