// Every command method of the client: the command it invokes and the argument
// object it sends, checked against the host's command table in testing/ipc/.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { commandMethods, commandName } from "../../src/client/commands";
import { previewClient } from "../../src/client/preview";
import { COMMANDS, checkCall, example } from "../harness/command-table";

const sent: { command: string; args: Record<string, unknown> }[] = [];
const client = commandMethods(<R,>(command: string, args: Record<string, unknown>) => {
  sent.push({ command, args });
  return Promise.resolve(null as R);
});
type C = typeof client;

const PQ = example("query_players").args.query as Parameters<C["queryPlayers"]>[0];

// [method, call, expected command, expected argument object]
const TABLE: [keyof C, (c: C) => Promise<unknown>, string, Record<string, unknown>][] = [
  ["overview", (c) => c.overview(), "overview", {}],
  ["chooseAndImport", (c) => c.chooseAndImport(), "choose_and_import", {}],
  ["cancelImport", (c) => c.cancelImport(), "cancel_import", {}],
  ["selectSnapshot", (c) => c.selectSnapshot("s1"), "select_snapshot", { id: "s1" }],
  ["queryPlayers", (c) => c.queryPlayers(PQ, 7), "query_players", { query: PQ, generation: 7 }],
  ["playerStats", (c) => c.playerStats("1", "league"), "player_stats", { uid: "1", pool: "league", keys: null, season: "this" }],
  ["playerStats", (c) => c.playerStats("1", "squad", ["goals"], "last"), "player_stats", { uid: "1", pool: "squad", keys: ["goals"], season: "last" }],
  ["statsScatter", (c) => c.statsScatter("1", "topLeagues", "goals", "xa"), "stats_scatter", { uid: "1", pool: "topLeagues", x: "goals", y: "xa", season: "this" }],
  ["similarStats", (c) => c.similarStats("1"), "similar_stats", { uid: "1", keys: null, profile: null }],
  ["seasonTotals", (c) => c.seasonTotals("1"), "season_totals", { uid: "1" }],
  ["statCatalogue", (c) => c.statCatalogue(), "stat_catalogue", {}],
  ["getPlayer", (c) => c.getPlayer("1"), "get_player", { uid: "1" }],
  ["searchClubs", (c) => c.searchClubs("west"), "search_clubs", { text: "west" }],
  ["nations", (c) => c.nations(), "nations", {}],
  ["playerRoles", (c) => c.playerRoles("1"), "player_roles", { uid: "1" }],
  ["squadBenchmarks", (c) => c.squadBenchmarks("9"), "squad_benchmarks", { clubUid: "9" }],
  ["playerHistory", (c) => c.playerHistory("1"), "player_history", { uid: "1" }],
  ["playerOutlook", (c) => c.playerOutlook("1"), "player_outlook", { uid: "1" }],
  ["staffInterest", (c) => c.staffInterest("5", "9"), "staff_interest", { uid: "5", clubUid: "9" }],
  ["exportFmShortlist", (c) => c.exportFmShortlist("l"), "export_fm_shortlist", { listId: "l" }],
  ["currencies", (c) => c.currencies(), "currencies", {}],
  ["fmCurrency", (c) => c.fmCurrency(), "fm_currency", {}],
  ["squadAnalysis", (c) => c.squadAnalysis({ uid: "9", formation: null }), "squad_analysis", { query: { uid: "9", formation: null } }],
  ["squadNeeds", (c) => c.squadNeeds("9", undefined, "wouldJoin"), "squad_needs", { uid: "9", formation: null, mode: "wouldJoin" }],
  ["squadContracts", (c) => c.squadContracts("9", "4-4-2", true), "squad_contracts", { uid: "9", formation: "4-4-2", everyone: true }],
  ["changesSinceLastLoad", (c) => c.changesSinceLastLoad("9"), "changes_since_last_load", { uid: "9" }],
  ["tryInXi", (c) => c.tryInXi("9", "1"), "try_in_xi", { club: "9", player: "1", formation: null }],
  ["vfmPoints", (c) => c.vfmPoints(PQ), "vfm_points", { query: PQ }],
  ["checkForUpdate", (c) => c.checkForUpdate(), "check_for_update", {}],
  ["downloadUpdate", (c) => c.downloadUpdate(), "download_update", {}],
  ["installUpdate", (c) => c.installUpdate(), "install_update", {}],
  ["openUpdate", (c) => c.openUpdate("https://x/"), "open_update", { url: "https://x/" }],
  ["reportProblem", (c) => c.reportProblem("it broke"), "report_problem", { details: "it broke" }],
  ["roleCatalogue", (c) => c.roleCatalogue(), "role_catalogue", {}],
  ["similarPlayers", (c) => c.similarPlayers({ uid: "1", role: "x" }), "similar_players", { query: { uid: "1", role: "x" } }],
  ["squadTeams", (c) => c.squadTeams("9"), "squad_teams", { clubUid: "9" }],
  ["listClubs", (c) => c.listClubs({ gender: "Male", sort: "name", ascending: true, financesOnly: false, offset: 0, limit: 50 }), "list_clubs", { query: { gender: "Male", sort: "name", ascending: true, financesOnly: false, offset: 0, limit: 50 } }],
  ["clubDetail", (c) => c.clubDetail({ uid: "9" }), "club_detail", { query: { uid: "9" } }],
  ["clubProfile", (c) => c.clubProfile("9"), "club_profile", { uid: "9" }],
  ["explainInterest", (c) => c.explainInterest("1", "9"), "explain_interest", { uid: "1", targetUid: "9" }],
  ["setAutoReload", (c) => c.setAutoReload(true), "set_auto_reload", { enabled: true }],
  ["setOpenLastSave", (c) => c.setOpenLastSave(false), "set_open_last_save", { enabled: false }],
  ["closeSave", (c) => c.closeSave(), "close_save", {}],
  ["reloadSnapshot", (c) => c.reloadSnapshot("s1"), "reload_snapshot", { id: "s1" }],
  ["uiSettings", (c) => c.uiSettings(), "ui_settings", {}],
  ["setUiSettings", (c) => c.setUiSettings(example("ui_settings").reply as never), "set_ui_settings", { settings: example("ui_settings").reply as never }],
  ["setRoleWeights", (c) => c.setRoleWeights("player", "r1"), "set_role_weights", { kind: "player", roleId: "r1", weights: null }],
  ["setRoleWeights", (c) => c.setRoleWeights("staff", "r2", [["tactical", 5]]), "set_role_weights", { kind: "staff", roleId: "r2", weights: [["tactical", 5]] }],
  ["savesFolder", (c) => c.savesFolder(), "saves_folder", {}],
  ["chooseSavesFolder", (c) => c.chooseSavesFolder(), "choose_saves_folder", {}],
  ["resetSavesFolder", (c) => c.resetSavesFolder(), "reset_saves_folder", {}],
  ["importFromFolder", (c) => c.importFromFolder("Career.fm"), "import_from_folder", { name: "Career.fm", cloud: false }],
  ["importFromFolder", (c) => c.importFromFolder("Career.fm", true), "import_from_folder", { name: "Career.fm", cloud: true }],
  ["resetRoleWeights", (c) => c.resetRoleWeights(), "reset_role_weights", {}],
  ["snapshotStorage", (c) => c.snapshotStorage(), "snapshot_storage", {}],
  ["renameCareer", (c) => c.renameCareer("New"), "rename_career", { name: "New" }],
  ["confirmCareer", (c) => c.confirmCareer(), "confirm_career", {}],
  ["listShortlists", (c) => c.listShortlists(), "list_shortlists", {}],
  ["createShortlist", (c) => c.createShortlist("T"), "create_shortlist", { name: "T" }],
  ["renameShortlist", (c) => c.renameShortlist("l", "T2"), "rename_shortlist", { id: "l", name: "T2" }],
  ["deleteShortlist", (c) => c.deleteShortlist("l"), "delete_shortlist", { id: "l" }],
  ["setShortlistMember", (c) => c.setShortlistMember("l", "1", true), "set_shortlist_member", { listId: "l", uid: "1", member: true, priority: null }],
  ["playerUserData", (c) => c.playerUserData("1"), "player_user_data", { uid: "1" }],
  ["setPlayerNote", (c) => c.setPlayerNote("1", "n"), "set_player_note", { uid: "1", note: "n" }],
  ["shortlistMissing", (c) => c.shortlistMissing("l"), "shortlist_missing", { listId: "l" }],
  ["listSavedSearches", (c) => c.listSavedSearches(), "list_saved_searches", {}],
  ["saveSearch", (c) => c.saveSearch("S", { filters: PQ.filters, sort: PQ.sort }), "save_search", { name: "S", query: { filters: PQ.filters, sort: PQ.sort } }],
  ["deleteSavedSearch", (c) => c.deleteSavedSearch("s"), "delete_saved_search", { id: "s" }],
  ["exportCsv", (c) => c.exportCsv(PQ), "export_csv", { query: PQ }],
  ["saveImage", (c) => c.saveImage("card", new Uint8Array([137, 80, 78, 71])), "save_image", { name: "card", png: [137, 80, 78, 71] }],
  ["copyImage", (c) => c.copyImage(new Uint8Array([1, 255]).buffer), "copy_image", { png: [1, 255] }],
  ["toggleFavourite", (c) => c.toggleFavourite("1"), "toggle_favourite", { uid: "1" }],
  ["saveResultsAsList", (c) => c.saveResultsAsList(PQ, { listId: "l" }), "save_results_as_list", { query: PQ, name: null, listId: "l" }],
  ["saveResultsAsList", (c) => c.saveResultsAsList(PQ, { name: "New" }), "save_results_as_list", { query: PQ, name: "New", listId: null }],
  ["staffRoles", (c) => c.staffRoles(), "staff_roles", {}],
  ["personalityLabels", (c) => c.personalityLabels(), "personality_labels", {}],
  ["staffJobs", (c) => c.staffJobs(), "staff_jobs", {}],
  ["queryStaff", (c) => c.queryStaff({ filters: {}, sort: {}, offset: 0, limit: 50 }, 3), "query_staff", { query: { filters: {}, sort: {}, offset: 0, limit: 50 }, generation: 3 }],
  ["getStaff", (c) => c.getStaff("5"), "get_staff", { uid: "5" }],
  ["staffBenchmark", (c) => c.staffBenchmark("gk", "9"), "staff_benchmark", { role: "gk", clubUid: "9" }],
  ["staffLists", (c) => c.staffLists("5"), "staff_lists", { uid: "5" }],
  ["setStaffMember", (c) => c.setStaffMember("l", "5", false), "set_staff_member", { listId: "l", uid: "5", member: false }],
];

describe("command methods", () => {
  it("cover the 78 commands of the host's table, each named in snake_case", () => {
    const methods = Object.keys(client);
    assert.equal(methods.length, 78);
    assert.deepEqual(new Set(methods.map(commandName)), new Set(COMMANDS.map((c) => c.name)));
    assert.deepEqual(new Set(TABLE.map(([m]) => m)), new Set(methods));
  });

  for (const [method, call, command, args] of TABLE) {
    it(`${String(method)} sends ${command} ${JSON.stringify(args).slice(0, 80)}`, async () => {
      sent.length = 0;
      await call(client);
      assert.deepEqual(sent, [{ command, args }]);
      // The wire form (JSON) passes the host's decoding.
      assert.equal(checkCall(command, JSON.parse(JSON.stringify(args))), null);
    });
  }

  it("is refused by the table's decoding as the dispatcher refuses it", () => {
    assert.equal(checkCall("get_player", {}), "invalid args `uid` for command `get_player`: command get_player missing required key uid");
    assert.match(checkCall("get_player", { uid: 123 })!, /^invalid args `uid` for command `get_player`: /);
    assert.equal(checkCall("get_player", { uid: "1", foo: 2 }), null);
    assert.equal(checkCall("Overview", {}), "Command Overview not found");
    assert.equal(checkCall("overview ", {}), "Command overview  not found");
    assert.match(checkCall("player_stats", { uid: "1", pool: "top_leagues" })!, /^invalid args `pool` for command `player_stats`/);
    assert.equal(checkCall("player_stats", { uid: "1", pool: "topLeagues", keys: null, season: null }), null);
    assert.match(checkCall("staff_interest", {})!, /^invalid args `uid`/);
    assert.match(checkCall("save_image", { name: "x", png: [256] })!, /^invalid args `png`/);
    assert.equal(checkCall("overview", []), null);
  });

  it("are answered by the preview client, which names the preview snapshot", async () => {
    const preview = previewClient();
    assert.equal(Object.keys(preview).length, 82);
    const overview = await preview.overview();
    assert.equal(overview.active?.id, "preview");
    assert.equal(overview.career?.name, "Preview Manager · Westford Town");
    assert.equal((await preview.uiSettings()).defaultGender, "Male");
    assert.equal(await preview.appVersion(), "0.1.0");
  });
});

describe("command fixtures", () => {
  it("hold an example for each of the 78 commands whose arguments pass the table", () => {
    assert.equal(COMMANDS.length, 78);
    for (const c of COMMANDS) {
      const e = example(c.name);
      assert.equal(checkCall(c.name, e.args), null, c.name);
      assert.ok("reply" in e, c.name);
      for (const err of e.errors ?? []) assert.deepEqual(Object.keys(err), ["code", "message"], c.name);
    }
  });

  it("give stat_catalogue's whole reply", () => {
    const reply = example("stat_catalogue").reply as Record<string, unknown>[];
    assert.equal(reply.length, 34);
    assert.equal(JSON.stringify(reply[0]), '{"key":"goals","label":"Goals","group":"shooting","groupLabel":"Shooting","lowerIsBetter":false}');
    assert.deepEqual(reply.filter((r) => r.lowerIsBetter).map((r) => r.key), ["possession_lost", "fouls", "cards", "offsides", "conceded"]);
    assert.equal(reply.find((r) => r.key === "possession_lost")!.groupLabel, "Running and discipline");
  });

  it("keep the records' key order", () => {
    const overview = example("overview").reply as Record<string, unknown>;
    assert.deepEqual(Object.keys(overview), ["active", "career", "snapshots", "importing", "autoReload", "openLastSave", "following"]);
    assert.deepEqual(Object.keys(overview.active as object), [
      "id", "sourceName", "sourceSha256", "gameDate", "build", "knownBuild", "manager", "players", "clubs", "warnings",
      "importedAt", "schemaVersion", "stale", "careerId",
    ]);
    assert.deepEqual(Object.keys((overview.active as { manager: object }).manager), ["club_uid", "club_name", "manager_name"]);
    assert.equal(Object.keys(example("ui_settings").reply as object).length, 20);
    assert.equal(example("cancel_import").reply, true);
  });
});

describe("the site host", () => {
  it("comes from config/app.json at build time; tests build with a placeholder", async () => {
    const { siteHost } = await import("../../src/lib/site");
    assert.equal(siteHost(), "quorvane.example");
    const { configSiteHost } = (await import(`${process.env.QV_WEB_DIR}/build.mjs`)) as { configSiteHost(c: object): string };
    assert.equal(configSiteHost({}), "");
    assert.equal(configSiteHost({ siteHost: " quorvane.example " }), "quorvane.example");
  });
});
