// Every command method of the preview client, called with its example
// arguments from testing/ipc/, answers in the host's shape: the keys of the
// example reply in the example's order, for an object and for each item of a
// list, down through the nested records the example has. The examples' ids of
// clubs, lists and snapshots, which a fresh preview world does not have, are
// read as the preview's own (the manager's club, its starting lists, its
// snapshot, a save of its folder); player and staff uids are the examples' own. Maps keyed by data
// (attribute values, position ratings, statistic cells) only need to be
// objects. Timers are mocked, so the search's delay and the scripted import
// and update run at once.
import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it, mock } from "node:test";
import type { CommandClient } from "../../src/client/commands";
import { commandName } from "../../src/client/commands";
import { previewClient } from "../../src/client/preview";
import { FAVOURITES_ID, TEST_LIST_1_ID } from "../../src/client/preview/userData";
import { MANAGER_CLUB_UID, PREVIEW_SNAPSHOT_ID } from "../../src/client/preview/world";
import { COMMANDS, example } from "../harness/command-table";

type C = CommandClient;
// The example's argument object spread back into the method's parameters.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type A = any;
const CALLS: { [M in keyof C]?: (c: C, a: A) => Promise<unknown> } = {
  overview: (c) => c.overview(),
  chooseAndImport: (c) => c.chooseAndImport(),
  cancelImport: (c) => c.cancelImport(),
  selectSnapshot: (c, a) => c.selectSnapshot(a.id),
  queryPlayers: (c, a) => c.queryPlayers(a.query, a.generation),
  playerStats: (c, a) => c.playerStats(a.uid, a.pool, a.keys, a.season),
  statsScatter: (c, a) => c.statsScatter(a.uid, a.pool, a.x, a.y, a.season),
  similarStats: (c, a) => c.similarStats(a.uid, a.keys, a.profile),
  seasonTotals: (c, a) => c.seasonTotals(a.uid),
  statCatalogue: (c) => c.statCatalogue(),
  getPlayer: (c, a) => c.getPlayer(a.uid),
  searchClubs: (c, a) => c.searchClubs(a.text),
  nations: (c) => c.nations(),
  playerRoles: (c, a) => c.playerRoles(a.uid),
  squadBenchmarks: (c, a) => c.squadBenchmarks(a.clubUid),
  playerHistory: (c, a) => c.playerHistory(a.uid),
  playerOutlook: (c, a) => c.playerOutlook(a.uid),
  staffInterest: (c, a) => c.staffInterest(a.uid, a.clubUid),
  exportFmShortlist: (c, a) => c.exportFmShortlist(a.listId),
  currencies: (c) => c.currencies(),
  fmCurrency: (c) => c.fmCurrency(),
  squadAnalysis: (c, a) => c.squadAnalysis(a.query),
  squadNeeds: (c, a) => c.squadNeeds(a.uid, a.formation, a.mode),
  squadContracts: (c, a) => c.squadContracts(a.uid, a.formation, a.everyone),
  changesSinceLastLoad: (c, a) => c.changesSinceLastLoad(a.uid),
  tryInXi: (c, a) => c.tryInXi(a.club, a.player, a.formation),
  vfmPoints: (c, a) => c.vfmPoints(a.query),
  checkForUpdate: (c) => c.checkForUpdate(),
  downloadUpdate: (c) => c.downloadUpdate(),
  installUpdate: (c) => c.installUpdate(),
  openUpdate: (c, a) => c.openUpdate(a.url),
  reportProblem: (c, a) => c.reportProblem(a.details),
  roleCatalogue: (c) => c.roleCatalogue(),
  similarPlayers: (c, a) => c.similarPlayers(a.query),
  squadTeams: (c, a) => c.squadTeams(a.clubUid),
  listClubs: (c, a) => c.listClubs(a.query),
  clubDetail: (c, a) => c.clubDetail(a.query),
  clubProfile: (c, a) => c.clubProfile(a.uid),
  explainInterest: (c, a) => c.explainInterest(a.uid, a.targetUid),
  setAutoReload: (c, a) => c.setAutoReload(a.enabled),
  setOpenLastSave: (c, a) => c.setOpenLastSave(a.enabled),
  closeSave: (c) => c.closeSave(),
  reloadSnapshot: (c, a) => c.reloadSnapshot(a.id),
  uiSettings: (c) => c.uiSettings(),
  setUiSettings: (c, a) => c.setUiSettings(a.settings),
  setRoleWeights: (c, a) => c.setRoleWeights(a.kind, a.roleId, a.weights),
  savesFolder: (c) => c.savesFolder(),
  chooseSavesFolder: (c) => c.chooseSavesFolder(),
  resetSavesFolder: (c) => c.resetSavesFolder(),
  importFromFolder: (c, a) => c.importFromFolder(a.name, a.cloud),
  resetRoleWeights: (c) => c.resetRoleWeights(),
  snapshotStorage: (c) => c.snapshotStorage(),
  renameCareer: (c, a) => c.renameCareer(a.name),
  confirmCareer: (c) => c.confirmCareer(),
  listShortlists: (c) => c.listShortlists(),
  createShortlist: (c, a) => c.createShortlist(a.name),
  renameShortlist: (c, a) => c.renameShortlist(a.id, a.name),
  deleteShortlist: (c, a) => c.deleteShortlist(a.id),
  setShortlistMember: (c, a) => c.setShortlistMember(a.listId, a.uid, a.member, a.priority),
  playerUserData: (c, a) => c.playerUserData(a.uid),
  setPlayerNote: (c, a) => c.setPlayerNote(a.uid, a.note),
  shortlistMissing: (c, a) => c.shortlistMissing(a.listId),
  listSavedSearches: (c) => c.listSavedSearches(),
  saveSearch: (c, a) => c.saveSearch(a.name, a.query),
  deleteSavedSearch: (c, a) => c.deleteSavedSearch(a.id),
  exportCsv: (c, a) => c.exportCsv(a.query),
  saveImage: (c, a) => c.saveImage(a.name, a.png),
  copyImage: (c, a) => c.copyImage(a.png),
  toggleFavourite: (c, a) => c.toggleFavourite(a.uid),
  saveResultsAsList: (c, a) => c.saveResultsAsList(a.query, a.listId !== null ? { listId: a.listId } : { name: a.name }),
  staffRoles: (c) => c.staffRoles(),
  personalityLabels: (c) => c.personalityLabels(),
  staffJobs: (c) => c.staffJobs(),
  queryStaff: (c, a) => c.queryStaff(a.query, a.generation),
  getStaff: (c, a) => c.getStaff(a.uid),
  staffBenchmark: (c, a) => c.staffBenchmark(a.role, a.clubUid),
  staffLists: (c, a) => c.staffLists(a.uid),
  setStaffMember: (c, a) => c.setStaffMember(a.listId, a.uid, a.member),
};

const PREVIEW_IDS: Record<string, string> = {
  "1024": MANAGER_CLUB_UID,
  "l-1": TEST_LIST_1_ID,
  "fav-1": FAVOURITES_ID,
  "5f0c6d52-1b9e-4c3a-9a59-0d2f8e7a1c11": PREVIEW_SNAPSHOT_ID,
  "Career.fm": "Second season.fm",
};

function inPreview(v: unknown): unknown {
  if (typeof v === "string") return PREVIEW_IDS[v] ?? v;
  if (Array.isArray(v)) return v.map(inPreview);
  if (v && typeof v === "object") return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, inPreview(x)]));
  return v;
}

/** Objects keyed by data rather than by record field, by command and key. */
const DATA_MAPS: Record<string, readonly string[]> = {
  get_player: ["attributes", "raw_attributes", "positions"],
  player_roles: ["projected"],
  query_players: ["attributes", "stats"],
  query_staff: ["attributes"],
  get_staff: ["attributes"],
  list_saved_searches: ["filters", "sort"],
};

/**
 * Replies that are rightly null here: the preview has no folder chooser (as if
 * cancelled), and the example's player was on no list before the change.
 */
const NULL_IN_PREVIEW = new Set(["choose_saves_folder", "set_shortlist_member"]);

/** Lists a fresh preview world holds nothing for: no saved searches, no list member missing. */
const EMPTY_AT_START = new Set(["list_saved_searches", "shortlist_missing"]);

const kind = (v: unknown) => (v === null ? "null" : Array.isArray(v) ? "list" : typeof v);

/**
 * Where `actual` leaves the shape of `shape`, as "path: what" lines. A null on
 * either side of a nested value is no value and passes; an empty example list
 * allows any list.
 */
function shapeFaults(command: string, shape: unknown, actual: unknown, path: string, out: string[]): void {
  if (shape === null || actual === null) return;
  if (kind(shape) !== kind(actual)) {
    out.push(`${path}: ${kind(actual)} where the example has ${kind(shape)}`);
    return;
  }
  if (Array.isArray(shape)) {
    const items = actual as unknown[];
    if (shape.length === 0) return;
    items.forEach((item, i) => shapeFaults(command, shape[Math.min(i, shape.length - 1)], item, `${path}[${i}]`, out));
    return;
  }
  if (typeof shape !== "object") return;
  const key = path.slice(path.lastIndexOf(".") + 1).replace(/\[\d+\]$/, "");
  if (DATA_MAPS[command]?.includes(key)) return;
  const want = Object.keys(shape as object);
  const got = Object.keys(actual as object);
  if (want.join(",") !== got.join(",")) {
    out.push(`${path}: keys ${got.join(",")} where the example has ${want.join(",")}`);
    return;
  }
  for (const k of want) shapeFaults(command, (shape as Record<string, unknown>)[k], (actual as Record<string, unknown>)[k], `${path}.${k}`, out);
}

/** Runs `call` to its end, moving the mocked clock on while it waits. */
async function settle<T>(call: Promise<T>): Promise<{ value?: T; error?: unknown }> {
  let done = false;
  const outcome = call.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
  void outcome.then(() => (done = true));
  for (let step = 0; step < 400 && !done; step++) {
    mock.timers.tick(100);
    await new Promise((r) => setImmediate(r));
  }
  return outcome;
}

describe("the preview client's replies", () => {
  beforeEach(() => mock.timers.enable({ apis: ["setTimeout", "setInterval"] }));
  afterEach(() => {
    mock.timers.tick(60_000);
    mock.timers.reset();
  });

  it("has a call here for each of the 78 command methods", () => {
    const methods = Object.keys(previewClient()).filter((m) => m !== "appVersion" && !/^on[A-Z]/.test(m));
    assert.equal(methods.length, 78);
    assert.deepEqual(new Set(methods.map(commandName)), new Set(COMMANDS.map((c) => c.name)));
    assert.deepEqual(new Set(Object.keys(CALLS)), new Set(methods));
  });

  for (const command of COMMANDS) {
    const method = Object.keys(CALLS).find((m) => commandName(m) === command.name) as keyof C;
    it(`${command.name} answers with the example reply's keys`, async () => {
      const { args, reply: shape } = example(command.name);
      const client = previewClient();
      const outcome = await settle(CALLS[method]!(client, inPreview(args)));
      if (command.name === "install_update") {
        // The preview's one scripted failure.
        assert.equal((outcome.error as { code?: string })?.code, "UPDATE_INSTALL");
        return;
      }
      assert.equal(outcome.error, undefined, `${command.name} rejected: ${JSON.stringify(outcome.error)}`);
      const reply = outcome.value;
      if (NULL_IN_PREVIEW.has(command.name) && reply === null) return;
      if (shape !== null) assert.notEqual(reply, null, `${command.name} answered null where the example has ${kind(shape)}`);
      if (shape !== null && typeof shape === "object") assert.equal(kind(reply), kind(shape));
      if (Array.isArray(shape) && shape.length > 0 && !EMPTY_AT_START.has(command.name)) {
        assert.ok((reply as unknown[]).length > 0, `${command.name} answered an empty list`);
      }
      else if (shape !== null) assert.equal(typeof reply, typeof shape);
      const faults: string[] = [];
      shapeFaults(command.name, shape, reply, command.name, faults);
      assert.deepEqual(faults, []);
    });
  }

  it("answers the version 0.1.0", async () => {
    assert.equal(await previewClient().appVersion(), "0.1.0");
  });

  it("gives working unsubscribe functions for its three events", async () => {
    const client = previewClient();
    const imports: unknown[] = [];
    const progress: unknown[] = [];
    const exports: unknown[] = [];
    const stops = await Promise.all([
      client.onImport((e) => imports.push(e)),
      client.onUpdateProgress((e) => progress.push(e)),
      client.onExportProgress((e) => exports.push(e)),
    ]);
    for (const stop of stops) assert.equal(typeof stop, "function");
    // Subscribed, the scripted import and download reach the handlers.
    await settle(client.chooseAndImport());
    mock.timers.tick(20_000);
    await settle(client.downloadUpdate());
    mock.timers.tick(5_000);
    assert.ok(imports.length > 0);
    assert.ok(progress.length > 0);
    // Unsubscribed, nothing more arrives.
    for (const stop of stops) stop();
    const seen = [imports.length, progress.length, exports.length];
    await settle(client.chooseAndImport());
    mock.timers.tick(20_000);
    await settle(client.downloadUpdate());
    await settle(client.exportCsv(example("export_csv").args.query as never));
    mock.timers.tick(5_000);
    assert.deepEqual([imports.length, progress.length, exports.length], seen);
  });
});
