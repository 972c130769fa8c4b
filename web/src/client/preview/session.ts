// The preview's own answers: the snapshot and its career, the host switches,
// the UI settings, currencies, the saves folder, the player search, the
// user's lists, notes, saved searches and role weights. State lives in page
// memory for one page load. Imports and updates, which send events over
// time, are driven by the client around this (see ../preview.ts).
import type {
  Currency,
  FmCurrency,
  Overview,
  PlayerQuery,
  SavesFolder,
  SnapshotInfo,
  UiSettings,
  UpdateCheck,
} from "../types";
import { DEFAULT_UI_SETTINGS, SAME_AS_FM } from "../settings";
import { PLAYER_ROLES, playerRole, shippedWeights } from "./roles";
import { matchingPlayers, MAX_SAVED_RESULTS, searchPlayers, STAT_KEYS } from "./search";
import * as userData from "./userData";
import { PreviewError, roleWeightKey } from "./userData";
import {
  createWorld,
  MANAGER_CLUB_UID,
  MANAGER_NAME,
  PERSONALITY_KEYS,
  PLAYER_ATTRIBUTE_KEYS,
  PREVIEW_CAREER_ID,
  PREVIEW_GAME_DATE,
  PREVIEW_SNAPSHOT_ID,
  STAFF_ATTRIBUTE_KEYS,
  STAFF_ROLES,
  type PreviewWorld,
} from "./world";

export const PREVIEW_VERSION = "0.1.0";
export const PREVIEW_SOURCE = "Synthetic sample.fm";
export const PREVIEW_WARNING = "Preview mode: synthetic players, not read from a save.";
export const PREVIEW_BUILD = "27.0.0+2493426";
const CLUB_NAME = "Westford Town";

export const PREVIEW_CURRENCIES: readonly Currency[] = [
  { id: "DZD", name: "Algerian Dinar", short: "Dinar", symbol: "", rate: 179.755 },
  { id: "EUR", name: "European Euro", short: "Euro", symbol: "€", rate: 1.164101 },
  { id: "GBP", name: "United Kingdom Pound", short: "Pound", symbol: "£", rate: 1 },
  { id: "USD", name: "United States Dollar", short: "Dollar", symbol: "$", rate: 1.347619 },
];
export const PREVIEW_FM_CURRENCY: FmCurrency = { value: "EUR", name: "European Euro" };

export const UPDATE_CHECK: UpdateCheck = {
  current: "1.3.0",
  latest: "1.3.1",
  newer: true,
  url: "https://quorvane.example/download",
  notes: "Reads saves from FM 27.0.2, and loads a little faster.",
  canInstall: true,
};
export const UPDATE_TOTAL_BYTES = 29_000_000;
export const UPDATE_STEPS = 10;
export const UPDATE_STEP_MS = 250;
export const INSTALL_FAILURE = { code: "UPDATE_INSTALL", message: "The preview can't install updates" } as const;

/** The game's own games folder, shown from the home folder on. */
export const GAMES_FOLDER = "~/.local/share/Sports Interactive/Football Manager 27/games";
const SAVES = [
  { name: PREVIEW_SOURCE, modified: Date.parse("2027-01-09T18:40:00Z") / 1000, bytes: 73_400_320, cloud: false },
  { name: "Second season.fm", modified: Date.parse("2026-12-28T21:05:00Z") / 1000, bytes: 81_264_640, cloud: false },
  { name: "Cup run.fm", modified: Date.parse("2026-11-02T16:30:00Z") / 1000, bytes: 64_880_640, cloud: true },
] as const;
const SNAPSHOT_BYTES = 48_234_496;

const NO_SNAPSHOT = () => new PreviewError("NO_SNAPSHOT", "Load a saved game to begin");

/** UTC time stamp as the catalog writes it. */
export function timeStamp(d: Date): string {
  return d.toISOString().replace(/\.\d{3}Z$/, "Z");
}

export interface PreviewState {
  world: PreviewWorld;
  settings: UiSettings;
  autoReload: boolean;
  openLastSave: boolean;
  /** False after close_save, until a snapshot is selected or an import ends. */
  active: boolean;
  careerName: string;
  careerConfirmed: boolean;
  importedAt: string;
  savesFolderCustom: boolean;
  /** The running import's job id, or null. */
  importing: string | null;
  /** Imports started so far; each job after the first gets its own id. */
  imports: number;
}

export function createState(now: Date, world: PreviewWorld = createWorld()): PreviewState {
  return {
    world,
    settings: structuredClone({ ...DEFAULT_UI_SETTINGS }),
    autoReload: true,
    openLastSave: false,
    active: true,
    careerName: `${MANAGER_NAME} · ${CLUB_NAME}`,
    careerConfirmed: false,
    importedAt: timeStamp(now),
    savesFolderCustom: false,
    importing: null,
    imports: 0,
  };
}

function snapshotInfo(state: PreviewState): SnapshotInfo {
  return {
    id: PREVIEW_SNAPSHOT_ID,
    sourceName: PREVIEW_SOURCE,
    sourceSha256: "",
    gameDate: PREVIEW_GAME_DATE,
    build: PREVIEW_BUILD,
    knownBuild: false,
    manager: { club_uid: MANAGER_CLUB_UID, club_name: CLUB_NAME, manager_name: MANAGER_NAME },
    players: state.world.players.length,
    clubs: state.world.clubs.length,
    warnings: [PREVIEW_WARNING],
    importedAt: state.importedAt,
    schemaVersion: 34,
    stale: false,
    careerId: PREVIEW_CAREER_ID,
  };
}

export function overview(state: PreviewState): Overview {
  const info = snapshotInfo(state);
  return {
    active: state.active ? info : null,
    career: state.active
      ? { id: PREVIEW_CAREER_ID, name: state.careerName, managerName: MANAGER_NAME, clubName: CLUB_NAME, confirmed: state.careerConfirmed }
      : null,
    snapshots: [info],
    importing: state.importing !== null,
    autoReload: state.autoReload,
    openLastSave: state.openLastSave,
    following: state.active ? PREVIEW_SOURCE : null,
  };
}

export function savesFolder(state: PreviewState): SavesFolder {
  return {
    path: GAMES_FOLDER,
    custom: state.savesFolderCustom,
    exists: true,
    saves: SAVES.map((s) => ({ name: s.name, modified: s.modified, bytes: s.bytes, loaded: s.name === PREVIEW_SOURCE, cloud: s.cloud })),
  };
}

/** The source of a folder save, or MISSING as the host answers for a name it does not hold. */
export function folderSave(name: unknown, cloud: unknown): string {
  const save = SAVES.find((s) => s.name === name && s.cloud === (cloud === true));
  if (!save) throw new PreviewError("MISSING", "That save is no longer in the folder");
  return save.name;
}

// ---- UI settings ----

const SORT_FIELDS = ["ca", "pa", "outlook", "value", "age", "wage", "contractEnd", "name"];
const VERSION_TEXT = /^$|^\d+(\.\d+)*$/;

function invalid(message: string): PreviewError {
  return new PreviewError("INVALID_SETTING", message);
}

const ATTRIBUTE_COLUMN_KEYS: ReadonlySet<string> = new Set([...PLAYER_ATTRIBUTE_KEYS, ...PERSONALITY_KEYS]);
const whole = (v: unknown, lo: number, hi: number) => typeof v === "number" && Number.isInteger(v) && v >= lo && v <= hi;

/** Checks the whole record as the host does and keeps a copy of its 20 keys. */
export function validSettings(input: unknown): UiSettings {
  if (typeof input !== "object" || input === null) throw invalid("Appearance must be system, light or dark");
  const s = input as Record<string, unknown>;
  if (!["system", "light", "dark"].includes(s.theme as string)) throw invalid("Appearance must be system, light or dark");
  if (!["gem", "lens"].includes(s.appIcon as string)) throw invalid("App icon must be gem or lens");
  if (!whole(s.wonderkidMaxAge, 14, 30) || !whole(s.wonderkidMinPa, 1, 200)) throw invalid("Wonderkid age must be 14 to 30 and PA 1 to 200");
  if (!whole(s.snapshotsKept, 1, 10)) throw invalid("Snapshots kept must be 1 to 10");
  if (!["Male", "Female"].includes(s.defaultGender as string) || !["week", "month", "year"].includes(s.wagePeriod as string)) {
    throw invalid("Default football must be Male or Female and wages week, month or year");
  }
  if (!SORT_FIELDS.includes(s.defaultSortField as string) || !["asc", "desc"].includes(s.defaultSortDirection as string)) {
    throw invalid("Unknown default sort");
  }
  if (s.currency !== SAME_AS_FM && !PREVIEW_CURRENCIES.some((c) => c.name === s.currency)) throw invalid("Unknown currency");
  if (typeof s.whatsNewSeen !== "string" || !VERSION_TEXT.test(s.whatsNewSeen)) throw invalid("Unknown version");
  const badEntry = (list: unknown, ok: (x: string) => boolean) =>
    Array.isArray(list) ? list.find((x) => typeof x !== "string" || !ok(x)) : "";
  const hidden = badEntry(s.hiddenColumns, (k) => k !== "name");
  if (hidden !== undefined) throw invalid(`Column ${String(hidden)} cannot be hidden`);
  const attribute = badEntry(s.attributeColumns, (k) => ATTRIBUTE_COLUMN_KEYS.has(k));
  if (attribute !== undefined) throw invalid(`Unknown attribute column ${String(attribute)}`);
  const stat = badEntry(s.statColumns, (k) => (STAT_KEYS as readonly string[]).includes(k));
  if (stat !== undefined) throw invalid(`Unknown stat column ${String(stat)}`);
  const flag = (k: string) => s[k] === true;
  return {
    theme: s.theme as UiSettings["theme"],
    wonderkidMaxAge: s.wonderkidMaxAge as number,
    wonderkidMinPa: s.wonderkidMinPa as number,
    appIcon: s.appIcon as UiSettings["appIcon"],
    snapshotsKept: s.snapshotsKept as number,
    defaultGender: s.defaultGender as UiSettings["defaultGender"],
    wagePeriod: s.wagePeriod as UiSettings["wagePeriod"],
    defaultSortField: s.defaultSortField as string,
    defaultSortDirection: s.defaultSortDirection as UiSettings["defaultSortDirection"],
    recruitForMyClub: flag("recruitForMyClub"),
    checkForUpdates: flag("checkForUpdates"),
    showWelcome: flag("showWelcome"),
    whatsNewSeen: s.whatsNewSeen,
    hiddenColumns: [...(s.hiddenColumns as string[])],
    attributeColumns: [...(s.attributeColumns as string[])],
    statColumns: [...(s.statColumns as string[])],
    currency: s.currency as string,
    hideAbility: flag("hideAbility"),
    hideHidden: flag("hideHidden"),
    scoutingChosen: flag("scoutingChosen"),
  };
}

// ---- role weights ----

const STAFF_WEIGHT_KEYS: readonly string[] = [...STAFF_ATTRIBUTE_KEYS, "data_analysis"];

/** The host's checks of a weight list: known attributes, whole weights 0 to 5, no repeats, one that counts. */
export function validWeights(kind: "player" | "staff", weights: unknown): [string, number][] {
  const known = kind === "player" ? PLAYER_ATTRIBUTE_KEYS : STAFF_WEIGHT_KEYS;
  if (!Array.isArray(weights)) throw invalid("A role needs at least one attribute that counts");
  const seen = new Set<string>();
  const kept: [string, number][] = [];
  for (const pair of weights) {
    const [key, weight] = Array.isArray(pair) ? pair : [];
    if (typeof key !== "string" || !known.includes(key)) throw invalid(`Unknown attribute ${String(key)}`);
    if (!whole(weight, 0, 5)) throw invalid("Weights must be whole numbers from 0 to 5");
    if (seen.has(key)) throw invalid(`${key} is listed twice`);
    seen.add(key);
    if ((weight as number) > 0) kept.push([key, weight as number]);
  }
  if (kept.length === 0) throw invalid("A role needs at least one attribute that counts");
  return kept.sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
}

function roleCatalogue(world: PreviewWorld) {
  return PLAYER_ROLES.map((role) => {
    const custom = world.user.roleWeights.get(roleWeightKey("player", role.id));
    return {
      id: role.id,
      role: role.role,
      phase: role.phase,
      group: role.group,
      positions: [...role.positions],
      key: [...role.key],
      preferable: [...role.preferable],
      weights: custom ?? shippedWeights(role),
      custom: custom !== undefined,
    };
  });
}

function setRoleWeights(world: PreviewWorld, args: Record<string, unknown>): null {
  const kind = args.kind;
  if (kind !== "player" && kind !== "staff") throw invalid(`Unknown role ${String(args.roleId)}`);
  const roleId = String(args.roleId ?? "");
  const exists = kind === "player" ? playerRole(roleId) !== undefined : STAFF_ROLES.some((r) => r.key === roleId);
  if (!exists) throw invalid(`Unknown role ${roleId}`);
  const key = roleWeightKey(kind, roleId);
  if (args.weights === null || args.weights === undefined) world.user.roleWeights.delete(key);
  else world.user.roleWeights.set(key, validWeights(kind, args.weights));
  return null;
}

// ---- lists ----

function listSummaries(world: PreviewWorld) {
  return world.user.lists.map((l) => ({ id: l.id, name: l.name, count: l.players.size, kind: l.kind, staffCount: l.staff.size }));
}

function playerUserData(world: PreviewWorld, uid: string) {
  const note = world.user.notes.get(uid);
  return {
    lists: world.user.lists.map((l) => {
      const member = l.players.get(uid);
      return { id: l.id, name: l.name, member: member !== undefined, priority: member?.priority ?? null, kind: l.kind };
    }),
    note: note?.note ?? null,
    noteUpdated: note?.updated ?? null,
  };
}

function playerName(world: PreviewWorld, uid: string): string {
  return world.playerByUid.get(uid)?.name ?? uid;
}

function saveResultsAsList(world: PreviewWorld, args: Record<string, unknown>) {
  const query = args.query as PlayerQuery | undefined;
  const name = typeof args.name === "string" && args.name.trim() ? args.name : null;
  const listId = typeof args.listId === "string" && args.listId ? args.listId : null;
  if (!name && !listId) throw new PreviewError("INVALID_INPUT", "Give a new list name or choose a list");
  const found = matchingPlayers(world, query?.filters ?? {});
  if (found.length > MAX_SAVED_RESULTS) {
    throw new PreviewError(
      "TOO_MANY",
      `That search matches ${found.length} players. Narrow it to ${MAX_SAVED_RESULTS} or fewer to save it as a list.`,
    );
  }
  const id = listId ?? userData.createList(world.user, name);
  const list = userData.findList(world.user, id);
  let added = 0;
  for (const p of found) {
    if (list.players.has(p.uid)) continue;
    list.players.set(p.uid, { uid: p.uid, name: p.name, priority: null });
    added += 1;
  }
  return { listId: id, added, count: list.players.size };
}

// ---- the answers ----

/** Commands that read the open snapshot: the host refuses them with NO_SNAPSHOT when none is open. */
export const SNAPSHOT_COMMANDS: ReadonlySet<string> = new Set([
  "query_players", "currencies", "get_player", "player_roles", "squad_benchmarks", "player_outlook", "staff_interest",
  "player_stats", "stats_scatter", "similar_stats", "season_totals", "vfm_points", "search_clubs", "nations",
  "squad_teams", "similar_players", "club_profile", "explain_interest", "squad_analysis", "squad_needs",
  "squad_contracts", "try_in_xi", "list_clubs", "club_detail", "staff_jobs", "query_staff", "get_staff",
  "staff_benchmark", "changes_since_last_load", "export_fm_shortlist", "shortlist_missing", "save_results_as_list",
  "export_csv", "set_staff_member", "rename_career", "confirm_career", "list_shortlists", "create_shortlist",
  "rename_shortlist", "delete_shortlist", "set_shortlist_member", "player_user_data", "set_player_note",
  "list_saved_searches", "save_search", "delete_saved_search", "toggle_favourite", "staff_lists",
]);

const NOT_ANSWERED = Symbol("not answered");
export type Answer = unknown | typeof NOT_ANSWERED;
export { NOT_ANSWERED };

/**
 * The reply to one of the preview's own commands; NOT_ANSWERED for the
 * commands that the client drives (imports, updates) or hands on.
 * Throws PreviewError for the host's refusals.
 */
export function answer(state: PreviewState, command: string, args: Record<string, unknown>, now: Date): Answer {
  const { world } = state;
  const user = world.user;
  if (!state.active && SNAPSHOT_COMMANDS.has(command)) throw NO_SNAPSHOT();
  const uid = String(args.uid ?? "");
  switch (command) {
    case "overview":
      return overview(state);
    case "select_snapshot":
      if (args.id !== PREVIEW_SNAPSHOT_ID) throw new PreviewError("NOT_FOUND", "Unknown snapshot");
      state.active = true;
      return null;
    case "close_save":
      state.active = false;
      return null;
    case "confirm_career":
      state.careerConfirmed = true;
      return null;
    case "rename_career": {
      const name = typeof args.name === "string" ? args.name.trim() : "";
      if ([...name].length < 1 || [...name].length > 120) throw new PreviewError("INVALID_INPUT", "A career name needs 1 to 120 characters");
      state.careerName = name;
      state.careerConfirmed = true;
      return null;
    }
    case "snapshot_storage":
      return { count: 1, bytes: SNAPSHOT_BYTES };
    case "saves_folder":
      return savesFolder(state);
    case "choose_saves_folder":
      // No folder chooser outside the desktop app: the same as cancelling it.
      return null;
    case "reset_saves_folder":
      state.savesFolderCustom = false;
      return savesFolder(state);
    case "ui_settings":
      return structuredClone(state.settings);
    case "set_ui_settings":
      state.settings = validSettings(args.settings);
      return null;
    case "set_auto_reload":
      state.autoReload = args.enabled === true;
      return null;
    case "set_open_last_save":
      state.openLastSave = args.enabled === true;
      return null;
    case "currencies":
      return PREVIEW_CURRENCIES.map((c) => ({ ...c }));
    case "fm_currency":
      return { ...PREVIEW_FM_CURRENCY };
    case "query_players":
      return { snapshotId: PREVIEW_SNAPSHOT_ID, generation: args.generation, page: searchPlayers(world, args.query as PlayerQuery) };
    case "check_for_update":
      return { ...UPDATE_CHECK };
    case "open_update":
      return null;
    case "list_shortlists":
      return listSummaries(world);
    case "create_shortlist":
      return userData.createList(user, args.name);
    case "rename_shortlist":
      userData.renameList(user, args.id, args.name);
      return null;
    case "delete_shortlist":
      userData.deleteList(user, args.id);
      return null;
    case "set_shortlist_member": {
      const priority = typeof args.priority === "number" ? args.priority : null;
      return userData.setListMember(user, args.listId, uid, playerName(world, uid), args.member === true, priority);
    }
    case "toggle_favourite":
      return userData.toggleFavourite(user, uid, playerName(world, uid));
    case "player_user_data":
      return playerUserData(world, uid);
    case "set_player_note":
      userData.setNote(user, uid, args.note, now);
      return null;
    case "shortlist_missing": {
      const list = userData.findList(user, args.listId);
      return [...list.players.values()].filter((m) => !world.playerByUid.has(m.uid)).map((m) => ({ uid: m.uid, name: m.name }));
    }
    case "save_results_as_list":
      return saveResultsAsList(world, args);
    case "list_saved_searches":
      return userData.savedSearchesByName(user).map((s) => ({ id: s.id, name: s.name, query: structuredClone(s.query) }));
    case "save_search":
      return userData.saveSearch(user, args.name, args.query);
    case "delete_saved_search":
      userData.deleteSavedSearch(user, args.id);
      return null;
    case "set_role_weights":
      return setRoleWeights(world, args);
    case "reset_role_weights":
      user.roleWeights.clear();
      return null;
    case "role_catalogue":
      return roleCatalogue(world);
    default:
      return NOT_ANSWERED;
  }
}
