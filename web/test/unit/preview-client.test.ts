// The preview client on a hand-moved clock: the scripted import and update,
// the player search done in the page, and user data that lasts one page load.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { previewClient, SEARCH_DELAY_MS, type Timers } from "../../src/client/preview";
import { importTimeline } from "../../src/client/preview/timeline";
import { interestLevels } from "../../src/client/preview/search";
import { createWorld, type PreviewPlayer } from "../../src/client/preview/world";
import type { ImportEvent, PlayerQuery, UpdateProgress } from "../../src/client/types";
import { emptyProgress, estimate, shownOverall, wholePercent } from "../../src/lib/progress";

/** Timers that fire only when the test moves the clock. */
class HandTimers implements Timers {
  time = 0;
  private queue: { id: number; due: number; run: () => void }[] = [];
  private next = 1;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.next++;
    this.queue.push({ id, due: this.time + Math.max(0, ms), run });
    return id;
  };
  clearTimeout = (id: unknown) => {
    this.queue = this.queue.filter((t) => t.id !== id);
  };
  /** Moves the clock on, running due timers in time order, then lets promises settle. */
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      this.queue.sort((a, b) => a.due - b.due || a.id - b.id);
      const t = this.queue[0];
      if (!t || t.due > end) break;
      this.queue.shift();
      this.time = t.due;
      t.run();
      await flush();
    }
    this.time = end;
    await flush();
  }
}

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

function setup(opts: { loadFails?: boolean } = {}) {
  const timers = new HandTimers();
  const logged: string[] = [];
  const client = previewClient({
    timers,
    loadFails: opts.loadFails ?? false,
    now: () => new Date(Date.parse("2027-05-14T12:00:00Z") + timers.time),
    log: (t) => logged.push(t),
  });
  return { timers, client, logged };
}

const QUERY: PlayerQuery = {
  filters: {},
  sort: { field: "ca", direction: "desc" },
  offset: 0,
  limit: 100,
  attributes: ["finishing"],
  stats: ["goals"],
};

describe("preview import timeline", () => {
  const STEPS = ["copying", "hashing", "reading", "players", "writing", "staff", "indexing", "valuing", "finishing", "committing"];

  it("sends the fixed events in time and step order and ends ready with the preview snapshot", () => {
    const events = importTimeline("mock", "Synthetic sample.fm", false);
    const times = events.map((e) => e.at);
    assert.deepEqual(times.slice(0, 6), [0, 300, 600, 800, 4500, 5000]);
    assert.deepEqual(times.slice(6, 17), [6000, 6250, 6500, 6750, 7000, 7250, 7500, 7750, 8000, 8250, 8500]);
    assert.deepEqual(times.slice(17), [8800, 9000, 10_500, 11_500, 12_000, 13_000, 14_500, 15_200, 15_500]);
    const running = events.slice(0, -1).map((e) => e.event);
    assert.ok(running.every((e) => e.state === "running" && e.jobId === "mock" && e.sourceName === "Synthetic sample.fm"));
    // Steps never go back.
    const order = running.map((e) => STEPS.indexOf(e.phase));
    assert.ok(order.every((v, i) => v >= 0 && (i === 0 || v >= order[i - 1]!)), order.join());
    assert.deepEqual(new Set(running.map((e) => e.phase)), new Set(STEPS));
    const players = running.filter((e) => e.phase === "players");
    assert.deepEqual(players.slice(0, 3).map((e) => [e.fraction, e.next]), [[0, 0.35], [0.35, 0.37], [0.53, 0.54]]);
    assert.deepEqual(players.slice(3).map((e) => e.fraction), [0.63, 0.667, 0.704, 0.741, 0.778, 0.815, 0.852, 0.889, 0.926, 0.963, 1]);
    assert.deepEqual(players[3]!.done, 48_117);
    assert.deepEqual(players[4]!.done, 96_234);
    assert.ok(players.slice(3).every((e) => e.total === 529_281 && e.done! <= 529_281));
    const last = events.at(-1)!.event;
    assert.deepEqual([last.state, last.snapshotId, last.error], ["ready", "preview", null]);
  });

  it("with a failing load stops after 6000 ms and fails with READ_FAILED at 6500, at about 45 per cent", () => {
    const events = importTimeline("mock", "Synthetic sample.fm", true);
    assert.ok(events.slice(0, -1).every((e) => e.at <= 6000 && e.event.state === "running"));
    assert.equal(events.at(-2)!.at, 6000);
    const last = events.at(-1)!;
    assert.equal(last.at, 6500);
    assert.equal(last.event.state, "failed");
    assert.equal(last.event.error?.code, "READ_FAILED");
    assert.ok(last.event.error?.message);
    // The page's own estimate over these events, shown just before the failure.
    let memory = emptyProgress();
    let lastRunning: ImportEvent | null = null;
    for (const { at, event } of events.slice(0, -1)) {
      memory = estimate(memory, event, at);
      lastRunning = event;
    }
    memory = estimate(memory, lastRunning!, 6499);
    const percent = wholePercent(shownOverall(memory, lastRunning));
    assert.ok(percent >= 44 && percent <= 46, `${percent}%`);
  });
});

describe("preview client: import and update", () => {
  it("replays the import to every subscriber, stops at unsubscribe, refuses a second load while one runs", async () => {
    const { timers, client } = setup();
    const seen: ImportEvent[] = [];
    const gone: ImportEvent[] = [];
    await client.onImport((e) => seen.push(e));
    const stop = await client.onImport((e) => gone.push(e));
    assert.equal(await client.chooseAndImport(), "mock");
    assert.equal((await client.overview()).importing, true);
    await assert.rejects(client.importFromFolder("Second season.fm"), { code: "BUSY", message: "A save is already loading" });
    await timers.advance(0);
    stop();
    await timers.advance(20_000);
    assert.deepEqual(gone.map((e) => e.phase), ["copying"]);
    assert.deepEqual(seen.map((e) => e.phase), importTimeline("mock", "x", false).map((e) => e.event.phase));
    assert.equal(seen.at(-1)!.state, "ready");
    const after = await client.overview();
    assert.equal(after.importing, false);
    assert.equal(after.active?.id, "preview");
    // A later import is a new job, so its progress starts from nothing.
    assert.equal(await client.importFromFolder("Cup run.fm", true), "mock-2");
    await timers.advance(0);
    assert.deepEqual([seen.at(-1)!.jobId, seen.at(-1)!.sourceName], ["mock-2", "Cup run.fm"]);
  });

  it("answers the host's refusals for saves it does not hold and ends a cancelled import", async () => {
    const { timers, client } = setup();
    const seen: ImportEvent[] = [];
    await client.onImport((e) => seen.push(e));
    await assert.rejects(client.importFromFolder("Nowhere.fm"), { code: "MISSING" });
    await assert.rejects(client.importFromFolder("Cup run.fm", false), { code: "MISSING" });
    await assert.rejects(client.reloadSnapshot("other"), { code: "NOT_FOUND", message: "Unknown snapshot" });
    assert.equal(await client.cancelImport(), false);
    await client.reloadSnapshot("preview");
    await timers.advance(1000);
    assert.equal(await client.cancelImport(), true);
    await timers.advance(20_000);
    assert.deepEqual(seen.map((e) => e.state), ["running", "running", "running", "running", "cancelled"]);
    assert.equal((await client.overview()).importing, false);
  });

  it("fails a load when asked to, with the report going to the log as information", async () => {
    const { timers, client, logged } = setup({ loadFails: true });
    const seen: ImportEvent[] = [];
    await client.onImport((e) => seen.push(e));
    await client.chooseAndImport();
    await timers.advance(6499);
    assert.equal(seen.at(-1)!.state, "running");
    await timers.advance(1);
    assert.deepEqual([seen.at(-1)!.state, seen.at(-1)!.error?.code], ["failed", "READ_FAILED"]);
    await timers.advance(20_000);
    assert.equal(seen.at(-1)!.state, "failed");
    assert.equal(await client.reportProblem("Quorvane could not load a save.\nError: READ_FAILED"), null);
    assert.equal(logged.length, 1);
    assert.match(logged[0]!, /Error: READ_FAILED/);
  });

  it("checks, downloads in eleven steps 250 ms apart to 29,000,000 bytes, and cannot install", async () => {
    const { timers, client } = setup();
    assert.deepEqual(await client.checkForUpdate(), {
      current: "1.3.0",
      latest: "1.3.1",
      newer: true,
      url: "https://quorvane.example/download",
      notes: "Reads saves from FM 27.0.2, and loads a little faster.",
      canInstall: true,
    });
    const progress: [number, UpdateProgress][] = [];
    const stop = await client.onUpdateProgress((p) => progress.push([timers.time, p]));
    let done = false;
    const download = client.downloadUpdate().then(() => (done = true));
    await timers.advance(2499);
    assert.equal(done, false);
    await timers.advance(1);
    await download;
    stop();
    assert.deepEqual(
      progress.map(([t, p]) => [t, p.done, p.total]),
      Array.from({ length: 11 }, (_, k) => [250 * k, 2_900_000 * k, 29_000_000]),
    );
    await assert.rejects(client.installUpdate(), { code: "UPDATE_INSTALL", message: "The preview can't install updates" });
    assert.equal(await client.openUpdate("https://quorvane.example/download"), null);
    assert.equal(await client.appVersion(), "0.1.0");
  });
});

describe("preview player search", () => {
  const world = createWorld();
  const player = (over: Partial<PreviewPlayer>): PreviewPlayer => ({ ...world.players[0]!, ...over });

  it("derives interest from CA against 120, with loans of players up to 23 coming easier", () => {
    const cases: [Partial<PreviewPlayer>, string, string][] = [
      [{ ca: 125, age: 30, clubUid: "2" }, "likely", "likely"],
      [{ ca: 126, age: 30, clubUid: "2" }, "uncertain", "uncertain"],
      [{ ca: 145, age: 30, clubUid: "2" }, "uncertain", "uncertain"],
      [{ ca: 146, age: 30, clubUid: "2" }, "unlikely", "unlikely"],
      [{ ca: 137, age: 23, clubUid: "2" }, "uncertain", "likely"],
      [{ ca: 138, age: 23, clubUid: "2" }, "uncertain", "uncertain"],
      [{ ca: 158, age: 20, clubUid: "2" }, "unlikely", "unlikely"],
      [{ ca: 157, age: 20, clubUid: "2" }, "unlikely", "uncertain"],
      [{ ca: 137, age: 24, clubUid: "2" }, "uncertain", "uncertain"],
      [{ ca: 90, age: 19, clubUid: null }, "likely", "notApplicable"],
      [{ ca: 170, age: 25, clubUid: "5" }, "own", "own"],
    ];
    for (const [over, transfer, loan] of cases) {
      assert.deepEqual(interestLevels(player(over), "5"), { transfer, loan }, JSON.stringify(over));
    }
  });

  it("filters, pages and echoes the generation after a 60 ms wait", async () => {
    const { timers, client } = setup();
    let reply: Awaited<ReturnType<typeof client.queryPlayers>> | null = null;
    const pending = client.queryPlayers({ ...QUERY, filters: { caMin: 150, ageMax: 21 } }, 41).then((r) => (reply = r));
    await timers.advance(SEARCH_DELAY_MS - 1);
    assert.equal(reply, null);
    await timers.advance(1);
    await pending;
    const r = reply!;
    assert.equal(r.generation, 41);
    assert.equal(r.snapshotId, "preview");
    const expected = world.players.filter((p) => p.ca >= 150 && p.age <= 21);
    assert.equal(r.page.total, expected.length);
    assert.ok(r.page.rows.every((row) => row.ca! >= 150 && row.age! <= 21));
    assert.deepEqual(r.page.rows.map((row) => row.ca), [...r.page.rows.map((row) => row.ca)].sort((a, b) => b! - a!));
    assert.deepEqual(Object.keys(r.page.rows[0]!.attributes!), ["finishing"]);
    assert.deepEqual(Object.keys(r.page.rows[0]!.stats!), ["goals"]);
  });

  it("applies each filter of the table", async () => {
    const { timers, client } = setup();
    const search = async (filters: PlayerQuery["filters"], extra: Partial<PlayerQuery> = {}) => {
      const p = client.queryPlayers({ ...QUERY, limit: 500, ...extra, filters }, 1);
      await timers.advance(SEARCH_DELAY_MS);
      return (await p).page;
    };
    const count = (pred: (p: PreviewPlayer) => boolean) => world.players.filter(pred).length;
    const cases: [string, PlayerQuery["filters"], (p: PreviewPlayer) => boolean][] = [
      ["free agents", { freeAgentsOnly: true }, (p) => p.clubUid === null],
      ["text on name or club", { text: "westford" }, (p) => p.clubName === "Westford Town"],
      ["text without accents", { text: "tomas" }, (p) => p.name.startsWith("Tomás")],
      ["nations", { nations: ["Brazil", "Spain"] }, (p) => p.nation === "Brazil" || p.nation === "Spain"],
      ["positions", { positions: ["ST"], positionMinRating: 18 }, (p) => p.positionRatings.stc >= 18],
      ["list", { shortlistId: "preview-list-1" }, (p) => p.uid === "1012" || p.uid === "1031"],
      ["squad: own and on loan here", { squad: { clubUid: "3", own: true, loanedIn: true, loanedOut: false } }, (p) => p.clubUid === "3"],
      ["squad: loaned out", { squad: { clubUid: "1", own: false, loanedIn: false, loanedOut: true } }, (p) => p.onLoan],
      ["squad: nothing chosen", { squad: { clubUid: "1", own: false, loanedIn: false, loanedOut: false } }, () => false],
      [
        "target excluded, its loaned-out players kept",
        { targetClubUid: "1", excludeTargetPlayers: true, includeTargetLoanedOut: true },
        (p) => p.clubUid !== "1",
      ],
      ["target excluded", { targetClubUid: "1", excludeTargetPlayers: true }, (p) => p.clubUid !== "1" && p.loanParentUid !== "1"],
      ["interest", { targetClubUid: "5", interest: { mode: "transfer", level: "likely" } }, (p) => p.ca <= 125 && p.clubUid !== "5"],
      ["in-game interest", { targetClubUid: "2", fmInterestOnly: true }, (p) => p.fmInterest.some(([uid]) => uid === "2")],
      ["approach: youth", { approach: { youth: true, amateur: false, nonContract: false, preContract: false } }, (p) => p.contractType === "youth" && p.futureStatus !== "joins"],
      ["CA change", { caChange: { months: 12, min: 6 } }, (p) => p.age < 30 && ((p.index * 7) % 13) - 3 >= 6],
    ];
    for (const [name, filters, pred] of cases) {
      const page = await search(filters);
      assert.equal(page.total, count(pred), name);
      assert.ok(page.total > 0 || name === "squad: nothing chosen", `${name} finds someone`);
    }
    const role = await search({ role: { id: "CentreForward", minScore: 60 } });
    assert.ok(role.total > 0 && role.rows.every((r) => r.roleScore! >= 60 && r.positions!.includes("ST")), "role minimum");
    const refused = async (query: PlayerQuery, message: string) => {
      const p = assert.rejects(client.queryPlayers(query, 1), { code: "INVALID_QUERY", message });
      await timers.advance(SEARCH_DELAY_MS);
      await p;
    };
    await refused({ ...QUERY, filters: { interest: { mode: "loan", level: "likely" } } }, "Choose a club before filtering by interest");
    await refused({ ...QUERY, limit: 501 }, "Page size must be 1 to 500");
    await refused({ ...QUERY, filters: { positions: ["XX"] } }, "Unknown position XX");
  });

  it("sorts with missing values last in both directions and pages from the offset", async () => {
    const { timers, client } = setup();
    const page = async (direction: "asc" | "desc", offset: number) => {
      const p = client.queryPlayers({ ...QUERY, sort: { field: "releaseFee", direction }, offset, limit: 500 }, 1);
      await timers.advance(SEARCH_DELAY_MS);
      return (await p).page;
    };
    const withFee = world.players.filter((p) => p.releaseFee !== null).length;
    for (const direction of ["asc", "desc"] as const) {
      const first = await page(direction, 0);
      const fees = first.rows.map((r) => r.releaseFee);
      const cut = fees.indexOf(null);
      assert.equal(cut, withFee, direction);
      assert.ok(fees.slice(cut).every((f) => f === null));
      const known = fees.slice(0, cut) as number[];
      assert.deepEqual(known, [...known].sort((a, b) => (direction === "asc" ? a - b : b - a)));
      const later = await page(direction, 4100);
      assert.deepEqual([later.offset, later.rows.length, later.total], [4100, 100, 4200]);
    }
  });
});

describe("preview user data", () => {
  it("changes lists, notes, searches and settings for the page's life only", async () => {
    const { client } = setup();
    const listId = await client.createShortlist("  Targets ");
    await client.setShortlistMember(listId, "1100", true);
    assert.equal(await client.toggleFavourite("1007"), false);
    assert.equal(await client.toggleFavourite("1200"), true);
    await client.setPlayerNote("1012", "   ");
    await client.setPlayerNote("1200", "Quick feet.");
    await client.saveSearch("Young strikers", { filters: { ageMax: 21 }, sort: { field: "ca", direction: "desc" } });
    await client.setRoleWeights("staff", "scout", [["judging_player_ability", 5]]);
    await client.setUiSettings({ ...(await client.uiSettings()), hideAbility: true, theme: "dark" });
    assert.deepEqual((await client.listShortlists()).map((l) => [l.name, l.count]), [
      ["Favourites", 1], ["Test list 1", 2], ["Test list 2", 0], ["Targets", 1],
    ]);
    const data = await client.playerUserData("1200");
    assert.equal(data.note, "Quick feet.");
    assert.deepEqual(data.lists.map((l) => l.member), [true, false, false, false]);
    assert.equal((await client.playerUserData("1012")).note, null);
    assert.equal((await client.roleCatalogue()).filter((r) => r.custom).length, 0);

    // A reload is a new client: everything as it started.
    const fresh = setup().client;
    assert.deepEqual((await fresh.listShortlists()).map((l) => [l.name, l.count, l.kind]), [
      ["Favourites", 1, "favourites"], ["Test list 1", 2, "list"], ["Test list 2", 0, "list"],
    ]);
    assert.equal((await fresh.playerUserData("1012")).note !== null, true);
    assert.equal((await fresh.playerUserData("1200")).note, null);
    assert.deepEqual(await fresh.listSavedSearches(), []);
    const settings = await fresh.uiSettings();
    assert.deepEqual([settings.hideAbility, settings.theme, settings.showWelcome], [false, "system", true]);
  });

  it("refuses what the host refuses", async () => {
    const { client } = setup();
    await assert.rejects(client.createShortlist("   "), { code: "INVALID_INPUT", message: "A list name needs 1 to 80 characters" });
    await assert.rejects(client.renameShortlist("nope", "A"), { code: "NOT_FOUND" });
    await assert.rejects(client.setPlayerNote("1000", "x".repeat(20_001)), { code: "INVALID_INPUT" });
    await assert.rejects(client.renameCareer(" "), { code: "INVALID_INPUT" });
    await assert.rejects(client.setUiSettings({ ...(await client.uiSettings()), snapshotsKept: 11 }), {
      code: "INVALID_SETTING",
      message: "Snapshots kept must be 1 to 10",
    });
    await assert.rejects(client.setUiSettings({ ...(await client.uiSettings()), currency: "Zorkmid" }), { message: "Unknown currency" });
    for (const [weights, message] of [
      [[["pace", 6]], "Weights must be whole numbers from 0 to 5"],
      [[["pace", 2], ["pace", 3]], "pace is listed twice"],
      [[["pace", 0]], "A role needs at least one attribute that counts"],
      [[["goalkeeping", 1]], "Unknown attribute goalkeeping"],
    ] as const) {
      await assert.rejects(client.setRoleWeights("player", "CentreForward", weights as unknown as [string, number][]), { code: "INVALID_SETTING", message });
    }
    await assert.rejects(client.setRoleWeights("player", "Nobody", null), { message: "Unknown role Nobody" });
    await client.setRoleWeights("player", "CentreForward", [["pace", 2], ["finishing", 5], ["acceleration", 2], ["dribbling", 0]]);
    const role = (await client.roleCatalogue()).find((r) => r.id === "CentreForward")!;
    assert.deepEqual([role.custom, role.weights], [true, [["finishing", 5], ["acceleration", 2], ["pace", 2]]]);
    // Closing the save leaves nothing to read.
    await client.closeSave();
    assert.equal((await client.overview()).active, null);
    await assert.rejects(client.listShortlists(), { code: "NO_SNAPSHOT" });
    await client.selectSnapshot("preview");
    assert.equal((await client.overview()).career?.name, "Preview Manager · Westford Town");
  });

  it("saves a search's players to a list, each once", async () => {
    const { client } = setup();
    const saved = await client.saveResultsAsList({ ...QUERY, filters: { caMin: 175 } }, { listId: "preview-list-2" });
    const world = createWorld();
    assert.deepEqual(saved, { listId: "preview-list-2", added: world.players.filter((p) => p.ca >= 175).length, count: saved.added });
    const again = await client.saveResultsAsList({ ...QUERY, filters: { caMin: 175 } }, { listId: "preview-list-2" });
    assert.equal(again.added, 0);
    const made = await client.saveResultsAsList({ ...QUERY, filters: { freeAgentsOnly: true, caMin: 170 } }, { name: "Free" });
    assert.equal((await client.listShortlists()).find((l) => l.id === made.listId)?.name, "Free");
    // 4,200 players fit; the host's limit counts matching players.
    assert.equal((await client.saveResultsAsList(QUERY, { name: "Everyone" })).count, 4200);
  });
});
