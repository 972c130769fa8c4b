// What My squad keeps for the page's whole run, like the Players workspace:
// who to show in the squad list, its sort and selection, and the last request
// of the frame that it has answered.
import { useSyncExternalStore } from "react";
import type { Sort } from "../../client/types";

export interface WhoToShow {
  own: boolean;
  loanedIn: boolean;
  loanedOut: boolean;
  team: string | null;
}

export interface SquadState {
  who: WhoToShow;
  sort: Sort;
  selected: string | null;
  total: number | null;
  /** The counter of the frame's last squad request taken. */
  requestTaken: number;
}

export const TEAM_SORT: Sort = { field: "team", direction: "asc", attribute: null, paOriginal: false };

function fresh(): SquadState {
  return {
    who: { own: true, loanedIn: true, loanedOut: false, team: null },
    sort: { ...TEAM_SORT },
    selected: null,
    total: null,
    requestTaken: 0,
  };
}

let state = fresh();
const listeners = new Set<() => void>();

function set(next: Partial<SquadState>): void {
  state = { ...state, ...next };
  for (const l of listeners) l();
}

export function useSquad(): SquadState {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => state,
  );
}

export const squadState = (): SquadState => state;
export const setWho = (change: Partial<WhoToShow>) => set({ who: { ...state.who, ...change } });
export const setSquadSort = (sort: Sort) => set({ sort });
export const selectInSquad = (uid: string | null) => uid !== state.selected && set({ selected: uid });
export const setSquadTotal = (total: number | null) => total !== state.total && set({ total });

/** True once for each new request counter. */
export function takeRequest(counter: number): boolean {
  if (counter <= state.requestTaken) return false;
  state = { ...state, requestTaken: counter };
  return true;
}

/** A team no longer in the club's list is dropped from the filter. */
export function keepTeamIn(teams: readonly string[]): void {
  if (state.who.team !== null && !teams.includes(state.who.team)) setWho({ team: null });
}

export function resetSquad(): void {
  state = fresh();
  for (const l of listeners) l();
}
