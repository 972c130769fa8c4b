// The preview career's user data, kept in page memory only: lists with their
// player and staff members, player notes, saved searches and custom role
// weights. The operations answer as the host does, with its error codes and
// messages, so screens meet the same failures as in the desktop app.
import type { PreviewPlayer, WeightPairs } from "./world";

export interface ListMember {
  uid: string;
  /** The player's name as stored with the membership. */
  name: string;
  priority: number | null;
}

export type ListKind = "favourites" | "list";

export interface PreviewList {
  id: string;
  name: string;
  kind: ListKind;
  /** Player members in the order they were added. */
  players: Map<string, ListMember>;
  /** Staff members (uid to name) in the order they were added. */
  staff: Map<string, string>;
}

export interface PlayerNote {
  note: string;
  /** UTC time stamp "YYYY-MM-DDTHH:MM:SSZ". */
  updated: string;
}

export interface PreviewSavedSearch {
  id: string;
  name: string;
  query: unknown;
}

export interface PreviewUserData {
  /** Favourites first, then the other lists by creation. */
  lists: PreviewList[];
  notes: Map<string, PlayerNote>;
  /** By creation; listed by name. */
  savedSearches: PreviewSavedSearch[];
  /** Custom role weights keyed by the kind, a colon and the role id ("staff:scout"). */
  roleWeights: Map<string, WeightPairs>;
  /** The number part of the next new id. */
  nextId: number;
}

export const FAVOURITES_ID = "preview-favourites";
export const TEST_LIST_1_ID = "preview-list-1";
export const TEST_LIST_2_ID = "preview-list-2";
/** The starting members: one favourite, two players on "Test list 1". */
export const STARTING_FAVOURITES = ["1007"] as const;
export const STARTING_TEST_LIST_1 = ["1012", "1031"] as const;
export const STARTING_NOTE_UID = "1012";
export const STARTING_NOTE: PlayerNote = {
  note: "Watched him twice: strong in the air, first touch needs work.",
  updated: "2027-05-10T18:30:00Z",
};

/** Thrown by the operations below; the client turns it into a rejected call. */
export class PreviewError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

/** The error object a rejected call carries: {code, message}, as the host sends it. */
export function errorObject(e: unknown): { code: string; message: string } {
  if (e instanceof PreviewError) return { code: e.code, message: e.message };
  return { code: "INTERNAL", message: e instanceof Error ? e.message : String(e) };
}

export function roleWeightKey(kind: string, roleId: string): string {
  return `${kind}:${roleId}`;
}

/** The starting user data; player names come from the world. */
export function createUserData(players: ReadonlyMap<string, PreviewPlayer>): PreviewUserData {
  const members = (uids: readonly string[]) =>
    new Map(uids.map((uid) => [uid, { uid, name: players.get(uid)?.name ?? uid, priority: null }]));
  return {
    lists: [
      { id: FAVOURITES_ID, name: "Favourites", kind: "favourites", players: members(STARTING_FAVOURITES), staff: new Map() },
      { id: TEST_LIST_1_ID, name: "Test list 1", kind: "list", players: members(STARTING_TEST_LIST_1), staff: new Map() },
      { id: TEST_LIST_2_ID, name: "Test list 2", kind: "list", players: new Map(), staff: new Map() },
    ],
    notes: new Map([[STARTING_NOTE_UID, { ...STARTING_NOTE }]]),
    savedSearches: [],
    roleWeights: new Map(),
    nextId: 3,
  };
}

export function favourites(user: PreviewUserData): PreviewList {
  return user.lists.find((l) => l.kind === "favourites")!;
}

export function isFavourite(user: PreviewUserData, uid: string): boolean {
  return favourites(user).players.has(uid);
}

/** On any plain list (not Favourites). */
export function isShortlisted(user: PreviewUserData, uid: string): boolean {
  return user.lists.some((l) => l.kind === "list" && l.players.has(uid));
}

export function hasNote(user: PreviewUserData, uid: string): boolean {
  return user.notes.has(uid);
}

export function findList(user: PreviewUserData, id: unknown): PreviewList {
  const list = user.lists.find((l) => l.id === id);
  if (!list) throw new PreviewError("NOT_FOUND", "That list is not in this career");
  return list;
}

const LIST_NAME_MESSAGE = "A list name needs 1 to 80 characters";

function listName(name: unknown): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  if (trimmed.length === 0 || new TextEncoder().encode(trimmed).length > 80) {
    throw new PreviewError("INVALID_INPUT", LIST_NAME_MESSAGE);
  }
  return trimmed;
}

function newId(user: PreviewUserData, prefix: string): string {
  const id = `${prefix}-${user.nextId}`;
  user.nextId += 1;
  return id;
}

export function createList(user: PreviewUserData, name: unknown): string {
  const list: PreviewList = { id: newId(user, "preview-list"), name: listName(name), kind: "list", players: new Map(), staff: new Map() };
  user.lists.push(list);
  return list.id;
}

export function renameList(user: PreviewUserData, id: unknown, name: unknown): void {
  const list = findList(user, id);
  list.name = listName(name);
}

export function deleteList(user: PreviewUserData, id: unknown): void {
  const list = findList(user, id);
  user.lists = user.lists.filter((l) => l !== list);
  // The host keeps one Favourites list per career: deleting it empties it instead.
  if (list.kind === "favourites") user.lists.unshift({ ...list, players: new Map(), staff: new Map() });
}

/** Adds, re-prioritises or removes a player; answers his priority before the change, or null. */
export function setListMember(
  user: PreviewUserData,
  listId: unknown,
  uid: string,
  name: string,
  member: boolean,
  priority: number | null,
): number | null {
  const list = findList(user, listId);
  const before = list.players.get(uid);
  const previous = before ? before.priority : null;
  if (member) list.players.set(uid, { uid, name: before?.name ?? name, priority });
  else list.players.delete(uid);
  return previous;
}

/** Answers whether the player is in Favourites after the call. */
export function toggleFavourite(user: PreviewUserData, uid: string, name: string): boolean {
  const list = favourites(user);
  if (list.players.delete(uid)) return false;
  list.players.set(uid, { uid, name, priority: null });
  return true;
}

export function setStaffMember(user: PreviewUserData, listId: unknown, uid: string, name: string, member: boolean): void {
  const list = findList(user, listId);
  if (member) list.staff.set(uid, name);
  else list.staff.delete(uid);
}

const NOTE_LIMIT = 20_000;

/** Stores the note, or deletes it when blank after trimming. */
export function setNote(user: PreviewUserData, uid: string, note: unknown, now: Date): void {
  const text = typeof note === "string" ? note : "";
  if ([...text].length > NOTE_LIMIT) throw new PreviewError("INVALID_INPUT", "Notes are limited to 20,000 characters");
  if (text.trim() === "") user.notes.delete(uid);
  else user.notes.set(uid, { note: text, updated: now.toISOString().replace(/\.\d{3}Z$/, "Z") });
}

export function saveSearch(user: PreviewUserData, name: unknown, query: unknown): string {
  const trimmed = listName(name);
  const filters = (query as { filters?: unknown } | null)?.filters;
  if (typeof filters !== "object" || filters === null || Array.isArray(filters)) {
    throw new PreviewError("INVALID_QUERY", "Those filters cannot be saved");
  }
  const id = newId(user, "preview-search");
  user.savedSearches.push({ id, name: trimmed, query: structuredClone(query) });
  return id;
}

export function deleteSavedSearch(user: PreviewUserData, id: unknown): void {
  user.savedSearches = user.savedSearches.filter((s) => s.id !== id);
}

/** Saved searches by name, as the host lists them. */
export function savedSearchesByName(user: PreviewUserData): PreviewSavedSearch[] {
  return [...user.savedSearches].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}
