// The career's saved searches and the one chosen in the bar's select. Kept
// outside any component, like the Players workspace, so the bar and the
// banner share it; reloaded when the bar first shows and after each save or
// delete made here.
import { useSyncExternalStore } from "react";
import type { CommandClient } from "../../client";
import type { SavedSearch } from "../../client/types";

export interface SavedState {
  list: SavedSearch[];
  /** False until the first reply (or failure). */
  loaded: boolean;
  selected: string | null;
}

let state: SavedState = { list: [], loaded: false, selected: null };
const listeners = new Set<() => void>();
let seq = 0;

function set(next: Partial<SavedState>): void {
  state = { ...state, ...next };
  if (state.selected && !state.list.some((s) => s.id === state.selected)) state = { ...state, selected: null };
  for (const l of listeners) l();
}

export function useSaved(): SavedState {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => state,
  );
}

const readable = (s: unknown): s is SavedSearch =>
  !!s && typeof s === "object" && typeof (s as SavedSearch).id === "string" && typeof (s as SavedSearch).name === "string";

/** A failure reads as no saved searches. */
export async function reloadSaved(client: CommandClient, select?: string | null): Promise<void> {
  const n = ++seq;
  let list: SavedSearch[] = [];
  try {
    const reply = await client.listSavedSearches();
    list = Array.isArray(reply) ? reply.filter(readable) : [];
  } catch {
    list = [];
  }
  if (n !== seq) return;
  set({ list, loaded: true, ...(select !== undefined ? { selected: select } : {}) });
}

export function selectSaved(id: string | null): void {
  if (id !== state.selected) set({ selected: id });
}

/** A fresh start (tests, a new career). */
export function resetSaved(): void {
  seq++;
  state = { list: [], loaded: false, selected: null };
  for (const l of listeners) l();
}
