// The Players workspace: the applied search (filters, sort, scope, context), the
// career's lists, the table's outputs and the requests to the player card and
// row menu. It lives as long as the page, outside any component, so it survives
// section switches; the top bar and the section body share it.
import { useSyncExternalStore } from "react";
import type { Gender, PlayerFilters, ShortlistSummary, Sort } from "../../client/types";
import { display } from "../../lib/display";
import {
  careerChanged,
  contextHolds,
  correctSort,
  initialSearch,
  recruitForMyClub,
  scopeAfterLists,
  settingsArrived,
  type PlayersHandOff,
  type Scope,
  type SearchContext,
  type SearchState,
  type SortDefault,
} from "../../lib/search";

export interface RowMenuRequest {
  uid: string;
  x: number;
  y: number;
  /** The row's name and favourite flag, for the menu's title and star item. */
  name?: string | null;
  favourite?: boolean | null;
}

export interface PlayersState extends SearchState {
  /** The career's lists, or null until loaded. */
  lists: ShortlistSummary[] | null;
  /** The results' total, null while unknown. */
  total: number | null;
  selected: string | null;
  /** The player the user asked to open (the card answers it). */
  open: { uid: string; counter: number; uids?: readonly string[] } | null;
  rowMenu: RowMenuRequest | null;
  /** The loaded uids in table order, for the card's previous and next. */
  loadedUids: string[];
}

interface Memory {
  defaults: { gender: Gender; sort: SortDefault };
  /** The career last seen; undefined before the first display. */
  career: string | null | undefined;
  recruitFired: string | null;
  handOff: number;
}

function fresh(): { state: PlayersState; memory: Memory } {
  return {
    state: { ...initialSearch(), lists: null, total: null, selected: null, open: null, rowMenu: null, loadedUids: [] },
    memory: {
      defaults: { gender: display.defaultGender, sort: { ...display.defaultSort } },
      career: undefined,
      recruitFired: null,
      handOff: 0,
    },
  };
}

let { state, memory } = fresh();
const listeners = new Set<() => void>();

function set(next: Partial<PlayersState>): void {
  state = { ...state, ...next };
  for (const l of listeners) l();
}

export function playersState(): PlayersState {
  return state;
}

export function usePlayers(): PlayersState {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => state,
  );
}

const defaultSort = () => display.defaultSort;

/** New applied filters: the sort is corrected and a context that no longer holds is cleared. */
export function setFilters(filters: PlayerFilters): void {
  set({ filters, sort: correctSort(state.sort, filters, defaultSort()), context: contextHolds(state.context, filters) });
}

export function updateFilters(change: (f: PlayerFilters) => PlayerFilters): void {
  setFilters(change(state.filters));
}

export function setSort(sort: Sort): void {
  set({ sort: correctSort(sort, state.filters, defaultSort()) });
}

/** A whole search at once (a saved search loaded): the scope stays. */
export function setSearch(next: { filters: PlayerFilters; sort: Sort; context: SearchContext | null }): void {
  set({ filters: next.filters, sort: correctSort(next.sort, next.filters, defaultSort()), context: next.context });
}

export function setContext(context: SearchContext | null): void {
  set({ context: contextHolds(context, state.filters) });
}

export function setScope(scope: Scope): void {
  set({ scope });
}

/** The settings rule; a no-op while the page's defaults are those last seen. */
export function applyDefaults(): void {
  const after = { gender: display.defaultGender, sort: { ...display.defaultSort } };
  const before = memory.defaults;
  if (before.gender === after.gender && before.sort.field === after.sort.field && before.sort.direction === after.sort.direction) return;
  memory.defaults = after;
  const next = settingsArrived(state, before, after);
  if (next !== state) set({ filters: next.filters, sort: next.sort, context: contextHolds(state.context, next.filters) });
}

/** The career and recruiting rules, run whenever the active snapshot or the setting changes. */
export function applySnapshot(input: { careerId: string | null; snapshotId: string | null; myClubUid: string | null; recruitForMyClub: boolean }): void {
  let filters = state.filters;
  if (memory.career !== undefined && memory.career !== input.careerId) filters = careerChanged(filters);
  memory.career = input.careerId;
  const fired = recruitForMyClub(memory.recruitFired, input, filters);
  memory.recruitFired = fired.lastFired;
  if (fired.filters !== state.filters) setFilters(fired.filters);
}

export function setLists(lists: ShortlistSummary[] | null): void {
  set({ lists, scope: scopeAfterLists(state.scope, lists) });
}

/** A search handed over from another section replaces filters, sort, scope and context. */
export function takeHandOff(counter: number, h: PlayersHandOff): void {
  if (counter <= memory.handOff) return;
  memory.handOff = counter;
  set({
    filters: h.filters,
    sort: correctSort(h.sort, h.filters, defaultSort()),
    scope: { kind: "all" },
    context: h.context ?? null,
  });
}

export function setTotal(total: number | null): void {
  if (total !== state.total) set({ total });
}

export function select(uid: string | null): void {
  if (uid !== state.selected) set({ selected: uid });
}

/**
 * Opens the card on `uid`. Previous and next step through `uids` when the
 * opener gives its own order, else through the results table's loaded rows.
 */
export function openPlayer(uid: string, uids?: readonly string[]): void {
  set({ selected: uid, open: { uid, counter: (state.open?.counter ?? 0) + 1, ...(uids ? { uids } : {}) } });
}

export function closePlayer(): void {
  if (state.open) set({ open: null });
}

/** Opens the next (+1) or previous (−1) player; nothing at either end or off the list. */
export function stepPlayer(delta: 1 | -1): void {
  const open = state.open;
  if (!open) return;
  const order = open.uids ?? state.loadedUids;
  const at = order.indexOf(open.uid);
  const next = at < 0 ? undefined : order[at + delta];
  if (next === undefined) return;
  set({ selected: next, open: { ...open, uid: next, counter: open.counter + 1 } });
}

export function openRowMenu(menu: RowMenuRequest | null): void {
  set({ rowMenu: menu, ...(menu ? { selected: menu.uid } : {}) });
}

export function setLoadedUids(uids: string[]): void {
  const same = uids.length === state.loadedUids.length && uids.every((u, i) => u === state.loadedUids[i]);
  if (!same) set({ loadedUids: uids });
}

/** Back to a fresh workspace (tests). */
export function resetPlayers(): void {
  ({ state, memory } = fresh());
  for (const l of listeners) l();
}
