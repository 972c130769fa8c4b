// The desktop app end to end, as a user meets it: the host executable with
// its real window, page and worker, driven through WebKit's WebDriver under
// Xvfb (testing/shell/run_window_test.sh). A home folder of its own holds a
// generated save in the game's saves folder; the data folder starts empty.
// Screenshots of every step go to the output folder.
//
//   node app_test.mjs <quorvane> <quorvane-savegen> <output folder>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { cellsCrossingEdges, gridScroll, shownTooltip } from "../../web/test/harness/layout-checks.mjs";
import { AttachedHost, Driver, quit, sleep, until, windowId, windowPid } from "./webdriver.mjs";

const [quorvane, savegen, out] = process.argv.slice(2);
const PLAYERS = 5000;
const SAVE = "E2E world";
const DAMAGED = "E2E damaged";
// The error texts the start screen's import card shows for a code.
const ERROR_TEXTS = {
  CORRUPT_SAVE:
    "This save looks damaged or incomplete. If FM was still saving, wait for it to finish and load it again.",
};

fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quorvane-e2e-"));
const home = path.join(work, "home");
const data = path.join(work, "data");
const games = path.join(home, ".local/share/Sports Interactive/Football Manager 27/games");
const langDb = path.join(
  home,
  ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/2700_fm/lang_db.dat",
);
const catalog = path.join(data, "catalog.sqlite");
process.env.HOME = home;
process.env.QUORVANE_DATA_DIR = data;

let failures = 0;
let skipped = 0;
async function step(what, body) {
  try {
    await body();
    console.log(`ok: ${what}`);
  } catch (err) {
    failures++;
    console.log(`FAILED: ${what}\n  ${err?.stack ?? err}`);
    throw err;
  }
}
function skip(what, why) {
  skipped++;
  console.log(`skipped: ${what} (${why})`);
}

// The catalog's dump holds the career's history too: far more than the
// default 1 MiB of output.
const run = (program, args) => execFileSync(program, args, { encoding: "utf8", maxBuffer: 1 << 28 });
const sql = (db, query) => JSON.parse(run("sqlite3", ["-cmd", ".timeout 5000", "-json", db, query]) || "[]");
const dump = (db) => run("sqlite3", ["-cmd", ".timeout 5000", db, ".dump"]);
// The snapshots folder: each file's name, size and modification time.
function folderState(folder) {
  return fs
    .readdirSync(folder)
    .sort()
    .map((name) => {
      const s = fs.statSync(path.join(folder, name));
      return `${name} ${s.size} ${s.mtimeMs}`;
    });
}

// ---- the window, as X sees it ----
function screenshot(name) {
  const file = path.join(out, `${name}.png`);
  run("import", ["-window", windowId(), file]);
  return file;
}

// ---- the page ----
const SAVE_ENTRY = (group, title) =>
  `//section[@aria-labelledby='${group}']//button[contains(@class,'save-entry')]` +
  `[.//span[@class='save-name' and normalize-space()='${title}']]`;
const entryTitles = (session, group) =>
  session.run(
    `return [...document.querySelectorAll("section[aria-labelledby='${group}'] .save-entry .save-name")]
       .map((e) => e.textContent.trim());`,
  );
// Records every state the import card shows into window.qvSeen, from before
// the load starts: a quick import may come and go between two polls.
const RECORD_CARD = `
  window.qvSeen = [];
  const note = () => {
    const card = document.querySelector(".import-card");
    if (!card) return;
    const state = {
      heading: card.querySelector("#import-title")?.textContent ?? "",
      percent: card.querySelector(".import-percent")?.textContent ?? null,
      step: card.querySelector(".step-active .step-label")?.textContent ?? null,
      error: card.querySelector(".import-error p")?.textContent.trim() ?? null,
      code: card.querySelector(".import-error .code-tag")?.textContent ?? null,
    };
    const last = window.qvSeen[window.qvSeen.length - 1];
    if (!last || JSON.stringify(last) !== JSON.stringify(state)) window.qvSeen.push(state);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  return true;`;
// The entries of a start-screen group, once they are `titles` (the folder's
// listing may arrive after the overview's).
async function expectTitles(session, group, titles) {
  const want = JSON.stringify(titles);
  await until(`the ${group} entries ${want}`, async () => JSON.stringify(await entryTitles(session, group)) === want, 15000)
    .catch(() => undefined);
  assert.deepEqual(await entryTitles(session, group), titles, group);
}
const seen = (session) => session.run("return window.qvSeen;");
const activeSource = (session) =>
  session.run(`return document.querySelector(".status-bar .status-source")?.textContent ?? null;`);
const startScreenShown = (session) =>
  session.run(`return document.querySelector(".start-screen") !== null && document.querySelector("#saves-folder, #saves-before") !== null;`);

async function startHost(driver) {
  const session = await driver.session(quorvane, ["--automation"]);
  await until("the start screen", () => startScreenShown(session), 60000);
  await sleep(300);  // the saves' lines settle
  return session;
}

// ---- the players list against SQL on the snapshot ----
const PAGE_SIZE = 200;
// The rows the grid has rendered, by their index in the whole list.
const gridRows = (session) =>
  session.run(`return [...document.querySelectorAll(".grid-body .grid-row[data-uid]")]
    .map((r) => ({ index: Number(r.getAttribute("aria-rowindex")) - 2,
                   name: r.querySelector(".cell-name .player-name")?.textContent.trim() ?? "" }))
    .sort((a, b) => a.index - b.index);`);
// The names the same search gives in SQL, from `offset` on.
function sqlNames(snapshot, where, order, offset, limit) {
  return sql(snapshot, `SELECT name FROM players WHERE ${where} ORDER BY ${order} LIMIT ${limit} OFFSET ${offset}`)
    .map((r) => r.name);
}
// Waits until the grid shows rows from `first` on, then compares each
// rendered row's name with the SQL row of the same index.
async function compareRows(session, what, snapshot, where, order, first) {
  const rows = await until(`${what}: rows from ${first}`, async () => {
    const r = await gridRows(session);
    return r.length && r[0].index <= first && r[r.length - 1].index > first ? r : null;
  }, 60000);
  const from = rows[0].index;
  const expected = sqlNames(snapshot, where, order, from, rows.length);
  assert.deepEqual(rows.map((r) => r.name), expected.slice(0, rows.length), what);
  const left = sql(snapshot, `SELECT count(*) AS n FROM players WHERE ${where}`)[0].n - from;
  assert.ok(rows.length >= Math.min(10, left), `${what}: ${rows.length} rows shown`);
}
const total = (session) =>
  session.run(`return document.querySelector(".results-count")?.textContent ?? "";`);

// The players list's structure: where its header cells and first rows sit
// in the window, as the page lays them out, and the screenshot's row bands
// (alternate rows have their own background) at those places.
const REFERENCE = path.join(path.dirname(new URL(import.meta.url).pathname), "players-list.reference.json");
const TOLERANCE = 2;
const layout = (session) =>
  session.run(`const box = (e) => { const r = e.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) }; };
    return {
      columns: [...document.querySelectorAll(".grid-head [role=columnheader]")]
        .map((c) => ({ key: [...c.classList].find((k) => k.startsWith("cell-")), ...box(c) })),
      rows: [...document.querySelectorAll(".grid-body .grid-row[data-uid]")].slice(0, 12)
        .map((r) => ({ alt: r.classList.contains("alt"), ...box(r) })),
    };`);
function pixel(png, x, y) {
  return run("convert", [png, "-format", `%[pixel:p{${x},${y}}]`, "info:"]).trim();
}
async function compareStructure(session, png) {
  const now = await layout(session);
  fs.writeFileSync(path.join(out, "players-list.layout.json"), JSON.stringify(now, null, 2) + "\n");
  if (process.env.QV_E2E_WRITE_REFERENCE) fs.writeFileSync(REFERENCE, JSON.stringify(now, null, 2) + "\n");
  if (!fs.existsSync(REFERENCE)) {
    throw new Error(`no stored reference ${REFERENCE}: QV_E2E_WRITE_REFERENCE=1 writes it from this run`);
  }
  const reference = JSON.parse(fs.readFileSync(REFERENCE, "utf8"));
  const near = (a, b, what) => {
    for (const k of ["x", "y", "width", "height"]) {
      assert.ok(Math.abs(a[k] - b[k]) <= TOLERANCE, `${what} ${k}: ${a[k]}, the reference ${b[k]}`);
    }
  };
  assert.deepEqual(now.columns.map((c) => c.key), reference.columns.map((c) => c.key), "the columns");
  now.columns.forEach((c, i) => near(c, reference.columns[i], `column ${c.key}`));
  assert.equal(now.rows.length, reference.rows.length, "the rows shown");
  now.rows.forEach((r, i) => near(r, reference.rows[i], `row ${i}`));
  // In the picture: each reference row's band, a little right of the table's
  // left edge, differs from the next row's band exactly where one is "alt".
  const x = reference.rows[0].x + 4;
  const bands = reference.rows.map((r) => pixel(png, x, r.y + Math.floor(r.height / 2)));
  for (let i = 1; i < bands.length; i++) {
    const differs = bands[i] !== bands[i - 1];
    assert.equal(differs, reference.rows[i].alt !== reference.rows[i - 1].alt, `the bands of rows ${i - 1} and ${i}: ${bands}`);
  }
}

// The club detail and try-in-XI through the page's bridge in the window, for
// the human manager's club: eleven slots each, the squad that SQL gives for
// the club (its players and its players out on loan).
// A command through the page's bridge: its reply or its error.
const bridgeCall = (session) => (command, args) => session.runAsync(`const done = arguments[arguments.length - 1];
    globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1]).then(
      (reply) => done({ reply }), (error) => done({ error }));`, command, args);

async function clubDetailThroughTheBridge(session, snapshot) {
  const call = bridgeCall(session);
  const [{ club }] = sql(snapshot, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
  const squad = sql(snapshot, `SELECT uid FROM players WHERE club_uid = '${club}'
    OR (loan_parent_uid = '${club}' AND on_loan = 1)`).map((r) => r.uid).sort();
  for (const light of [false, true]) {
    await step(`club_detail ${light ? "light" : "full"} for the manager's club through the bridge`, async () => {
      const { reply, error } = await call("club_detail", { query: { uid: club, formation: null, light } });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.equal(reply.xi.length, 11, "eleven slots");
      assert.deepEqual(reply.squad.map((p) => p.uid).sort(), squad, "the squad SQL gives");
    });
  }
  await step("try_in_xi for the manager's club through the bridge", async () => {
    const [{ uid }] = sql(snapshot, `SELECT uid FROM players WHERE club_uid IS NOT '${club}' AND ca IS NOT NULL
      ORDER BY ca DESC, CAST(uid AS INTEGER) LIMIT 1`);
    const { reply, error } = await call("try_in_xi", { club, player: uid, formation: null });
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(reply.xi.length, 11, "eleven slots");
  });
}

// The squad views and the best-eleven filter through the page's bridge in
// the window, for the human manager's club: each answers, and the filter
// keeps only players of other clubs.
async function squadViewsThroughTheBridge(session, snapshot) {
  const call = (command, args) => session.runAsync(`const done = arguments[arguments.length - 1];
    globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1]).then(
      (reply) => done({ reply }), (error) => done({ error }));`, command, args);
  const [{ club }] = sql(snapshot, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
  const answered = (what, { error }) => assert.equal(error, undefined, `${what}: ${JSON.stringify(error)}`);
  await step("squad_analysis for the manager's club through the bridge", async () => {
    const answer = await call("squad_analysis", { query: { uid: club, formation: null } });
    answered("squad_analysis", answer);
    assert.equal(answer.reply.seasons.length, 4, "four seasons");
    assert.ok(answer.reply.depth.length > 0, "depth rows");
  });
  for (const mode of ["affordable", "wouldJoin", "any"]) {
    await step(`squad_needs (${mode}) for the manager's club through the bridge`, async () => {
      const answer = await call("squad_needs", { uid: club, formation: null, mode });
      answered(`squad_needs ${mode}`, answer);
      assert.equal(answer.reply.slots.length, 11, "eleven slots");
    });
  }
  await step("squad_contracts for the manager's club through the bridge", async () => {
    const answer = await call("squad_contracts", { uid: club, formation: null, everyone: true });
    answered("squad_contracts", answer);
    assert.ok(answer.reply.players.length > 0, "the club's players");
  });
  await step("a search with the best-eleven filter for the manager's club through the bridge", async () => {
    const answer = await call("query_players", {
      query: {
        filters: { xiFit: { clubUid: club } },
        sort: { field: "roleScore", direction: "desc", attribute: null, paOriginal: false, stars: false },
        offset: 0, limit: 50, attributes: [], stats: [],
      },
      generation: 1,
    });
    answered("query_players with xiFit", answer);
    const rows = answer.reply.page.rows;
    assert.ok(rows.length > 0, "players who would improve the eleven");
    for (const row of rows) assert.notEqual(row.clubUid, club, `${row.uid} is of another club`);
  });
}

async function playersList(session, snapshot) {
  await step("the players list's screenshot has the reference's structure", async () => {
    await until("the first rows", async () => (await gridRows(session)).length >= 12, 30000);
    // No hover or focus on a row: the pointer goes to the top bar's corner.
    await session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse",
      parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x: 2, y: 2, duration: 0 }] }] });
    run("xdotool", ["mousemove", "0", "0"]);
    await session.run(`document.activeElement?.blur(); return true;`);
    await sleep(500);
    await compareStructure(session, screenshot("3-players-list"));
  });
  // The page's default search: its default gender, current ability high to
  // low, ties by uid as a number.
  let where = "gender = 'Male'";
  let order = "ca DESC, CAST(uid AS INTEGER)";
  await step("the players list's first page in the default order matches SQL", async () => {
    await compareRows(session, "first page", snapshot, where, order, 0);
    const count = sql(snapshot, `SELECT count(*) AS n FROM players WHERE ${where}`)[0].n;
    assert.equal(await total(session), `${count.toLocaleString("en-GB")} players`);
  });
  await step("sorting by name matches SQL", async () => {
    await session.click("//span[@role='columnheader'][contains(@class,'cell-name')]//button", "the Name heading");
    order = "name_key ASC, CAST(uid AS INTEGER)";
    await compareRows(session, "by name", snapshot, where, order, 0);
  });
  await step("the next page matches SQL", async () => {
    await session.run(`const b = document.querySelector(".grid-body");
      b.scrollTop = ${PAGE_SIZE} * (b.querySelector(".grid-row").offsetHeight); return true;`);
    await compareRows(session, "next page", snapshot, where, order, PAGE_SIZE);
  });
  await step("a name search matches SQL", async () => {
    // A surname no club's name holds, typed in lower case.
    const [{ word }] = sql(snapshot, `SELECT lower(substr(name_key, instr(name_key, ' ') + 1)) AS word
      FROM players WHERE gender = 'Male' AND instr(name_key, ' ') > 0 GROUP BY word
      HAVING count(*) BETWEEN 3 AND 40 AND NOT EXISTS (SELECT 1 FROM clubs WHERE lower(name) LIKE '%' || word || '%')
      ORDER BY count(*) DESC, word LIMIT 1`);
    await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
    await session.type("//input[@aria-label='Search players by name or club']", word);
    where += ` AND name_key LIKE '%${word}%'`;
    const count = sql(snapshot, `SELECT count(*) AS n FROM players WHERE ${where}`)[0].n;
    await until(`the search for "${word}"`, async () => (await total(session)) === `${count.toLocaleString("en-GB")} players`, 30000);
    await compareRows(session, `search "${word}"`, snapshot, where, order, 0);
    screenshot("3b-players-search");
  });
}

// ---- Recruiting for a club: the interest columns sorted both ways ----
// With the largest men's club as the target, the list sorted by Transfer
// est. and by Loan est., each way: on the first page and on the last the
// labels follow the order (likely, uncertain, unlikely when descending, the
// other way round when ascending, players without a level last either way),
// and the last page's come after the first page's.
const INTEREST_RANK = { likely: 3, uncertain: 2, unlikely: 1 };
const interestLabels = (session, column) =>
  session.run(`return [...document.querySelectorAll(".grid-body .grid-row[data-uid]")]
    .map((r) => ({ index: Number(r.getAttribute("aria-rowindex")) - 2,
                   level: [...(r.querySelector(".cell-${column} .chip")?.classList ?? [])]
                     .find((c) => c.startsWith("chip-"))?.slice(5) ?? "" }))
    .sort((a, b) => a.index - b.index);`);
// The ranks of rendered rows, checked to follow the direction; players
// without a level (rank 0) only at the end.
function checkedRanks(rows, descending, what) {
  const ranks = rows.map((r) => INTEREST_RANK[r.level] ?? 0);
  const lastLevelled = ranks.findLastIndex((r) => r > 0);
  assert.ok(ranks.slice(0, lastLevelled + 1).every((r) => r > 0), `${what}: players without a level come last`);
  const levelled = ranks.slice(0, lastLevelled + 1);
  for (let i = 1; i < levelled.length; i++)
    assert.ok(descending ? levelled[i] <= levelled[i - 1] : levelled[i] >= levelled[i - 1],
      `${what}: ${rows.map((r) => r.level || "none").join(" ")}`);
  return levelled;
}
async function recruitingForInterestSorts(session, snapshot) {
  const [club] = sql(snapshot, `SELECT c.uid, c.name FROM clubs c JOIN players p ON p.club_uid = c.uid
    WHERE c.gender = 'Male' AND c.name IS NOT NULL GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1`);
  const closePanel = () => session.run(`document.activeElement?.blur();
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
  await step(`Recruiting for ${club.name} adds the interest columns`, async () => {
    await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
    await session.click("//button[contains(@class,'recruiting-button')]", "Recruiting for");
    await session.type("//input[@aria-label='Search clubs']", club.name);
    await session.click(`//li[@role='option'][span[normalize-space()=${JSON.stringify(club.name)}]]`, `the club ${club.name}`);
    await until("the Transfer est. heading", () => session.run(
      `return document.querySelector(".grid-head .cell-transferInterest button") !== null;`), 30000);
    await closePanel();
  });
  const rowsFrom = (column, first, last, what) => until(what, async () => {
    await sleep(300);
    const r = await interestLabels(session, column);
    return r.length >= 12 && r[0].index <= first && r[r.length - 1].index >= last && r.some((x) => x.level) ? r : null;
  }, 60000);
  for (const [column, label] of [["transferInterest", "Transfer est."], ["loanInterest", "Loan est."]]) {
    for (const direction of ["descending", "ascending"]) {
      await step(`sorted by ${label} ${direction}, the first and last pages' labels follow the order`, async () => {
        const sortState = () => session.run(`return document.querySelector(".grid-head .cell-${column}").getAttribute("aria-sort");`);
        for (let tries = 0; tries < 3 && (await sortState()) !== direction; tries++) {
          const now = await sortState();
          await session.click(`//span[@role='columnheader'][contains(@class,'cell-${column}')]//button`, `the ${label} heading`);
          await until(`the ${label} heading turned`, async () => (await sortState()) !== now, 10000);
        }
        assert.equal(await sortState(), direction);
        const descending = direction === "descending";
        await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
        const first = await rowsFrom(column, 0, 11, `the first rows by ${label}`);
        const top = checkedRanks(first, descending, `${label} ${direction}, first page`);
        const shown = Number((await total(session)).replace(/[^0-9]/g, ""));
        await session.run(`const b = document.querySelector(".grid-body"); b.scrollTop = b.scrollHeight; return true;`);
        const last = await rowsFrom(column, shown - 1, shown - 1, `the last rows by ${label}`);
        const bottom = checkedRanks(last, descending, `${label} ${direction}, last page`);
        if (top.length && bottom.length)
          assert.ok(descending ? Math.max(...bottom) <= Math.min(...top) : Math.min(...bottom) >= Math.max(...top),
            `${label} ${direction}: the last page's labels come after the first page's`);
        const levels = (rows) => [...new Set(rows.map((r) => r.level || "none"))].join(", ");
        console.log(`    ${label} ${direction}: first page ${levels(first)}; last page ${levels(last)}`);
        await session.run(`document.querySelector(".grid-body").scrollTop = 0;
          document.querySelector(".grid-head .cell-${column}").scrollIntoView({ block: "nearest", inline: "center" });
          return true;`);
        await rowsFrom(column, 0, 11, `the first rows by ${label} again`);
        await sleep(300);
        screenshot(`3c-recruiting-${column}-${direction}`);
      });
    }
  }
  await step("Recruiting for back to any club", async () => {
    await session.click("//button[contains(@class,'recruiting-button')]", "Recruiting for");
    await session.click("//div[contains(@class,'recruiting-name')]//button[normalize-space()='Change']", "Change");
    await closePanel();
    await until("the interest columns gone", () => session.run(
      `return document.querySelector(".grid-head .cell-transferInterest") === null;`), 30000);
    await session.run(`const b = document.querySelector(".grid-body"); b.scrollTop = 0; b.scrollLeft = 0; return true;`);
  });
}

// ---- the players list sorted by Nation, Wage, an attribute and a statistic ----
// Each heading click against the same order in SQL on the snapshot, name by
// name; the attribute and the statistic columns come through the column
// chooser and go again at the end, and the list returns to its order by name.
const STATS_FLOOR = "coalesce((SELECT CAST(json_extract(value, '$') AS INTEGER) FROM meta WHERE key = 'stats_floor'), 90)";
const SORTS_AGAINST_SQL = [
  { name: "Nation", cell: "nation", direction: "ascending", order: "(nation) IS NULL, nation ASC, CAST(uid AS INTEGER) ASC" },
  { name: "Wage", cell: "wage", direction: "descending", order: "wage DESC, CAST(uid AS INTEGER) ASC" },
  { name: "the attribute Pace", cell: "attr-pace", direction: "descending", chooser: ["Physical", "Pace"],
    order: "json_extract(attributes_json, '$.pace') DESC, CAST(uid AS INTEGER) ASC" },
  // Goals per 90 of the season row that counts: enough minutes, not a partial season.
  { name: "the statistic Goals", cell: "stat-goals", direction: "descending", chooser: ["Shooting", "Goals"],
    order: `(SELECT CASE WHEN s.minutes > 0 THEN s.goals * 90.0 / s.minutes END FROM player_stats s
      WHERE s.uid = players.uid AND s.minutes >= ${STATS_FLOOR} AND NOT (s.starts >= 3 AND s.minutes < 40 * s.starts))
      DESC, CAST(uid AS INTEGER) ASC` },
];
const CHOOSER = "//div[@role='dialog'][@aria-label='Columns shown']";

async function sortsAgainstSql(session, snapshot) {
  const where = "gender = 'Male'";
  const count = sql(snapshot, `SELECT count(*) AS n FROM players WHERE ${where}`)[0].n;
  const everyone = `${count.toLocaleString("en-GB")} players`;
  await step("the list without its name search again", async () => {
    await session.type("//input[@aria-label='Search players by name or club']", "\uE00C");
    await until("every player of the default gender", async () => (await total(session)) === everyone, 30000);
  });
  for (const sort of SORTS_AGAINST_SQL) {
    await step(`sorting by ${sort.name} matches SQL`, async () => {
      if (sort.chooser) {
        const [group, label] = sort.chooser;
        await session.click("//div[contains(@class,'chooser')]/button", "the Columns button");
        await session.click(`${CHOOSER}//fieldset[legend[normalize-space()='${group}']]//label[normalize-space()='${label}']/input`,
          `${label} in the column chooser`);
        await session.click(`${CHOOSER}//button[normalize-space()='Done']`, "Done");
      }
      const heading = `//span[@role='columnheader'][contains(@class,'cell-${sort.cell}')]`;
      await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
      await session.click(`${heading}//button`, `the ${sort.name} heading`);
      await until(`the list sorted by ${sort.name}`, () => session.run(
        `return document.querySelector(".grid-head .cell-${sort.cell}")?.getAttribute("aria-sort") === "${sort.direction}";`), 10000);
      // The rows of the new order, not the last one's still on screen.
      const head = sqlNames(snapshot, where, sort.order, 0, 8);
      await until(`the first rows by ${sort.name}`, async () =>
        JSON.stringify((await gridRows(session)).slice(0, head.length).map((r) => r.name)) === JSON.stringify(head), 60000)
        .catch(() => undefined);
      await compareRows(session, `by ${sort.name}`, snapshot, where, sort.order, 0);
      assert.equal(await total(session), everyone, "the total");
      await sleep(300);
      screenshot(`3c-sorted-by-${sort.cell}`);
    });
  }
  await step("sorted by the statistic, the next page matches SQL", async () => {
    const { order } = SORTS_AGAINST_SQL[SORTS_AGAINST_SQL.length - 1];
    await session.run(`const b = document.querySelector(".grid-body");
      b.scrollTop = ${PAGE_SIZE} * (b.querySelector(".grid-row").offsetHeight); return true;`);
    await compareRows(session, "by the statistic, next page", snapshot, where, order, PAGE_SIZE);
  });
  await step("the chooser's columns go and the list is sorted by name again", async () => {
    await session.click("//div[contains(@class,'chooser')]/button", "the Columns button");
    for (const clear of ["Clear attributes", "Clear stats"]) {
      await session.click(`${CHOOSER}//button[normalize-space()='${clear}']`, clear);
    }
    await session.click(`${CHOOSER}//button[normalize-space()='Done']`, "Done");
    await until("the chooser's columns gone", () => session.run(
      `return !document.querySelector(".grid-head [class*='cell-attr-'], .grid-head [class*='cell-stat-']");`), 10000);
    await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
    // A sort on a column that goes falls back to the list's own sort; the
    // list returns to the order the steps before left it in.
    await session.click("//span[@role='columnheader'][contains(@class,'cell-name')]//button", "the Name heading");
    await until("the order by name", () => session.run(
      `return document.querySelector(".grid-head .cell-name")?.getAttribute("aria-sort") === "ascending";`), 10000);
    await compareRows(session, "by name again", snapshot, where, "name_key ASC, CAST(uid AS INTEGER)", 0);
  });
}

// ---- the players list's layout: sizes, themes, tooltips, notices ----
// The grid at the default window size and at the smallest, light and dark,
// with a long nation, a PA range and a status note on screen: no text crosses
// a cell's edge, both scroll bars show, the tooltips at the window's edges stay
// inside it, and a refused command's notice stays out of the top bar.
const SIZES = [
  { width: 1440, height: 900 },
  { width: 1024, height: 640 },
];
const inPage = (session, check) => session.run(`return (${check})();`);

async function resizeWindow(session, { width, height }) {
  await session.call("POST", "/window/rect", { width, height });
  await until(`the page at ${width} × ${height}`, async () => {
    const [w, h] = await session.run("return [window.innerWidth, window.innerHeight];");
    return w === width && h === height;
  }, 10000);
  await sleep(300);
}

// The page's own dark or light set, as its theme setting applies it.
const setTheme = (session, theme) => session.run(`document.documentElement.setAttribute("data-theme", "${theme}"); return true;`);

// Moves the pointer onto the element (at `x`, `y` from its centre) and waits
// for the page's tooltip.
async function hoverTip(session, xpath, what, x = 0, y = 0) {
  // The element's centre in the window: WebKit's driver refuses some moves relative to an element.
  const centre = await until(what, () => session.run(`
    const e = document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`), 10000);
  const pointer = (actions) => session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse",
    parameters: { pointerType: "mouse" }, actions }] });
  await pointer([{ type: "pointerMove", x: 2, y: 2, duration: 0 }]);
  await until("no tooltip", async () => !(await inPage(session, shownTooltip)), 5000);
  await pointer([{ type: "pointerMove", x: centre[0] + x, y: centre[1] + y, duration: 0 }]).catch((err) => {
    throw new Error(`${what} at ${centre}: ${err.message}`);
  });
  return until(`the tooltip of ${what}`, () => inPage(session, shownTooltip), 5000);
}

// The index in the default order of the first player with a long nation and
// a PA range whose screen of rows also shows a status note.
async function scrollToLongRows(session, snapshot) {
  const where = "gender = 'Male'";
  const order = "ca DESC, CAST(uid AS INTEGER)";
  const ranked = `SELECT uid, nation, pa, row_number() OVER (ORDER BY ${order}) - 1 AS i FROM players WHERE ${where}`;
  const candidates = sql(snapshot, `SELECT i FROM (${ranked}) WHERE pa < 0 AND length(nation) >= 13 ORDER BY i LIMIT 12`);
  assert.ok(candidates.length, "the save has players with a long nation and a PA range");
  for (const { i } of candidates) {
    // Scrolled again until the row shows: a list still searching has no height to scroll.
    const onScreen = await until(`row ${i} on screen`, () => session.run(`
      const b = document.querySelector(".grid-body");
      b.scrollLeft = 0;
      if (b.scrollTop !== ${Math.max(0, i - 3)} * 34) b.scrollTop = ${Math.max(0, i - 3)} * 34;
      const body = b.getBoundingClientRect();
      const rows = [...document.querySelectorAll(".grid-row[data-uid]")].filter((r) => {
        const b = r.getBoundingClientRect();
        return b.top >= body.top + 30 && b.bottom <= body.bottom - 14;
      });
      const at = rows.find((r) => Number(r.getAttribute("aria-rowindex")) - 2 === ${i});
      if (!at) return null;
      return { notes: rows.filter((r) => r.querySelector(".status-note")).length,
               pa: at.querySelector(".value-pa")?.textContent ?? "", nation: at.querySelector(".nation-name")?.textContent ?? "" };`), 30000);
    if (onScreen.notes > 0) return { index: i, ...onScreen };
  }
  throw new Error("no screen of rows with a long nation, a PA range and a status note");
}

async function listLayout(session, snapshot) {
  await step("the list in the default order again", async () => {
    await session.type("//input[@aria-label='Search players by name or club']", "\uE00C");
    await session.click("//span[@role='columnheader'][contains(@class,'cell-ca')]//button", "the CA heading");
    await until("the default order", () => session.run(
      `return document.querySelector(".grid-head .cell-ca")?.getAttribute("aria-sort") === "descending";`), 10000);
  });
  let shown;
  for (const size of SIZES) {
    await step(`at ${size.width} × ${size.height}, light and dark, no text crosses a cell's edge`, async () => {
      await resizeWindow(session, size);
      shown = await scrollToLongRows(session, snapshot);
      assert.match(shown.pa, /^\d+–\d+\*?$/, "a PA range");
      assert.ok(shown.nation.length >= 13, `a long nation: ${shown.nation}`);
      // At the left end and scrolled to the far right, where Status shows.
      for (const theme of ["light", "dark"]) {
        await setTheme(session, theme);
        for (const end of ["left", "right"]) {
          await session.run(`const b = document.querySelector(".grid-body"); b.scrollLeft = ${end === "left" ? 0 : "b.scrollWidth"}; return true;`);
          await sleep(300);
          assert.deepEqual(await inPage(session, cellsCrossingEdges), [], `${size.width} × ${size.height} ${theme} ${end}`);
          screenshot(`7-list-${size.width}x${size.height}-${theme}-${end}`);
        }
      }
      await setTheme(session, "light");
      await session.run(`document.querySelector(".grid-body").scrollLeft = 0; return true;`);
    });
    await step(`at ${size.width} × ${size.height}, both scroll bars show and Status is shown whole by scrolling sideways`, async () => {
      const g = await inPage(session, gridScroll);
      assert.equal(g.lastKey, "cell-status");
      assert.ok(g.verticalBar >= 8, `a vertical scroll bar to grab: ${g.verticalBar} px`);
      // The default columns need more than either window width.
      assert.deepEqual([g.sideways, g.lastWholeAtEnd], [true, true], JSON.stringify(g));
      assert.ok(g.horizontalBar >= 8, `a horizontal scroll bar to grab: ${g.horizontalBar} px`);
    });
    await step(`at ${size.width} × ${size.height}, a cut text's tooltip gives it whole and the edge tooltips stay inside the window`, async () => {
      const nation = await hoverTip(session, `//div[@aria-rowindex='${shown.index + 2}']//span[contains(@class,'nation-name')]`, "a long nation");
      assert.ok(nation.inside, JSON.stringify(nation));
      assert.equal(nation.text, shown.nation, "the whole nation");
      const tips = [
        ["star", `//div[@aria-rowindex='${shown.index + 2}']//button[contains(@class,'star-button')]`, -4, 0],
        ["columns", "//div[contains(@class,'chooser')]/button", 20, 0],
        ["auto-update", "//button[contains(@class,'status-auto')]", 30, 0],
      ];
      for (const [name, xpath, x, y] of tips) {
        const tip = await hoverTip(session, xpath, `the ${name} button`, x, y);
        assert.ok(tip.inside, `the ${name} tooltip at ${JSON.stringify(tip.box)} in ${size.width} × ${size.height}`);
        screenshot(`7-tooltip-${name}-${size.width}x${size.height}`);
      }
    });
  }
  await step("a refused new list shows as a notice outside the top bar, which keeps its layout", async () => {
    await resizeWindow(session, SIZES[0]);
    const searchBox = () => session.run(`const r = document.querySelector(".top-search input").getBoundingClientRect();
      return [Math.round(r.x), Math.round(r.width)];`);
    const before = await searchBox();
    // The catalog refuses the new list: the page's form sends no name the host would.
    sql(catalog, "CREATE TRIGGER e2e_refuse BEFORE INSERT ON shortlists BEGIN SELECT RAISE(ABORT, 'refused'); END");
    await session.click("//button[normalize-space()='+ New list']", "+ New list");
    await session.type("//input[@aria-label='List name']", "Targets\uE007");
    const notice = await until("the refusal's notice", () => session.run(`
      const n = document.querySelector("[role=alert].top-error");
      if (!n) return null;
      const r = n.getBoundingClientRect();
      return { text: n.textContent, top: r.top, barBottom: document.querySelector(".top-bar").getBoundingClientRect().bottom,
               inBar: n.closest(".top-bar") !== null };`), 10000);
    screenshot("7-refused-new-list");
    sql(catalog, "DROP TRIGGER e2e_refuse");
    assert.equal(notice.inBar, false);
    assert.ok(notice.top >= notice.barBottom, JSON.stringify(notice));
    assert.deepEqual(await searchBox(), before, "the search box keeps its place and width");
    await session.click("//div[contains(@class,'top-error')]//button[@aria-label='Dismiss']", "Dismiss");
  });
}

// ---- the first run with an import at start ----
// The demo's first run: the host starts with QUORVANE_IMPORT_ON_START on an
// empty data folder. The page goes from the import card to the players list
// with no start screen between: what it shows is recorded at every change, and
// the window is photographed every 250 ms (the last card shots and all after).
const SHOWN = `
  const shown = () => document.querySelector(".import-card") ? "card"
    : document.querySelector(".section-body .results-grid") ? "list"
    : document.querySelector(".start-screen") ? "start" : "none";`;
const RECORD_SHOWN = `${SHOWN}
  if (!window.qvShown) {
    window.qvShown = [shown()];
    new MutationObserver(() => {
      const now = shown();
      if (window.qvShown[window.qvShown.length - 1] !== now) window.qvShown.push(now);
    }).observe(document.documentElement, { subtree: true, childList: true });
  }
  return true;`;
const CARD_SHOTS_KEPT = 8;

async function importAtStart(save) {
  const folder = path.join(out, "import-at-start");
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const ownData = path.join(work, "data-import-at-start");
  const saved = { data: process.env.QUORVANE_DATA_DIR, start: process.env.QUORVANE_IMPORT_ON_START };
  process.env.QUORVANE_DATA_DIR = ownData;
  process.env.QUORVANE_IMPORT_ON_START = save;
  let startDriver;
  try {
    startDriver = await Driver.start();
  } finally {
    process.env.QUORVANE_DATA_DIR = saved.data;
    if (saved.start === undefined) delete process.env.QUORVANE_IMPORT_ON_START;
    else process.env.QUORVANE_IMPORT_ON_START = saved.start;
  }
  try {
    const session = await startDriver.session(quorvane, ["--automation"]);
    await step("an import at start goes from the import card to the players list with no start screen between", async () => {
      await until("the page's recorder", () => session.run(RECORD_SHOWN), 60000);
      const samples = [];
      const cardShots = [];
      const end = Date.now() + 300000;
      for (let n = 0; Date.now() < end; n++) {
        const at = Date.now();
        const now = await session.run(`${SHOWN} return shown();`);
        const file = screenshot(`import-at-start/${String(n).padStart(4, "0")}-${now}`);
        samples.push(now);
        if (now === "card") {
          cardShots.push(file);
          if (cardShots.length > CARD_SHOTS_KEPT) fs.rmSync(cardShots.shift());
        } else if (samples.includes("card") && now !== "list") {
          cardShots.length = 0;  // whatever follows the card is kept
        }
        if (now === "list" && samples.filter((x) => x === "list").length >= 4) break;
        await sleep(Math.max(0, 250 - (Date.now() - at)));
      }
      const recorded = await session.run("return window.qvShown;");
      fs.writeFileSync(path.join(folder, "shown.json"), JSON.stringify({ recorded, samples }, null, 1) + "\n");
      assert.equal(samples[samples.length - 1], "list", `the list at last: ${samples.join(" ")}`);
      const afterCard = (seq) => seq.slice(seq.indexOf("card"));
      assert.ok(recorded.includes("card"), `the import card: ${recorded.join(" ")}`);
      assert.deepEqual([...new Set(afterCard(recorded))].filter((x) => x !== "card" && x !== "list"), [], `shown: ${recorded.join(" ")}`);
      assert.deepEqual([...new Set(afterCard(samples))].filter((x) => x !== "card" && x !== "list"), [], `photographed: ${samples.join(" ")}`);
    });
    await quit(session);
  } finally {
    startDriver.stop();
  }
}

// ---- the page's web process ending ----
// The host's web processes: its children that WebKit names so.
function webProcesses(host) {
  return fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name)).flatMap((name) => {
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      return Number(parent) === host && comm.startsWith("WebKitWebProces") && state !== "Z" ? [Number(name)] : [];
    } catch {
      return [];
    }
  });
}
// Ends the page's web process as a crash would; its pid.
function endWebProcess() {
  const pids = webProcesses(windowPid());
  assert.ok(pids.length > 0, "the host has a web process");
  for (const pid of pids) process.kill(pid, "SIGKILL");
  return pids;
}
const RESTART_NOTICE = "The view stopped unexpectedly and was restarted.";
const toastText = (session) => session.run(`return document.querySelector(".toast .toast-text")?.textContent ?? null;`);
const firstNames = async (session, n = 12) => (await gridRows(session)).slice(0, n).map((r) => r.name);
// After an end: waits until the list shows `names` again, noting whether
// the restart's notice showed meanwhile (it stays a few seconds). The wait
// is a bound for a loaded machine, not a measure: the time it took is printed.
async function listAgain(session, names, what, limitMs) {
  let notice = false;
  const started = Date.now();
  await until(what, async () => {
    if ((await toastText(session)) === RESTART_NOTICE) notice = true;
    return JSON.stringify(await firstNames(session, names.length)) === JSON.stringify(names);
  }, limitMs);
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  await until("the restart's notice", async () => notice || (notice = (await toastText(session)) === RESTART_NOTICE), 3000)
    .catch(() => undefined);
  assert.ok(notice, "the page said that the view was restarted");
  console.log(`  (the list showed again ${seconds} s after the end)`);
}

// The host here is started by the test, so that a new session can attach
// to it after WebKit has deleted the one of the ended page.
async function webProcessEnds() {
  const RESTART_SAVE = "E2E restart world";
  run(savegen, ["--players", "20000", "--seed", "43", "--out", path.join(games, `${RESTART_SAVE}.fm`)]);
  const startAttached = async () => {
    const host = await AttachedHost.start(quorvane, ["--automation"]);
    const session = await host.session();
    await until("the start screen", () => startScreenShown(session), 60000);
    return { host, session };
  };

  // The loaded save, open on the players list.
  let { host, session } = await startAttached();
  try {
    await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
    await until("the first rows", async () => (await gridRows(session)).length >= 12, 30000);
    const names = await firstNames(session);
    const source = await activeSource(session);

    await step("an ended web process brings the list back with its rows and a notice", async () => {
      const ended = endWebProcess();
      session = await host.session();
      await listAgain(session, names, "the same first rows after the end", 20000);
      assert.equal(await activeSource(session), source, "the same save");
      assert.ok(webProcesses(windowPid()).every((pid) => !ended.includes(pid)), "a new web process");
      screenshot("7-view-restarted");
    });

    await step("a second end within a minute shows the message with Reload, which brings the list back", async () => {
      endWebProcess();
      session = await host.session();
      const message = await until("the stopped message", () =>
        session.run(`return document.querySelector(".view-stopped") &&
          { heading: document.querySelector(".view-stopped h1").textContent,
            button: document.querySelector(".view-stopped button").textContent };`), 10000);
      assert.deepEqual(message, { heading: "The view stopped again", button: "Reload" });
      screenshot("8-view-stopped");
      await session.click("//main[contains(@class,'view-stopped')]//button[normalize-space()='Reload']", "Reload");
      await listAgain(session, names, "the same first rows after Reload", 20000);
      await sleep(1000);
      screenshot("8b-view-reloaded");
    });
    await quit(session);
  } finally {
    host.stop();
  }

  // A new host: an import, and the page's end while it runs.
  ({ host, session } = await startAttached());
  try {
    await step("an import goes on through the page's end and the new page shows its progress and the list", async () => {
      await session.click(SAVE_ENTRY("saves-folder", RESTART_SAVE), "the new save's entry");
      await until("the import card", () =>
        session.run(`return document.querySelector(".import-card .import-percent") !== null;`), 30000, 20);
      screenshot("9-import-before-end");
      endWebProcess();
      session = await host.session();
      // The new page: the card of the running import at once, from the host's last event.
      const card = await until("the import card on the new page", () =>
        session.run(`return document.querySelector(".import-card .import-percent")?.textContent ?? false;`), 10000, 50);
      screenshot("9b-import-after-end");
      const active = await until("the list of the imported save", () => activeSource(session), 300000);
      assert.match(active, new RegExp(RESTART_SAVE), `the card showed ${card}`);
      const rows = sql(catalog, "SELECT s.players FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id");
      assert.deepEqual(rows, [{ players: 20000 }], "the imported save is the active one");
      await until("its first rows", async () => (await gridRows(session)).length >= 12, 30000);
      await sleep(1000);
      screenshot("9c-import-ready-after-end");
    });
    await quit(session);
  } finally {
    host.stop();
  }
}

// ---- the exports through the window ----
const SHORTLISTS = path.join(home, ".local/share/Sports Interactive/Football Manager 27/cloud/shortlists");
// A small PNG file of our own (2 x 2, RGB), made with zlib.
function tinyPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (kind, data) => {
    const body = Buffer.concat([Buffer.from(kind, "ascii"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(2, 0);
  header.writeUInt32BE(2, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.from([0, 200, 30, 30, 30, 200, 30, 0, 30, 30, 200, 240, 240, 240]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}
// The X id of a window titled `title` (a dialog of the host), once shown.
const dialogWindow = (title) => until(`the window "${title}"`, () => {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}, 30000, 200);
const rootShot = (name) => run("import", ["-window", "root", path.join(out, `${name}.png`)]);
// A command through the page's bridge, left running; its answer is read later.
const startCall = (session, command, args) => session.run(`window.__qvCall = undefined;
  globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1]).then(
    (reply) => { window.__qvCall = { reply }; }, (error) => { window.__qvCall = { error }; });
  return true;`, command, args);
const callAnswer = (session) => until("the command's answer", () => session.run("return window.__qvCall ?? null;"), 120000);
// Answers a save dialog titled `title` with `file`, which exists: the dialog
// asks before it replaces it, and the test confirms.
// Types a whole path into the save panel's name field, replacing what it held.
async function typePathInto(panel, file) {
  execFileSync("xdotool", ["windowfocus", "--sync", panel]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  await sleep(300);
  execFileSync("xdotool", ["type", "--delay", "20", file]);
  await sleep(800);
}

async function answerSaveDialog(title, file, shot) {
  const id = await dialogWindow(title);
  await sleep(500);
  rootShot(`${shot}-dialog`);
  await typePathInto(id, file);
  // The first Return takes the name the completion offers (the file is
  // there), the second saves.
  execFileSync("xdotool", ["key", "Return"]);
  await sleep(800);
  rootShot(`${shot}-first-return`);
  execFileSync("xdotool", ["key", "Return"]);
  await sleep(1000);
  rootShot(`${shot}-replace-question`);
  execFileSync("xdotool", ["key", "--clearmodifiers", "alt+r"]);
}

async function exportsThroughTheWindow() {
  fs.mkdirSync(SHORTLISTS, { recursive: true });
  const session = await startHost(driver);
  try {
    await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
    await until("the players list's rows", async () => (await gridRows(session)).length > 0, 60000);
    const call = async (command, args) => {
      await startCall(session, command, args);
      return callAnswer(session);
    };
    const search = { filters: { ageMax: 20 }, sort: { field: "ca", direction: "desc" }, offset: 0, limit: 50,
      attributes: [], stats: [] };
    let listId;
    await step("a search saved as the list Targets through the bridge shows in the lists bar after a reload", async () => {
      const { reply, error } = await call("save_results_as_list", { query: search, name: "Targets", listId: null });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.ok(reply.added > 0 && reply.count === reply.added, JSON.stringify(reply));
      listId = reply.listId;
      await session.run("setTimeout(() => location.reload(), 0); return true;");
      await sleep(2000);
      const tab = "//button[@role='tab'][starts-with(normalize-space(), 'Targets')]";
      const shown = await until("the Targets tab or the start screen", async () =>
        (await session.find(tab)) ? "tab" : (await startScreenShown(session)) ? "start" : null, 60000);
      if (shown === "start") {
        await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
        await until("the Targets tab", () => session.find(tab), 60000);
      }
    });
    await step("Export to FM names Targets.fmf, then Targets 2.fmf, and the file holds the list", async () => {
      await session.click("//button[@role='tab'][starts-with(normalize-space(), 'Targets')]", "the Targets tab");
      for (const name of ["Targets.fmf", "Targets 2.fmf"]) {
        await session.click("//button[normalize-space()='Export to FM']", "Export to FM");
        const note = `Saved to FM27's shortlists folder as "${name}". In FM, use Import Shortlist on the Shortlist screen.`;
        await until(`the note naming ${name}`, () => session.run(
          `return [...document.querySelectorAll('[role=status]')].some((e) => e.textContent === arguments[0]);`, note), 30000);
        if (name === "Targets.fmf") screenshot("10-lists-bar-export-note");
        assert.ok(fs.statSync(path.join(SHORTLISTS, name)).isFile());
      }
      const bytes = fs.readFileSync(path.join(SHORTLISTS, "Targets.fmf"));
      const members = sql(catalog, `SELECT player_uid AS uid FROM shortlist_members WHERE shortlist_id = '${listId}' ORDER BY rowid`);
      const snapshot = path.join(data, "snapshots", sql(catalog,
        "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id")[0].file);
      const ids = [...new Set(members.flatMap(({ uid }) => sql(snapshot,
        `SELECT unique_id AS u FROM players WHERE uid = '${uid}' AND unique_id IS NOT NULL`).map((r) => Number(r.u))))];
      // The list record is the first member of the body, stored raw: its
      // name, then K and the ids.
      const name = Buffer.from("Targets");
      const at = bytes.indexOf(Buffer.concat([Buffer.from("fls."), Buffer.from([2, 0, 1])]));
      assert.ok(at > 0, "the list record");
      assert.equal(bytes.readUInt32LE(at + 11), name.length);
      assert.equal(bytes.subarray(at + 15, at + 15 + name.length).toString(), "Targets");
      const k = bytes.readUInt32LE(at + 15 + name.length);
      const read = Array.from({ length: k }, (_, i) => bytes.readUInt32LE(at + 19 + name.length + 4 * i));
      assert.deepEqual(read, ids);
    });
    await step("export_csv through the bridge replaces a chosen file after asking", async () => {
      const file = path.join(work, "players.csv");
      fs.writeFileSync(file, "an older file\n");
      await startCall(session, "export_csv", { query: search });
      await answerSaveDialog("Export players", file, "11-csv");
      const { reply, error } = await callAnswer(session);
      assert.equal(error, undefined, JSON.stringify(error));
      const lines = fs.readFileSync(file, "utf8").split("\n");
      assert.equal(lines.pop(), "", "the last line ends with a line feed");
      assert.ok(lines[0].startsWith("Name,Age,Gender,"), lines[0]);
      assert.equal(lines.length, reply + 1);
    });
    const png = tinyPng();
    await step("save_image through the bridge replaces a chosen file after asking", async () => {
      const file = path.join(work, "card.png");
      fs.writeFileSync(file, "an older picture");
      await startCall(session, "save_image", { name: "Card - Quorvane", png: [...png] });
      await answerSaveDialog("Save image", file, "12-png");
      const { reply, error } = await callAnswer(session);
      assert.equal(error, undefined, JSON.stringify(error));
      assert.equal(reply, true);
      assert.deepEqual(fs.readFileSync(file), png);
    });
    await step("copy_image puts the PNG on the clipboard byte for byte", async () => {
      const { error } = await call("copy_image", { png: [...png] });
      assert.equal(error, undefined, JSON.stringify(error));
      const copied = execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"]);
      assert.deepEqual(copied, png);
    });
  } finally {
    await quit(session);
  }
}

// ---- lists, favourites and notes on the players list ----
// The loaded save's players list as a user works it: a favourite by its star,
// a new list filled with the manager's squad through the bridge and a note,
// then the same world 400 days on, which joins the career and leaves the
// list's departed players named under the bar, and the list deleted.
const TAB = (name) => `//div[@role='tablist']//button[@role='tab'][normalize-space(text())='${name}']`;
const tabs = (session) =>
  session.run(`return [...document.querySelectorAll(".list-tabs .list-tab")]
    .map((t) => ({ name: t.firstChild?.textContent ?? "", count: t.querySelector(".list-count")?.textContent ?? null }));`);
const tabCount = async (session, name) => (await tabs(session)).find((t) => t.name === name)?.count ?? null;
// The uids of every row of the list, scrolled through.
async function listedUids(session) {
  const uids = new Set();
  for (let at = 0; ; at++) {
    const seen = await session.run(`const b = document.querySelector(".grid-body");
      const rows = [...b.querySelectorAll(".grid-row[data-uid]")].map((r) => r.getAttribute("data-uid"));
      const end = b.scrollTop + b.clientHeight >= b.scrollHeight - 1;
      b.scrollTop += b.clientHeight;
      return { rows, end };`);
    seen.rows.forEach((uid) => uids.add(uid));
    if (seen.end || at > 50) break;
    await sleep(300);
  }
  await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
  return [...uids].sort();
}
const resultsCount = (session) => session.run(`return document.querySelector(".results-count")?.textContent ?? "";`);
async function listShows(session, uids, what) {
  const want = `${uids.length.toLocaleString("en-GB")} player${uids.length === 1 ? "" : "s"}`;
  await until(`${what}: ${want}`, async () => (await resultsCount(session)) === want, 30000);
  await until(`${what}: its rows`, async () => (await session.run(`return document.querySelectorAll(".grid-body .grid-row[data-uid]").length;`)) > 0, 30000);
  assert.deepEqual(await listedUids(session), [...uids].sort(), what);
}

// A click of the pointer at the element's centre, as a user's.
async function clickAt(session, xpath, what) {
  const centre = await until(what, () => session.run(`
    const e = document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`), 10000);
  await session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
    actions: [{ type: "pointerMove", x: centre[0], y: centre[1], duration: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
}

async function listsAndNotes() {
  const LATER = "E2E world later";
  let session = await startHost(driver);
  const call = bridgeCall(session);
  await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
  await until("the first rows", async () => (await gridRows(session)).length >= 12, 30000);
  const activeFile = () => sql(catalog, "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id")[0].file;
  const first = path.join(data, "snapshots", activeFile());
  const [{ club }] = sql(first, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
  const squad = sql(first, `SELECT uid FROM players WHERE club_uid = '${club}' AND gender = 'Male' ORDER BY uid`).map((r) => r.uid);
  assert.ok(squad.length > 10, `the manager's squad: ${squad.length}`);
  let favourite;

  await step("a row's star turns on and the Favourites tab shows it alone with the count 1", async () => {
    // The top row on screen (the grid keeps its rows in no order of their own).
    favourite = await session.run(`return document.querySelector(".grid-body .grid-row[aria-rowindex='2']").getAttribute("data-uid");`);
    const star = `//div[@data-uid='${favourite}']//button[contains(@class,'star-button')]`;
    await clickAt(session, star, "the first row's star");
    const shown = () => session.run(`return { star: document.querySelector(".grid-row[data-uid='${favourite}'] .star-button")?.className ?? null,
      toast: document.querySelector(".toast .toast-text")?.textContent ?? null,
      error: document.querySelector(".top-error")?.textContent ?? null };`);
    await until("the star on", async () => (await shown()).star === "star-button on", 30000).catch(async (err) => {
      screenshot("10-favourite-star-not-on");
      const members = sql(catalog, "SELECT count(*) AS n FROM shortlist_members")[0].n;
      throw new Error(`${err.message}: ${JSON.stringify(await shown())}, ${members} member rows`);
    });
    await until("the Favourites tab with 1", async () => (await tabCount(session, "★ Favourites")) === "1", 30000);
    screenshot("10-favourite-star");
    await session.click(TAB("★ Favourites"), "the Favourites tab");
    await listShows(session, [favourite], "the Favourites tab");
    screenshot("10b-favourites-tab");
  });

  let listId;
  await step("+ New list adds its tab with the count 0", async () => {
    await session.click("//button[normalize-space()='+ New list']", "+ New list");
    await session.type("//input[@aria-label='List name']", "Squad\uE007");
    await until("the Squad tab with 0", async () => (await tabCount(session, "Squad")) === "0", 10000);
    [{ id: listId }] = sql(catalog, "SELECT id FROM shortlists WHERE name = 'Squad' AND kind = 'list'");
    screenshot("11-new-list");
  });

  const noted = squad[0];
  await step("the squad put on the list through the bridge and a note show in the bar and the list", async () => {
    for (const [i, uid] of squad.entries()) {
      const { reply, error } = await call("set_shortlist_member", { listId, uid, member: true, priority: i % 4 });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.equal(reply, i % 4);
    }
    const { error } = await call("set_player_note", { uid: noted, note: "Watch his knee" });
    assert.equal(error, undefined, JSON.stringify(error));
    // Rename reloads the bar's lists.
    await session.click(TAB("Squad"), "the Squad tab");
    await session.click("//span[@class='list-actions']/button[normalize-space()='Rename']", "Rename");
    await session.run(`const i = document.querySelector("input[aria-label='List name']");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(i, "");
      i.dispatchEvent(new Event("input", { bubbles: true })); return true;`);
    await session.type("//input[@aria-label='List name']", "My squad\uE007");
    await until(`the My squad tab with ${squad.length}`, async () => (await tabCount(session, "My squad")) === String(squad.length), 10000);
    assert.equal(await tabCount(session, "Squad"), null, "the old name is gone");
    await listShows(session, squad, "the My squad tab");
    await until("the note mark", () => session.run(`return document.querySelector(".grid-row[data-uid='${noted}'] .mark-note") !== null;`), 10000);
    screenshot("12-list-filled-and-renamed");
  });
  const tabsBefore = await tabs(session);
  await quit(session);

  // The same world 400 days on, loaded from the start screen.
  run(savegen, ["--players", String(PLAYERS), "--seed", "42", "--advance-days", "400", "--out", path.join(games, `${LATER}.fm`), "--lang-db", langDb]);
  session = await startHost(driver);
  await step("the later save joins the career: the same tabs and counts, and its departed members named under the bar", async () => {
    await session.click(SAVE_ENTRY("saves-folder", LATER), "the later save's entry");
    await until("the players list of the later save", async () => {
      const scouting = "//div[@role='dialog'][.//h2[@id='scouting-title']]//button[contains(@class,'btn-primary')]";
      if (await session.run(`return document.getElementById("scouting-title") !== null;`)) await session.click(scouting, "the scouting choice");
      return new RegExp(LATER).test((await activeSource(session)) ?? "");
    }, 300000);
    const careers = sql(catalog, "SELECT DISTINCT career_id FROM snapshots s JOIN shortlists l USING (career_id)");
    assert.equal(careers.length, 1, "one career holds the lists");
    await until("the same tabs and counts", async () => JSON.stringify(await tabs(session)) === JSON.stringify(tabsBefore), 20000);
    const second = path.join(data, "snapshots", activeFile());
    const gone = sql(second, `ATTACH DATABASE '${first}' AS old;
      SELECT o.name FROM old.players o LEFT JOIN main.players p ON p.uid = o.uid
      WHERE o.uid IN (${squad.map((u) => `'${u}'`).join(",")}) AND p.uid IS NULL ORDER BY o.name`).map((r) => r.name);
    assert.ok(gone.length > 0, "some of the squad left the world");
    // The changes banner may come in above the list as the tab is clicked and
    // move it away from the click: click until the tab is the one chosen.
    await until("the My squad tab chosen", async () => {
      await session.click(TAB("My squad"), "the My squad tab");
      return session.run(`return [...document.querySelectorAll("[role=tab][aria-selected=true]")]
        .some((t) => t.textContent.startsWith("My squad"));`);
    }, 20000);
    const note = await until("the missing players' note", () => session.run(`return [...document.querySelectorAll(".lists-note")]
      .map((n) => n.textContent).find((t) => t.startsWith("Not in this save")) ?? null;`), 20000);
    const [, n, names] = note.match(/^Not in this save \((\d+)\): (.*)\. They stay on the list in case they return\.$/);
    assert.equal(Number(n), gone.length, note);
    assert.deepEqual(names.split(", ").sort(), [...gone].sort(), note);
    await sleep(500);
    screenshot("13-later-save-missing");
  });

  await step("Delete list with its confirmation removes the tab and every member row", async () => {
    await session.click("//span[@class='list-actions']/button[normalize-space()='Delete list']", "Delete list");
    await session.click("//*[@role='dialog']//button[normalize-space()='Delete list']", "the confirmation");
    await until("the tab gone", async () => (await tabCount(session, "My squad")) === null && (await tabs(session)).length > 0, 10000);
    screenshot("14-list-deleted");
    assert.deepEqual(sql(catalog, `SELECT count(*) AS n FROM shortlist_members WHERE shortlist_id = '${listId}'`), [{ n: 0 }]);
    assert.deepEqual(sql(catalog, `SELECT count(*) AS n FROM shortlists WHERE id = '${listId}'`), [{ n: 0 }]);
  });
  await quit(session);
}

// ---- the player card ----
// The card opened from the list on the first load of the career: its header
// and deal against the snapshot's row, stepping, the tabs, the best roles'
// gems, the copy button, My scouting kept over a restart, the star's undo
// and the row menu's new list. It leaves the career's lists and notes as it
// found them.
const KEY = { ctrl: "\uE009", down: "\uE015", up: "\uE013", escape: "\uE00C" };
async function keys(session, ...chords) {
  for (const chord of chords) {
    const down = chord.map((value) => ({ type: "keyDown", value }));
    const up = [...chord].reverse().map((value) => ({ type: "keyUp", value }));
    await session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
    await session.call("DELETE", "/actions");
  }
}
function pounds(n) {
  const magnitude = (v) => v >= 1e9 ? `${(v / 1e9).toFixed(2)}bn` : v >= 1e8 ? `${Math.round(v / 1e6)}m`
    : v >= 1e6 ? `${(v / 1e6).toFixed(1)}m` : v >= 1e3 ? `${Math.round(v / 1e3)}k` : String(Math.round(v));
  return `${n < 0 ? "\u2212" : ""}£${magnitude(Math.abs(n))}`;
}
const MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const dateText = (d) => {
  const [y, m, day] = d.split("-").map(Number);
  return `${day} ${MONTH_NAMES[m - 1]} ${y}`;
};
const shownCard = (session) => session.run(`const c = document.querySelector(".player-card");
  if (!c) return null;
  const term = (t) => [...c.querySelectorAll(".deal-term")].find((d) => d.querySelector("dt").textContent === t)
    ?.querySelector(".deal-line")?.textContent ?? null;
  return { label: c.getAttribute("aria-label"), name: c.querySelector(".card-name")?.textContent ?? null,
    facts: [...(c.querySelector(".card-facts")?.children ?? [])].map((e) => e.textContent),
    value: term("Value"), wage: term("Wage"), contract: term("Contract"),
    tabs: [...c.querySelectorAll(".card-tab")].map((t) => t.textContent) };`);
const rowUid = (session, index) => session.run(`return document.querySelector(".grid-body .grid-row[aria-rowindex='${index + 2}']")?.getAttribute("data-uid") ?? null;`);
const cardOf = async (session, uid, name) => {
  const card = await until(`the card of ${name}`, async () => {
    const c = await shownCard(session);
    return c && c.label === `${name}, player card` && c.value !== null ? c : null;
  }, 20000);
  // Three frames on, the header's frame and the next (with the blocks drawn
  // after it) have reached the window, for a screenshot.
  await session.runAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);
  return card;
};
const nameOf = (snapshot, uid) => sql(snapshot, `SELECT name FROM players WHERE uid = '${uid}'`)[0].name;
async function openFromSearch(session, snapshot, uid) {
  const name = nameOf(snapshot, uid);
  await session.run(`const input = document.querySelector("input[aria-label='Search players by name or club']");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(name)});
    input.dispatchEvent(new Event("input", { bubbles: true })); input.form.requestSubmit(); return true;`);
  await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, `the row of ${name}`);
  return cardOf(session, uid, name);
}
async function clearSearch(session) {
  await session.run(`const input = document.querySelector("input[aria-label='Search players by name or club']");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true })); input.form.requestSubmit(); return true;`);
  await until("the whole list again", async () => (await gridRows(session)).length >= 12, 20000);
}
const closeCard = async (session) => {
  await keys(session, [KEY.escape]);
  await until("the card closed", async () => (await shownCard(session)) === null, 10000);
};
// Milliseconds from a row's click to the card's header and deal drawn, at the next frame.
const cardTiming = (session, index) => session.runAsync(`
  const finish = arguments[arguments.length - 1];
  const row = document.querySelector(".grid-body .grid-row[aria-rowindex='${index + 2}']");
  const holds = () => document.querySelector(".player-card .card-header .card-name") && document.querySelector(".player-card .deal .deal-term");
  const t0 = performance.now();
  row.click();
  const check = () => holds() ? requestAnimationFrame(() => finish(performance.now() - t0)) : setTimeout(check, 1);
  check();`);

// Opens the save the first steps loaded from the start screen and waits for
// the list's first rows; gives the active snapshot's file.
async function openTheLoadedSave(session) {
  await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
  await until("the first rows", async () => (await gridRows(session)).length >= 12, 30000);
  await closeGreetings(session);
  const active = sql(catalog, "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id")[0].file;
  return path.join(data, "snapshots", active);
}

async function playerCardInTheWindow() {
  const session = await startHost(driver);
  try {
    const snapshot = await openTheLoadedSave(session);
    const [{ clubName }] = sql(snapshot, "SELECT json_extract(value, '$.club_name') AS clubName FROM meta WHERE key = 'manager'");
    const created = [];
    let uid;
    let name;

    await step("a click on a row opens his card, its header and deal as his snapshot row gives them", async () => {
      uid = await rowUid(session, 0);
      const [p] = sql(snapshot, `SELECT name, age, nation, club_name, club_state, value, value_state, wage, contract_end FROM players WHERE uid = '${uid}'`);
      name = p.name;
      await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "the first row");
      const c = await cardOf(session, uid, name);
      assert.equal(c.name, name);
      const free = p.club_state === "no_registration";
      const facts = [`${p.age} years old`, p.nation, free ? "Unattached" : p.club_name];
      assert.deepEqual(c.facts.slice(0, 3), facts);
      assert.equal(c.value, free ? "Free" : p.value_state === "ok" ? pounds(p.value) : c.value);
      assert.equal(c.wage, `${pounds(p.wage)} / wk`);
      assert.equal(c.contract, free ? "—" : dateText(p.contract_end));
      screenshot("40-card-opened");
    });

    await step('"]" and Ctrl+Down open the next rows\' players, "[" the one before, and Escape closes the card', async () => {
      const [second, third] = [await rowUid(session, 1), await rowUid(session, 2)];
      await keys(session, ["]"]);
      await cardOf(session, second, nameOf(snapshot, second));
      await keys(session, [KEY.ctrl, KEY.down]);
      await cardOf(session, third, nameOf(snapshot, third));
      screenshot("41-card-stepped");
      await keys(session, ["["]);
      await cardOf(session, second, nameOf(snapshot, second));
      await closeCard(session);
    });

    await step("the card's header and deal: time from a row's click (5 repetitions)", async () => {
      const times = [];
      for (let i = 0; i < 5; i++) {
        times.push(await cardTiming(session, i));
        await closeCard(session);
      }
      const sorted = [...times].sort((a, b) => a - b);
      console.log(`  card header and deal drawn: ${sorted.map((t) => t.toFixed(0)).join(", ")} ms (median ${sorted[2].toFixed(0)} ms)`);
    });

    await step("a player of 23 or under with an outlook shows the Outlook tab with its figures", async () => {
      const [young] = sql(snapshot, `SELECT uid FROM players WHERE age <= 21 AND pa > ca + 15 AND ca > 60 AND gender = 'Male' ORDER BY ca DESC LIMIT 1`);
      await openFromSearch(session, snapshot, young.uid);
      await until("the Outlook tab", async () => (await shownCard(session)).tabs.includes("Outlook"), 10000)
        .catch(() => undefined);
      assert.deepEqual((await shownCard(session)).tabs, ["Details", "Outlook", "Stats"]);
      await session.click("//div[contains(@class,'player-card')]//button[@role='tab' and normalize-space()='Outlook']", "the Outlook tab");
      await until("the outlook's figures", () => session.run(`return document.querySelector(".player-card .outlook-figures")?.textContent.includes("In a year") ?? false;`), 10000);
      await sleep(300);
      screenshot("42-card-outlook");
      await closeCard(session);
    });

    await step("on the career's first load a player of 30 shows only Details and Stats", async () => {
      const [old] = sql(snapshot, `SELECT uid FROM players WHERE age = 30 AND gender = 'Male' ORDER BY ca DESC LIMIT 1`);
      const c = await openFromSearch(session, snapshot, old.uid);
      await sleep(1000);  // both replies that decide the second tab
      assert.deepEqual((await shownCard(session)).tabs, ["Details", "Stats"], JSON.stringify(c));
      await closeCard(session);
      await clearSearch(session);
    });

    await step("the best roles show the gems for the manager's club, and the copy button puts the name on the X clipboard", async () => {
      await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "the first row");
      await cardOf(session, uid, name);
      await until(`Gems for ${clubName}`, () => session.run(`return [...document.querySelectorAll(".player-card .block-head span")]
        .some((s) => s.textContent === ${JSON.stringify(`Gems for ${clubName}`)});`), 20000);
      await session.click(`//button[@aria-label=${JSON.stringify(`Copy ${name} to paste into FM's search`)}]`, "the copy button");
      await until("the tick", () => session.run(`return document.querySelector(".copy-name.copied") !== null;`), 5000);
      assert.equal(execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" }), name);
      screenshot("43-card-gems-copied");
      await closeCard(session);
    });

    await step("a list from + New list, ticked with Target on the card with a note, closed at once: reopened, both are there", async () => {
      await session.click("//button[normalize-space()='+ New list']", "+ New list");
      await session.type("//input[@aria-label='List name']", "Card list\uE007");
      await until("the Card list tab", async () => (await tabCount(session, "Card list")) === "0", 10000);
      const [{ id }] = sql(catalog, "SELECT id FROM shortlists WHERE name = 'Card list'");
      created.push(id);
      await session.click(TAB("All players"), "the All players tab");
      await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "the first row");
      await cardOf(session, uid, name);
      await clickAt(session, "//section[contains(@class,'my-scouting')]//label[normalize-space()='Card list']/input", "the Card list box");
      const select = "//select[@aria-label='Priority on Card list']";
      await until("its priority", () => session.find(select), 10000);
      await session.run(`const s = document.evaluate(${JSON.stringify(select)}, document, null, 9, null).singleNodeValue;
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "2");
        s.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
      await until("Target stored", () => sql(catalog, `SELECT priority FROM shortlist_members WHERE shortlist_id = '${id}' AND player_uid = '${uid}'`)[0]?.priority === 2, 10000);
      await session.type("//textarea[@placeholder='Only you see this. Saved automatically.']", "Seen in the window");
      await keys(session, [KEY.escape]);
      await until("the note stored", () => sql(catalog, `SELECT note FROM player_notes WHERE player_uid = '${uid}'`)[0]?.note === "Seen in the window", 10000)
        .catch((err) => { throw new Error(`${err.message}: ${JSON.stringify(sql(catalog, "SELECT * FROM player_notes"))}`); });
      await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "the first row");
      await cardOf(session, uid, name);
      await until("the list ticked with Target and the note", () => session.run(`
        const box = [...document.querySelectorAll(".my-scouting label")].find((l) => l.textContent === "Card list")?.querySelector("input");
        return box?.checked === true && document.querySelector("select[aria-label='Priority on Card list']")?.value === "2"
          && document.querySelector(".my-scouting textarea")?.value === "Seen in the window";`), 10000);
      screenshot("44-card-my-scouting");
      await closeCard(session);
    });

    await step("the star adds a favourite, pressed again removes him, and Undo brings him back", async () => {
      const star = `//div[@data-uid='${uid}']//button[contains(@class,'star-button')]`;
      const on = () => session.run(`return document.querySelector(".grid-row[data-uid='${uid}'] .star-button")?.classList.contains("on") ?? null;`);
      await clickAt(session, star, "the star");
      await until("the star on", async () => (await on()) === true, 20000);
      await clickAt(session, star, "the star again");
      await until("the star off", async () => (await on()) === false, 20000);
      await until("the undo toast", () => session.run(`return document.querySelector(".toast .toast-text")?.textContent ?? null;`), 10000)
        .then((t) => assert.equal(t, `Removed ${name} from Favourites`));
      screenshot("45-star-undo-toast");
      await session.click("//div[contains(@class,'toast')]//button[normalize-space()='Undo']", "Undo");
      await until("the star on again", async () => (await on()) === true, 20000);
    });

    await step("a right click opens the row menu at the pointer, and + New list… makes a list with the player, counted 1 in the bar", async () => {
      const centre = await session.run(`const r = document.querySelector(".grid-row[data-uid='${uid}'] .cell-name").getBoundingClientRect();
        return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];`);
      // The button goes up over the menu's title: WebKit's driver reports a right button's release
      // as the main button's, with a click, which on the row itself would open the card.
      const pointer = (actions) => session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
      await pointer([{ type: "pointerMove", x: centre[0], y: centre[1], duration: 0 }, { type: "pointerDown", button: 2 }]);
      const at = await until("the row menu", () => session.run(`const m = document.querySelector(".row-menu[role='menu']");
        if (!m || m.style.visibility === "hidden") return null; const r = m.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), m.getAttribute("aria-label")];`), 10000);
      const title = await session.run(`const r = document.querySelector(".row-menu-title").getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
      await pointer([{ type: "pointerMove", x: title[0], y: title[1], duration: 0 }, { type: "pointerUp", button: 2 }]);
      assert.equal(await session.run(`return document.querySelector(".player-card") === null;`), true, "no card");
      assert.deepEqual(at, [centre[0], centre[1], `Actions for ${name}`]);
      await until("its lists", () => session.run(`return document.querySelector(".row-menu [role='menuitemcheckbox']") !== null;`), 10000);
      screenshot("46-row-menu");
      // The arrows wrap: up from the first item to the last, Compare…, then Open details, then
      // + New list….
      await keys(session, [KEY.up]);
      assert.equal(await session.run(`return document.activeElement?.textContent ?? null;`), "Compare…");
      await keys(session, [KEY.up], [KEY.up]);
      assert.equal(await session.run(`return document.activeElement?.textContent ?? null;`), "+ New list…");
      await keys(session, ["\uE007"]);
      await session.type("//form[@role='dialog']//label[span[normalize-space()='List name']]/input", "menu list\uE007");
      await until("the menu list tab with 1", async () => (await tabCount(session, "menu list")) === "1", 10000);
      created.push(sql(catalog, "SELECT id FROM shortlists WHERE name = 'menu list'")[0].id);
      screenshot("47-row-menu-new-list");
    });
    await quit(session);

    const again = await startHost(driver);
    try {
      await step("after a restart the list with Target and the note are still there, and the row carries its dots", async () => {
        await again.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
        await until("the first rows", async () => (await gridRows(again)).length >= 12, 30000);
        await until("the list and note dots", () => again.run(`const r = document.querySelector(".grid-row[data-uid='${uid}']");
          return r?.querySelector(".mark-list") !== null && r?.querySelector(".mark-note") !== null;`), 20000);
        await clickAt(again, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "his row");
        await cardOf(again, uid, name);
        await until("the list ticked with Target and the note", () => again.run(`
          const box = [...document.querySelectorAll(".my-scouting label")].find((l) => l.textContent === "Card list")?.querySelector("input");
          return box?.checked === true && document.querySelector("select[aria-label='Priority on Card list']")?.value === "2"
            && document.querySelector(".my-scouting textarea")?.value === "Seen in the window";`), 10000);
        screenshot("48-card-after-restart");
        await closeCard(again);
      });
      // Back as the later steps expect: no favourite, no note, none of these lists.
      const call = bridgeCall(again);
      await call("toggle_favourite", { uid });
      await call("set_player_note", { uid, note: "" });
      for (const id of created) await call("delete_shortlist", { id });
    } finally {
      await quit(again);
    }
  } catch (err) {
    await quit(session).catch(() => undefined);
    throw err;
  }
}

// ---- Share as image in the window ----
// The card's Share dialog with the real host: "Save PNG…" answered in the real
// save panel by typing a path through the X display, and "Copy image" on the
// wide shape read back from the X clipboard.
function pngHeader(bytes, what) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], `${what}: the PNG signature`);
  assert.equal(bytes.toString("ascii", 12, 16), "IHDR", `${what}: the header first`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}
const shareStatus = (session) => session.run(`return document.querySelector(".share-dialog .share-status")?.textContent ?? null;`);
const saveDialogShown = () => {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Save image$"], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false;
  }
};

async function shareInTheWindow() {
  const session = await startHost(driver);
  try {
    const snapshot = await openTheLoadedSave(session);
    const uid = await rowUid(session, 0);
    const name = nameOf(snapshot, uid);
    const DIALOG = "//div[@role='dialog'][.//h2[normalize-space()='Share as image']]";

    await step("Share on the card draws his picture, and Save PNG… answered in the save panel writes a 1080 × 1080 PNG", async () => {
      await clickAt(session, `//div[contains(@class,'grid-row') and @data-uid='${uid}']//span[contains(@class,'cell-name')]`, "the first row");
      await cardOf(session, uid, name);
      await clickAt(session, "//div[contains(@class,'player-card')]//button[normalize-space()='Share']", "Share");
      await until("the picture", () => session.run(`const c = document.querySelector(".share-dialog canvas");
        return c && !c.hidden && c.getAttribute("aria-label") === ${JSON.stringify(`Image of ${name}'s card`)} ? [c.width, c.height] : null;`), 20000)
        .then((size) => assert.deepEqual(size, [1080, 1080]));
      await sleep(300);
      screenshot("80-share-square");
      const folder = path.join(work, "share");
      fs.mkdirSync(folder, { recursive: true });
      const file = path.join(folder, "card.png");
      await clickAt(session, `${DIALOG}//button[normalize-space()='Save PNG…']`, "Save PNG…");
      const id = await dialogWindow("Save image");
      await sleep(500);
      rootShot("81-share-save-panel");
      await typePathInto(id, file);
      execFileSync("xdotool", ["key", "Return"]);
      // A completion offered for the typed path takes the first Return; the panel then needs a second.
      await sleep(1500);
      if (!fs.existsSync(file) && saveDialogShown()) execFileSync("xdotool", ["key", "Return"]);
      await until('"Saved."', async () => (await shareStatus(session)) === "Saved.", 30000);
      assert.deepEqual(pngHeader(fs.readFileSync(file), "the saved file"), { width: 1080, height: 1080 });
      assert.deepEqual(fs.readdirSync(folder), ["card.png"], "nothing else written");
      screenshot("82-share-saved");
    });

    await step("Copy image on the wide shape leaves a 1200 × 675 PNG on the X clipboard, and Escape closes Share before the card", async () => {
      await clickAt(session, `${DIALOG}//label[normalize-space()='Wide']/input`, "Wide");
      await until("the wide picture", () => session.run(`const c = document.querySelector(".share-dialog canvas");
        return c.width === 1200 && c.height === 675;`), 10000);
      await clickAt(session, `${DIALOG}//button[normalize-space()='Copy image']`, "Copy image");
      await until('"Copied."', async () => (await shareStatus(session)) === "Copied. Paste it into a post.", 30000);
      const copied = execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"]);
      assert.deepEqual(pngHeader(copied, "the clipboard"), { width: 1200, height: 675 });
      await sleep(300);
      screenshot("83-share-wide-copied");
      await keys(session, [KEY.escape]);
      await until("Share closed", () => session.run(`return document.querySelector(".share-dialog") === null;`), 10000);
      assert.equal((await shownCard(session))?.name, name, "the card stays open");
      await closeCard(session);
    });
  } finally {
    await quit(session);
  }
}

// ---- the card's Stats tab, Players like and Compare in the window ----
// For the player with the most club minutes this season: the Stats tab's
// "This season" totals against his row of player_stats, each pool button
// answered without an error, Players like with rows, and Compare with a
// second player of his position group found by name, with its table.
const IN_CARD = (rest) => `//div[contains(@class,'player-card')]${rest}`;
const thisSeasonTotals = (session) => session.run(`const t = document.querySelector(".player-card table[aria-label='Season totals, all club games']");
  const row = [...(t?.querySelectorAll("tbody tr") ?? [])].find((r) => r.querySelector("th")?.textContent === "This season");
  if (!row) return null;
  const heads = [...t.querySelectorAll("thead th")].map((h) => h.textContent);
  const cells = [...row.children].map((c) => c.textContent);
  return Object.fromEntries(heads.map((h, i) => [h, cells[i]]));`);
// The tab's answer once it has one: its charts, its empty text or its failure.
const statsAnswer = (session) => session.run(`const c = document.querySelector(".player-card");
  const failed = c?.querySelector(".stats-failed")?.textContent ?? null;
  if (failed !== null) return { failed };
  if (c?.querySelector(".stats-none")) return { none: c.querySelector(".stats-none").textContent };
  return c?.querySelector(".stats-pizza .pizza-slice, .stats-bars .stat-bar-row") ? { drawn: true } : null;`);
async function statsOverlaysInTheWindow() {
  const session = await startHost(driver);
  try {
    const snapshot = await openTheLoadedSave(session);
    const [him] = sql(snapshot, `SELECT s.uid, s.pos_group, s.apps, s.starts, s.minutes, s.goals, s.assists
      FROM player_stats s JOIN players p ON p.uid = s.uid
      WHERE s.minutes >= ${STATS_FLOOR} AND s.apps > 0 AND p.name IS NOT NULL
      ORDER BY s.minutes DESC, CAST(s.uid AS INTEGER) LIMIT 1`);
    assert.ok(him, "a player with club games this season");
    const [other] = sql(snapshot, `SELECT s.uid, p.name FROM player_stats s JOIN players p ON p.uid = s.uid
      WHERE s.pos_group = '${him.pos_group}' AND s.uid <> '${him.uid}' AND s.minutes >= ${STATS_FLOOR} AND p.name IS NOT NULL
      ORDER BY s.minutes DESC, CAST(s.uid AS INTEGER) LIMIT 1`);
    const name = nameOf(snapshot, him.uid);

    await step("the Stats tab's This season totals are his row of player_stats", async () => {
      await openFromSearch(session, snapshot, him.uid);
      await session.click(IN_CARD("//button[@role='tab' and normalize-space()='Stats']"), "the Stats tab");
      const totals = await until("the season totals", () => thisSeasonTotals(session), 20000);
      assert.deepEqual(
        [totals.Games, totals.Minutes, totals.Goals, totals.Assists],
        [`${him.apps}${him.starts !== him.apps ? ` (${him.starts})` : ""}`, him.minutes.toLocaleString("en-GB"), String(him.goals), String(him.assists)],
        JSON.stringify({ totals, him }),
      );
      const answer = await until("the tab's charts", () => statsAnswer(session), 20000);
      assert.deepEqual(answer, { drawn: true });
      await sleep(300);
      screenshot("88-stats-tab");
    });

    await step("each pool button of the Stats tab answers without an error", async () => {
      const buttons = await session.run(`return [...document.querySelectorAll(".player-card [aria-label='Compared with'] button")]
        .map((b) => ({ label: b.textContent, disabled: b.disabled }));`);
      assert.equal(buttons.length, 3, JSON.stringify(buttons));
      // The league first when the save runs his league, then the others, and the first again.
      const order = [...buttons.slice(1), ...buttons.slice(0, 1)].filter((b) => !b.disabled);
      assert.ok(order.length >= 2, JSON.stringify(buttons));
      for (const [i, b] of order.entries()) {
        await session.run(`[...document.querySelectorAll(".player-card [aria-label='Compared with'] button")][${buttons.indexOf(b)}].click(); return true;`);
        await until(`${b.label} chosen`, () => session.run(`return [...document.querySelectorAll(".player-card [aria-label='Compared with'] button")][${buttons.indexOf(b)}]
          ?.getAttribute("aria-pressed") === "true";`), 20000);
        const answer = await until(`the tab's answer for ${b.label}`, () => statsAnswer(session), 20000);
        assert.equal(answer.failed, undefined, `${b.label}: ${answer.failed}`);
        if (b.label === "Squad") screenshot("89-stats-squad-pool");
        if (i === 0) assert.ok(answer.drawn || answer.none, JSON.stringify(answer));
      }
      await session.run(`localStorage.removeItem("quorvane.stats.pool"); return true;`);
    });

    await step("Players like opens from the card and lists players", async () => {
      await session.click(IN_CARD("//div[contains(@class,'card-actions')]//button[normalize-space()='Find similar players']"), "Find similar players");
      const dialog = "//div[@role='dialog'][@aria-labelledby='players-like-title']";
      const answered = () => session.run(`const d = document.querySelector(".players-like");
        if (!d) return null;
        if (d.querySelector(".players-like-row")) return "rows";
        return d.querySelector(".similar-empty, .players-like-failed")?.textContent ?? null;`);
      let answer = await until("Players like's answer", answered, 30000);
      if (answer !== "rows") {
        // Widen it as the empty text says: any level, then the lowest style.
        await session.run(`document.querySelector(".players-like .segmented button").click();
          const range = document.querySelector(".players-like input[type='range']");
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(range, "50");
          range.dispatchEvent(new Event("input", { bubbles: true }));
          return true;`);
        answer = await until("rows after widening", async () => ((await answered()) === "rows" ? "rows" : null), 30000)
          .catch(async () => answered());
      }
      assert.equal(answer, "rows", `Players like answers: ${answer}`);
      assert.equal(await session.run(`return document.querySelector("#players-like-title")?.textContent;`), `Players like ${name}`);
      await sleep(300);
      screenshot("90-players-like");
      await keys(session, [KEY.escape]);
      await until("Players like closed", async () => !(await session.find(dialog)), 10000);
      assert.ok(await shownCard(session), "the card stays open");
    });

    await step("Compare with a second player found by name shows both and the stats compared", async () => {
      assert.ok(other, "a second player of his group with club games");
      await session.click(IN_CARD("//div[contains(@class,'card-actions')]//button[normalize-space()='Compare']"), "the card's Compare");
      const dialog = "//div[@role='dialog'][@aria-labelledby='compare-title']";
      await session.click(`${dialog}//button[contains(@class,'compare-add')]`, "Add a player");
      await session.type(`${dialog}//input[@aria-label='Search a player by name']`, other.name);
      const hit = `${dialog}//ul[@aria-label='Players found']//button[b[normalize-space()=${JSON.stringify(other.name)}]]`;
      await until("the search's hits", () => session.find(hit), 20000);
      await sleep(300);
      screenshot("91-compare-search");
      await session.click(hit, `the hit ${other.name}`);
      const shown = await until("two cards and the stats compared", () => session.run(`const d = document.querySelector(".compare-dialog");
        const rows = d?.querySelectorAll("table[aria-label='Stats compared'] tbody tr").length ?? 0;
        const cards = [...(d?.querySelectorAll(".compare-card[data-uid]") ?? [])].map((c) => c.querySelector(".compare-name").textContent);
        return rows > 0 && cards.length === 2 && !cards.includes("…") ? { rows, cards } : null;`), 30000);
      assert.equal(shown.cards[0], name);
      assert.equal(shown.cards[1], other.name);
      await sleep(300);
      screenshot("92-compare-two");
      await keys(session, [KEY.escape]);
      await until("Compare closed", async () => !(await session.find(dialog)), 10000);
      await closeCard(session);
    });
  } finally {
    await quit(session);
  }
}

// ---- Try in XI in the window ----
// The card's Try in XI for the manager's club (no recruiting target is set):
// a player of another club and one of the club's own, each with the verdict
// the host's own reply for the same call gives, and "Find more" landing in
// Players with its "Better than" banner.
const shownTry = (session) => session.run(`const d = document.querySelector(".try-xi");
  if (!d) return null;
  return { title: d.querySelector("#try-xi-title")?.textContent ?? null, head: d.querySelector(".try-verdict-head")?.textContent ?? null,
    spots: d.querySelectorAll(".pitch .try-spot").length, tried: d.querySelector(".try-spot.tried .two-line-name")?.textContent ?? null,
    error: d.querySelector(".try-xi-error")?.textContent ?? null };`);
// The verdict's heading the page draws for a reply (CA and PA shown).
function tryHead(reply) {
  const placed = reply.placed === null ? null : reply.xi[reply.placed];
  if (reply.ownPlayer) return `Already at ${reply.clubName}`;
  return placed ? `Starts at ${placed.label}, ${placed.role}` : "Wouldn\u2019t start";
}

async function tryInXiInTheWindow() {
  const session = await startHost(driver);
  try {
    const snapshot = await openTheLoadedSave(session);
    const [{ club, clubName }] = sql(snapshot, `SELECT json_extract(value, '$.club_uid') AS club,
      json_extract(value, '$.club_name') AS clubName FROM meta WHERE key = 'manager'`);
    const call = bridgeCall(session);
    const tryAt = async (uid, name, shot) => {
      await openFromSearch(session, snapshot, uid);
      const { reply, error } = await call("try_in_xi", { club, player: uid, formation: null });
      assert.equal(error, undefined, JSON.stringify(error));
      await session.click("//div[contains(@class,'player-card')]//button[normalize-space()='Try in XI']", "Try in XI");
      const shown = await until("the Try in XI verdict", async () => {
        const t = await shownTry(session);
        return t && (t.head || t.error) ? t : null;
      }, 30000);
      assert.equal(shown.error, null);
      assert.equal(shown.title, `Try ${name} in your XI`);
      assert.equal(shown.head, tryHead(reply));
      assert.equal(shown.spots, reply.xi.length);
      assert.equal(shown.tried === null, reply.placed === null, "the tried spot marked only when placed");
      await sleep(300);
      screenshot(shot);
      return reply;
    };

    let reply;
    await step(`Try in XI on a card tries the player at ${clubName} and shows the host's verdict`, async () => {
      const [p] = sql(snapshot, `SELECT uid, name FROM players WHERE club_uid IS NOT '${club}' AND ca IS NOT NULL
        AND gender = 'Male' ORDER BY ca DESC, CAST(uid AS INTEGER) LIMIT 1`);
      reply = await tryAt(p.uid, p.name, "85-try-in-xi");
      assert.equal(reply.ownPlayer, false);
    });

    await step(`"Find more" closes the dialog and the card and shows the Better search in Players`, async () => {
      await session.click("//div[contains(@class,'try-xi')]//button[starts-with(normalize-space(), 'Find more who')]", "Find more");
      await until("the dialog and the card closed", async () => (await shownTry(session)) === null && (await shownCard(session)) === null, 10000);
      const banner = await until("the Better than banner", () => session.run(`return document.querySelector(".search-banner-better")?.textContent ?? null;`), 30000);
      assert.ok(banner.startsWith("Better than "), banner);
      assert.ok(banner.includes(`for ${clubName}`), banner);
      await until("its rows or its empty text", () => session.run(`return document.querySelector(".grid-body .grid-row[data-uid], .results-empty") !== null;`), 30000);
      screenshot("86-try-in-xi-find-more");
      await session.click("//div[contains(@class,'search-banner-better')]//button[normalize-space()='Clear']", "Clear");
      await until("the banner gone", () => session.run(`return document.querySelector(".search-banner-better") === null;`), 10000);
    });

    await step(`a player of ${clubName} is already there, and Escape closes the dialog before the card`, async () => {
      const [own] = sql(snapshot, `SELECT uid, name FROM players WHERE club_uid = '${club}' AND ca IS NOT NULL
        ORDER BY ca DESC, CAST(uid AS INTEGER) LIMIT 1`);
      const r = await tryAt(own.uid, own.name, "87-try-in-xi-own-player");
      assert.equal(r.ownPlayer, true);
      await keys(session, [KEY.escape]);
      await until("the dialog closed", async () => (await shownTry(session)) === null, 10000);
      assert.notEqual(await shownCard(session), null, "the card stays open");
      await closeCard(session);
      await clearSearch(session);
    });
  } finally {
    await quit(session).catch(() => undefined);
  }
}

// ---- My squad in the window ----
// The section for the human manager's club on the first save (its squad list
// against SQL, each view against the host's own reply for the same formation,
// the gap and "More" hand-offs, the pitch in a narrow and a wide window), and
// the changes banner once the same career's later save is loaded.
const SECTION_BUTTON = (name) => `//nav[@aria-label='Sections']//button[normalize-space()='${name}']`;
const SQUAD_TAB = (name) => `//nav[@aria-label='Squad views']//button[starts-with(normalize-space(), '${name}')]`;
const shownSection = (session) => session.run(`return document.querySelector(".section-body")?.getAttribute("data-section") ?? null;`);
const squadBodyText = (session) => session.run(`return document.querySelector(".squad-body")?.innerText ?? "";`);

// Every row of the squad list, scrolled through: uid and team.
async function squadRows(session) {
  const seen = new Map();
  const totalRows = await until("the squad list's count", async () => {
    const t = await total(session);
    const m = t.match(/^([\d,]+) players?$/);
    return m ? Number(m[1].replace(/,/g, "")) : null;
  }, 30000);
  for (let top = 0; ; top += 400) {
    const { rows, end } = await session.run(`const b = document.querySelector(".grid-body");
      b.scrollTop = arguments[0];
      return { end: b.scrollTop + b.clientHeight >= b.scrollHeight - 2,
        rows: [...document.querySelectorAll(".grid-body .grid-row[data-uid]")]
          .map((r) => [r.getAttribute("data-uid"), r.querySelector(".cell-team")?.textContent.trim() ?? ""]) };`, top);
    await sleep(150);
    for (const [uid, team] of rows) seen.set(uid, team);
    if (end && seen.size >= totalRows) break;
    if (top > 200000) break;
  }
  await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
  return { total: totalRows, rows: seen };
}

async function openSquadTab(session, name, ready) {
  await session.click(SQUAD_TAB(name), `the ${name} tab`);
  return until(`the ${name} view`, async () => {
    const text = await squadBodyText(session);
    if (/^(Working out the squad…|Searching for players who'd beat your XI…|Reading contracts…)$/.test(text.trim())) return null;
    return (await session.run(`return document.querySelector(${JSON.stringify(ready)}) !== null || document.querySelector(".squad-error") !== null;`)) ? text : null;
  }, 120000);
}

async function noSquadError(session, what) {
  const error = await session.run(`return document.querySelector(".squad-error")?.textContent ?? null;`);
  assert.equal(error, null, `${what}: ${error}`);
}

// The page's short name of a chip or spot.
const shortOf = (name) => {
  const w = (name ?? "").split(" ").filter(Boolean);
  return w.length === 0 ? "?" : w.length === 1 ? w[0] : `${[...w[0]][0]}. ${w.slice(1).join(" ")}`;
};

async function mySquadOnTheFirstSave(session, snapshot) {
  const call = bridgeCall(session);
  const [{ club }] = sql(snapshot, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
  const ask = async (command, args) => {
    const { reply, error } = await call(command, args);
    assert.equal(error, undefined, `${command}: ${JSON.stringify(error)}`);
    return reply;
  };
  const teamsOf = (where) => new Map(sql(snapshot, `SELECT uid, coalesce(team_label, '') AS team FROM players WHERE ${where}`).map((r) => [r.uid, r.team]));

  await step("a first load of the career shows no changes banner", async () => {
    const changes = await ask("changes_since_last_load", { uid: club });
    assert.equal(changes.previousDate, null);
    await sleep(500);
    assert.equal(await session.run(`return document.querySelector(".changes-banner") !== null;`), false);
  });

  await step("My squad lists the club's own players and those on loan there, as SQL gives them, with their teams", async () => {
    await session.click(SECTION_BUTTON("My squad"), "My squad");
    const { total: n, rows } = await squadRows(session);
    const want = teamsOf(`club_uid = '${club}'`);
    assert.equal(n, want.size, "the count");
    assert.deepEqual([...rows.keys()].sort(), [...want.keys()].sort(), "the rows");
    for (const [uid, team] of rows) assert.equal(team === "—" ? "" : team, want.get(uid), `the team of ${uid}`);
    screenshot("50-my-squad-list");
  });

  await step("Loaned out adds the players the club has out on loan", async () => {
    await session.click("//div[@aria-label='Who to show']//button[normalize-space()='Loaned out']", "Loaned out");
    const want = teamsOf(`club_uid = '${club}' OR (loan_parent_uid = '${club}' AND on_loan = 1)`);
    await until("the loaned-out players in the count", async () => (await total(session)).startsWith(`${want.size.toLocaleString("en-GB")} player`), 30000);
    const { rows } = await squadRows(session);
    assert.deepEqual([...rows.keys()].sort(), [...want.keys()].sort());
    await session.click("//div[@aria-label='Who to show']//button[normalize-space()='Loaned out']", "Loaned out again");
    screenshot("51-my-squad-loaned-out");
  });

  let analysis;
  await step("Depth draws the host's rows and chips for the club", async () => {
    await openSquadTab(session, "Depth", ".depth-grid");
    await noSquadError(session, "Depth");
    analysis = await ask("squad_analysis", { query: { uid: club, formation: null } });
    const drawn = await session.run(`return [...document.querySelectorAll(".depth-grid tbody tr")].map((tr) => ({
      group: tr.querySelector("th").firstChild.textContent.trim(),
      cells: [...tr.querySelectorAll("td")].map((td) => [...td.querySelectorAll(".depth-chip")].map((c) => c.textContent.trim())) }));`);
    assert.deepEqual(drawn, analysis.depth.map((row) => ({
      group: row.group,
      cells: row.cells.map((cell) => cell.players.map((p) => `${shortOf(p.name)} ${p.age ?? "?"} · ${p.ca ?? "–"}`)),
    })));
    screenshot("52-my-squad-depth");
  });

  let formation;
  await step("a formation chosen in Depth is the one Needs draws, matching the host's reply in each mode", async () => {
    const other = analysis.formations.find((f) => f.id !== analysis.formation) ?? analysis.formations[0];
    formation = other.id;
    await session.click(`//div[@aria-label='Formation']//button[normalize-space()=${JSON.stringify(other.label)}]`, `the formation ${other.label}`);
    await until("the formation checked", () => session.run(`return document.querySelector("[aria-label='Formation'] [aria-checked='true']")?.textContent ?? null;`)
      .then((t) => t === other.label), 60000);
    for (const [button, mode] of [["Affordable", "affordable"], ["Would join", "wouldJoin"], ["Any player", "any"]]) {
      if (mode === "affordable") await openSquadTab(session, "Needs", ".pitch");
      else {
        await session.click(`//div[@aria-label='Who counts']//button[normalize-space()='${button}']`, button);
        await until(`Needs in ${button}`, async () => (await session.run(`return document.querySelector("[aria-label='Who counts'] [aria-checked='true']")?.textContent ?? null;`)) === button
          && (await session.run(`return document.querySelector(".pitch") !== null;`)), 120000);
      }
      await noSquadError(session, `Needs ${mode}`);
      const needs = await ask("squad_needs", { uid: club, formation, mode });
      const drawn = await session.run(`return {
        label: document.querySelector(".pitch").getAttribute("aria-label"),
        spots: [...document.querySelectorAll(".pitch-spot .spot-starter .spot-name")].map((e) => e.textContent.trim()),
        gains: [...document.querySelectorAll(".needs-table tbody tr")].map((tr) => tr.querySelector("td:nth-child(3) .squad-name").textContent.trim()) };`);
      assert.equal(drawn.label, `${formation}: your XI with the best signing for each slot`);
      assert.deepEqual(drawn.spots, needs.slots.map((s) => (s.starter ? shortOf(s.starter.name) : "Nobody")), `${mode}: the eleven spots`);
      const rows = needs.slots.map((s, i) => ({ s, i })).filter(({ s }) => s.best)
        .sort((a, b) => (b.s.gain ?? 0) - (a.s.gain ?? 0) || a.i - b.i).map(({ s }) => s.best.name || "Unnamed");
      const broke = mode === "affordable" && (needs.transferBudget ?? 0) <= 0 && (needs.wageRoom ?? 0) <= 0;
      assert.deepEqual(drawn.gains, broke ? [] : rows, `${mode}: the gains table`);
      screenshot(`53-my-squad-needs-${mode}`);
    }
  });

  await step("Profile and Home-grown draw the host's players", async () => {
    await openSquadTab(session, "Profile", ".profile-chart");
    await noSquadError(session, "Profile");
    const reply = await ask("squad_analysis", { query: { uid: club, formation } });
    assert.equal(await session.run(`return document.querySelectorAll(".profile-chart circle").length;`), reply.profile.length, "a dot each");
    assert.equal(await session.run(`return document.querySelectorAll(".ladder-row").length;`), reply.profile.filter((p) => (p.wage ?? 0) > 0).length, "a ladder row for each paid player");
    screenshot("54-my-squad-profile");
    await openSquadTab(session, "Home-grown", ".squad-counts");
    await noSquadError(session, "Home-grown");
    const hg = reply.homeGrown;
    const counts = await session.run(`return [...document.querySelectorAll(".squad-count-n")].map((e) => Number(e.textContent));`);
    assert.deepEqual(counts, [hg.clubTrained.length, hg.nationTrained.length, Math.max(0, hg.senior - hg.clubTrained.length - hg.nationTrained.length)]);
    screenshot("55-my-squad-homegrown");
  });

  await step("Contracts draws the host's advice in its two tables", async () => {
    await openSquadTab(session, "Contracts", ".squad-counts");
    await noSquadError(session, "Contracts");
    const reply = await ask("squad_contracts", { uid: club, formation, everyone: false });
    const drawn = await session.run(`return [...document.querySelectorAll(".contracts-table")].map((t) => [...t.querySelectorAll("tbody tr")]
      .map((tr) => tr.querySelector(".squad-name").textContent.trim()));`);
    const first = reply.players.filter((p) => p.firstTeam).map((p) => p.name || "Unnamed");
    const rest = reply.players.filter((p) => !p.firstTeam).map((p) => p.name || "Unnamed");
    assert.deepEqual(drawn, [first, rest].filter((l) => l.length));
    screenshot("56-my-squad-contracts");
  });

  await step("Needs stands upright in a narrow window and lies across in a wide one", async () => {
    await openSquadTab(session, "Needs", ".pitch");
    const shape = () => session.run(`const r = document.querySelector(".pitch").getBoundingClientRect();
      return [document.querySelector(".pitch-box").clientWidth, r.width > r.height ? "across" : "upright"];`);
    // The window's smallest size: the pitch's column is then under 700 pixels.
    await resizeWindow(session, SIZES[1]);
    const [narrow, upright] = await shape();
    assert.ok(narrow <= 700, `the pitch's container ${narrow}`);
    assert.equal(upright, "upright");
    screenshot("57-my-squad-needs-upright");
    await resizeWindow(session, SIZES[0]);
    const [wide, across] = await shape();
    assert.ok(wide > 700, `the pitch's container ${wide}`);
    assert.equal(across, "across");
    screenshot("58-my-squad-needs-across");
  });

  await step("More on a gains row opens Players with its Better search", async () => {
    const row = "(//table[contains(@class,'needs-table')]//tbody/tr)[1]";
    if (!(await session.find(row))) {
      skip("More on a gains row", "no signing beats a starter in this world");
      return;
    }
    const shownMode = await session.run(`return document.querySelector("[aria-label='Who counts'] [aria-checked='true']").textContent;`);
    const mode = { Affordable: "affordable", "Would join": "wouldJoin", "Any player": "any" }[shownMode];
    await session.click(`${row}//button[normalize-space()='More']`, "More");
    await until("the Players section", async () => (await shownSection(session)) === "players", 10000);
    await until("the Better search's results", async () => /^[\d,]+ players?$/.test(await total(session)), 60000);
    const needs = await ask("squad_needs", { uid: club, formation, mode });
    const slot = needs.slots.map((s, i) => ({ s, i })).filter(({ s }) => s.best)
      .sort((a, b) => (b.s.gain ?? 0) - (a.s.gain ?? 0) || a.i - b.i)[0]?.s;
    const banner = await until("the Better than banner", () => session.run(`return document.querySelector(".search-banner-better")?.innerText ?? null;`), 20000);
    const position = slot.position.toUpperCase() === "STC" ? "ST" : slot.position.toUpperCase();
    assert.ok(banner.startsWith(`Better than ${slot.starter?.name ?? "the starter"} as ${slot.role} (${position})`), banner);
    screenshot("59-my-squad-more");
  });

  await step("a depth warning opens Players with the gap search", async () => {
    await session.click(SECTION_BUTTON("My squad"), "My squad");
    await openSquadTab(session, "Depth", ".depth-grid");
    const warning = await session.run(`const w = document.querySelector(".depth-warning"); if (!w) return null;
      const row = w.closest("tr"); return { text: w.textContent, group: row.querySelector("th").firstChild.textContent.trim() };`);
    if (!warning) {
      skip("a depth warning", "no gap in this club's depth");
      return;
    }
    const row = analysis.depth.find((r) => r.group === warning.group);
    await session.click("(//button[contains(@class,'depth-warning')])[1]", "the first warning");
    await until("the Players section", async () => (await shownSection(session)) === "players", 10000);
    await until("the gap search's results", async () => /^[\d,]+ players?$/.test(await total(session)), 60000);
    const cas = await session.run(`return [...document.querySelectorAll(".grid-body .grid-row[data-uid] .cell-ca")].map((c) => Number(c.textContent));`);
    const floor = row && row.starterLevel !== null && row.starterLevel >= 5 ? row.starterLevel - 5 : 0;
    for (const ca of cas) assert.ok(ca >= floor, `CA ${ca} at least ${floor}`);
    for (let i = 1; i < cas.length; i++) assert.ok(cas[i] <= cas[i - 1], "CA descending");
    screenshot("60-my-squad-gap-search");
  });
}

// The changes worth showing, as the page filters them.
const worthShowing = (items) => items.filter((i) => i.kind !== "ability"
  || (i.scope === "shortlist" && i.valueBefore !== null && i.valueAfter !== null && i.valueBefore !== i.valueAfter)
  || Math.abs((i.caAfter ?? 0) - (i.caBefore ?? 0)) >= 3);

// ---- the Staff section against SQL on the snapshot ----
const STAFF_ORDER = "ca IS NULL, ca DESC, CAST(uid AS INTEGER)";
const STAFF_KEYS = [
  "attacking", "defending", "fitness", "goalkeeping", "possession", "tactical", "technical", "set_pieces", "working_with_youngsters",
  "adaptability", "authority", "determination", "motivating", "people_management",
  "judging_player_ability", "judging_player_potential", "judging_staff_ability", "negotiating", "tactical_knowledge",
  "physiotherapy", "sports_science", "data_analysis",
];
const staffGridRows = (session) =>
  session.run(`return [...document.querySelectorAll(".staff .grid-body .grid-row[data-uid]")]
    .map((r) => ({ index: Number(r.getAttribute("aria-rowindex")) - 2, uid: r.getAttribute("data-uid"),
                   name: r.querySelector(".cell-name")?.textContent.trim() ?? "",
                   age: r.querySelector(".cell-age")?.textContent.trim() ?? "",
                   club: r.querySelector(".cell-club")?.textContent.trim() ?? "",
                   ca: r.querySelector(".cell-ca")?.textContent.trim() ?? "" }))
    .sort((a, b) => a.index - b.index);`);
const staffTotal = async (session) => {
  const text = await session.run(`return document.querySelector(".staff .results-count")?.textContent ?? "";`);
  const m = /^([\d,]+) staff$/.exec(text.trim());
  return m ? Number(m[1].replace(/,/g, "")) : null;
};
// The rows as the page should show them: name, age, the club or "Free agent", the CA.
const staffShown = (r) => ({
  uid: r.uid,
  name: r.name || "Unnamed",
  age: r.age === null ? "—" : String(r.age),
  club: r.employed ? r.club_name ?? "—" : "Free agent",
  ca: r.ca === null ? "—" : String(r.ca),
});
const staffSql = (snapshot, where, limit) =>
  sql(snapshot, `SELECT uid, name, age, employed, club_name, ca FROM staff WHERE ${where} ORDER BY ${STAFF_ORDER} LIMIT ${limit}`).map(staffShown);
// Waits until the grid's first rows and its count agree with `want` and `count`.
async function staffRowsShown(session, what, count) {
  return until(`${what}: the rows`, async () => {
    const n = await staffTotal(session);
    const rows = await staffGridRows(session);
    return n === count && (count === 0 || (rows.length && rows[0].index === 0)) ? rows : null;
  }, 60000);
}

async function staffInTheWindow(session, snapshot) {
  const [{ n: all }] = sql(snapshot, "SELECT count(*) AS n FROM staff");
  await step("the Staff section's first page in its default order matches SQL", async () => {
    await session.click(SECTION_BUTTON("Staff"), "Staff");
    const rows = await staffRowsShown(session, "the first page", all);
    const want = staffSql(snapshot, "1", rows.length);
    assert.ok(rows.length >= Math.min(12, all), `${rows.length} rows shown`);
    assert.deepEqual(rows.map(({ index, ...r }) => r), want, "name, age, club and CA of each uid, in SQL's order");
    screenshot("100-staff-search");
  });

  await step("a surname typed into the top staff search gives SQL's rows", async () => {
    // A plain surname of one of the first staff rows that names no club, so only names match.
    const names = sql(snapshot, `SELECT name FROM staff WHERE name GLOB '* *' ORDER BY ${STAFF_ORDER} LIMIT 50`).map((r) => r.name);
    const clubs = sql(snapshot, "SELECT lower(name) AS name FROM clubs").map((r) => r.name);
    const surname = names
      .map((n) => n.split(" ").at(-1))
      .find((w) => /^[A-Za-z]{4,}$/.test(w) && !clubs.some((c) => c.includes(w.toLowerCase())));
    assert.ok(surname, "a surname to search for");
    const where = `name_key LIKE '%${surname.toLowerCase()}%' OR lower(club_name) LIKE '%${surname.toLowerCase()}%'`;
    const [{ n }] = sql(snapshot, `SELECT count(*) AS n FROM staff WHERE ${where}`);
    await session.type("//input[@aria-label='Search staff by name or club']", surname);
    const rows = await staffRowsShown(session, `the search for ${surname}`, n);
    assert.deepEqual(rows.map(({ index, ...r }) => r), staffSql(snapshot, where, rows.length), `the rows for ${surname}`);
    screenshot("101-staff-surname");
  });

  await step("the staff card's attributes equal the staff member's in SQL", async () => {
    // The card's staff_lists makes the career's Favourites list when it has none: the steps after
    // these expect the career without one, so a list made here goes again below.
    const favouritesBefore = sql(catalog, "SELECT id FROM shortlists WHERE kind = 'favourites'").map((r) => r.id);
    const [first] = await staffGridRows(session);
    await session.click(`//div[contains(@class,'grid-row') and @data-uid='${first.uid}']//span[contains(@class,'cell-name')]`, "the first staff row");
    const shown = await until("the staff card's attributes", () => session.run(`const c = document.querySelector(".staff-card");
      const rows = c ? [...c.querySelectorAll(".attribute-row[data-key]")] : [];
      return rows.length ? { label: c.getAttribute("aria-label"),
        values: Object.fromEntries(rows.map((r) => [r.dataset.key, Number(r.querySelector(".attribute-value").textContent)])) } : null;`), 20000);
    const [{ name, attributes_json }] = sql(snapshot, `SELECT name, attributes_json FROM staff WHERE uid = '${first.uid}'`);
    // The card lays out the 22 staff attributes of its four groups; the row may hold more keys.
    const want = Object.fromEntries(Object.entries(JSON.parse(attributes_json)).filter(([k, v]) => STAFF_KEYS.includes(k) && typeof v === "number"));
    assert.equal(shown.label, `${name ?? "Unnamed"}, staff card`);
    assert.deepEqual(shown.values, want);
    screenshot("102-staff-card");
    await keys(session, [KEY.escape]);
    await until("the staff card closed", () => session.run(`return document.querySelector(".staff-card") === null;`), 10000);
    for (const { id } of sql(catalog, "SELECT id FROM shortlists WHERE kind = 'favourites'")) {
      if (favouritesBefore.includes(id)) continue;
      const { error } = await bridgeCall(session)("delete_shortlist", { id });
      assert.equal(error, undefined, `delete_shortlist: ${JSON.stringify(error)}`);
    }
  });

  await step("a role applied adds its columns and sorts by its score; Escape in the top search asks for everyone", async () => {
    await session.type("//input[@aria-label='Search staff by name or club']", KEY.escape);
    await staffRowsShown(session, "everyone again", all);
    await session.run(`const select = document.querySelector("select[aria-label='Role']");
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, select.querySelector("option:not([value=''])").value);
      select.dispatchEvent(new Event("change", { bubbles: true })); return true;`);
    await session.click("//form[@aria-label='Staff filters']//button[normalize-space()='Apply']", "Apply");
    await until("the Role fit column", () => session.run(`return document.querySelector(".staff .grid-heading.cell-role")?.getAttribute("aria-sort") === "descending"
      && document.querySelector(".staff .grid-row[data-uid] .cell-role .role-number") !== null;`), 60000);
    screenshot("103-staff-role-fit");
  });

  await step("Compare with my staff leaves the club's staff out", async () => {
    await session.click("//form[@aria-label='Staff filters']//button[normalize-space()='Compare with my staff']", "Compare with my staff");
    await until("the compare status line", () => session.run(`return document.querySelector(".compare-status") !== null;`), 60000);
    await until("the compared rows", () => session.run(`return document.querySelector(".staff .results-count b") !== null;`), 60000);
    const [{ club }] = sql(snapshot, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
    const clubName = sql(snapshot, `SELECT name FROM clubs WHERE uid = '${club}'`)[0]?.name;
    const clubs = await session.run(`return [...document.querySelectorAll(".staff .grid-row[data-uid] .cell-club")].map((c) => c.textContent);`);
    assert.ok(!clubs.includes(clubName), `no one from ${clubName}`);
    screenshot("104-staff-compare");
    await session.click("//p[contains(@class,'compare-status')]//button[normalize-space()='Clear']", "Clear");
    await until("the status line gone", () => session.run(`return document.querySelector(".compare-status") === null;`), 10000);
  });

  await step("Free agents shows SQL's unattached staff", async () => {
    await session.click("//form[@aria-label='Staff filters']//button[normalize-space()='Reset']", "Reset");
    await session.click("//form[@aria-label='Staff filters']//button[normalize-space()='Free agents']", "Free agents");
    await session.click("//form[@aria-label='Staff filters']//button[normalize-space()='Apply']", "Apply");
    const [{ n }] = sql(snapshot, "SELECT count(*) AS n FROM staff WHERE employed = 0");
    const rows = await staffRowsShown(session, "the free agents", n);
    assert.deepEqual(rows.map(({ index, ...r }) => r), staffSql(snapshot, "employed = 0", rows.length));
    screenshot("105-staff-free-agents");
    await session.click(SECTION_BUTTON("Players"), "Players");
  });
}

async function changesAfterTheLaterSave() {
  const LATER = "E2E world later";
  const session = await startHost(driver);
  const call = bridgeCall(session);
  const bannerText = () => session.run(`return document.querySelector(".changes-banner")?.innerText.replace(/\\s+/g, " ").trim() ?? null;`);
  try {
    await session.click(SAVE_ENTRY("saves-before", LATER), "the later save's entry");
    await until("the later save", async () => new RegExp(LATER).test((await activeSource(session)) ?? ""), 60000);
    const [{ club }] = sql(path.join(data, "snapshots", sql(catalog, "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id")[0].file),
      "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
    const { reply, error } = await call("changes_since_last_load", { uid: club });
    assert.equal(error, undefined, JSON.stringify(error));
    const shown = worthShowing(reply.items);

    await step("after the later save the banner counts the changes worth showing since the first load", async () => {
      assert.notEqual(reply.previousDate, null, "a previous load to compare with");
      assert.ok(shown.length > 0, "changes worth showing");
      const text = await until("the changes banner", bannerText, 30000);
      assert.match(text, new RegExp(`^◆ ${shown.length} changes? since your last load on `), text);
      screenshot("61-changes-banner");
    });

    await step("× keeps the banner away across section switches", async () => {
      await session.click("//div[contains(@class,'changes-banner')]//button[@aria-label='Hide until the next load']", "×");
      for (const name of ["Staff", "My squad", "Players"]) {
        await session.click(SECTION_BUTTON(name), name);
        await sleep(200);
        assert.equal(await bannerText(), null, `after ${name}`);
      }
    });

    await step("See them opens Changes with a line for every change worth showing, in the reply's order and topics", async () => {
      await session.run("location.reload(); return true;");
      await until("the banner after a reload", bannerText, 60000);
      await session.click("//div[contains(@class,'changes-banner')]//button[normalize-space()='See them']", "See them");
      await until("the Changes view", () => session.run(`return document.querySelector("nav[aria-label='Show']") !== null;`), 20000);
      const drawn = await session.run(`return [...document.querySelectorAll(".changes-feed section")].map((s) => ({
        topic: s.querySelector("h2").textContent,
        names: [...s.querySelectorAll(".changes-line .squad-name")].map((n) => n.textContent) }));`);
      const topics = [["Ability", ["ability", "ready"]], ["Youth intake", ["youth"]], ["Contracts", ["contract", "renewed"]],
        ["Injuries", ["injury"]], ["Moves and listings", ["listed", "moved", "joined", "left"]]];
      const want = topics.map(([topic, kinds]) => ({ topic, names: shown.filter((i) => kinds.includes(i.kind)).map((i) => i.name || "Unnamed") }))
        .filter((t) => t.names.length);
      assert.deepEqual(drawn, want);
      if (reply.items.some((i) => i.kind === "ready")) {
        assert.ok(await session.run(`return [...document.querySelectorAll(".changes-tag")].some((t) => t.textContent === "Ready");`), "a Ready line");
      }
      assert.equal(await bannerText(), null, "See them hides the banner");
      screenshot("62-changes-view");
    });
  } finally {
    await quit(session);
  }
}

// ---- filters and whole-search actions in the real window ----
// The filter bar's age and position tokens and the filter dialog's pace limit
// and nation, each checked against the same filter in SQL on the snapshot; a
// saved search that survives a restart and goes from its banner; the results
// saved as a new list; the CSV export answered in the real save dialog; and
// the value-for-money chart.
const SENTENCE = "//div[contains(@class,'filter-sentence')]";
const TOKEN = (label) => `${SENTENCE}//button[contains(@class,'token')][normalize-space()=${JSON.stringify(label)}]`;
const IN_DIALOG = (rest) => `//*[@role='dialog']${rest}`;
const sentenceText = (session) => session.run(`return document.querySelector(".filter-sentence")?.innerText ?? "";`);
const playersCount = (n) => `${n.toLocaleString("en-GB")} player${n === 1 ? "" : "s"}`;
const toastNow = (session) => session.run(`return document.querySelector(".toast:not(.top-error) .toast-text")?.textContent ?? null;`);

async function filtersThroughTheWindow() {
  let session = await startHost(driver);
  const open = async () => {
    await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
    await until("the players list's rows", async () => (await gridRows(session)).length > 0, 60000);
  };
  const snapshotNow = () => path.join(data, "snapshots", sql(catalog,
    "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id")[0].file);
  const countIs = (snapshot, where, what) => {
    const n = sql(snapshot, `SELECT count(*) AS n FROM players WHERE ${where}`)[0].n;
    return until(`${what}: ${playersCount(n)}`, async () => (await resultsCount(session)) === playersCount(n), 30000).then(() => n);
  };
  const order = "ca DESC, CAST(uid AS INTEGER)";
  let where = "gender = 'Male'";
  let snapshot;
  let sentence;
  let count;
  try {
    await open();
    snapshot = snapshotNow();
    await step("the filter bar reads the default search", async () => {
      await until("the default sentence", async () =>
        (await sentenceText(session)) === "Men's players at any position, of any age, of any ability, sorted by CA, highest first", 15000);
      screenshot("20-filter-bar");
    });
    await step("ages 18 to 21 from the age token and DC from the positions token match SQL", async () => {
      await session.click(TOKEN("any age"), "the age token");
      await session.type("//input[@aria-label='Age minimum']", "18");
      await session.type("//input[@aria-label='Age maximum']", "21");
      screenshot("21-age-popover");
      await session.click("//div[contains(@class,'token-popover')]//button[normalize-space()='Done']", "Done");
      await session.click(TOKEN("any position"), "the positions token");
      await session.click("//div[@role='group'][@aria-label='Positions (match any)']//button[normalize-space()='DC']", "DC");
      screenshot("22-positions-popover");
      await session.click(TOKEN("DC"), "the positions token again");
      where += " AND age >= 18 AND age <= 21 AND pos_dc >= 15";
      count = await countIs(snapshot, where, "ages 18 to 21 at DC");
      await compareRows(session, "ages 18 to 21 at DC", snapshot, where, order, 0);
      assert.match(await sentenceText(session), /^Men's players at DC, accomplished or better, aged 18–21, of any ability, sorted by CA, highest first$/);
    });
    await step("a pace limit of 15 and one nation from the filter dialog match SQL", async () => {
      // Young centre-backs are seldom quick: the dialog's search starts afresh.
      await session.click("//button[contains(@class,'clear-filters')]", "Clear filters");
      where = "gender = 'Male'";
      await countIs(snapshot, where, "the cleared search");
      const [{ nation }] = sql(snapshot, `SELECT nation FROM players WHERE ${where} AND json_extract(attributes_json, '$.pace') >= 15
        AND nation IS NOT NULL GROUP BY nation ORDER BY count(*) DESC, nation LIMIT 1`);
      await session.click("//button[starts-with(normalize-space(),'All filters')]", "All filters");
      await session.click(IN_DIALOG("//button[@role='tab'][starts-with(normalize-space(),'Attributes')]"), "the Attributes tab");
      await session.type("//input[@aria-label='Pace minimum']", "15");
      screenshot("23-dialog-attributes");
      await session.click(IN_DIALOG("//button[@role='tab'][starts-with(normalize-space(),'Main filters')]"), "the Main filters tab");
      await session.type("//input[@role='combobox'][@placeholder='Any nation']", nation);
      await session.click(`//ul[@role='listbox']//li[@role='option'][./span[normalize-space()=${JSON.stringify(nation)}]]`, `the option ${nation}`);
      screenshot("24-dialog-main");
      await session.click(IN_DIALOG("//button[normalize-space()='Apply']"), "Apply");
      where += ` AND json_extract(attributes_json, '$.pace') >= 15 AND nation = '${nation.replace(/'/g, "''")}'`;
      count = await countIs(snapshot, where, "with pace and nation");
      await compareRows(session, "with pace and nation", snapshot, where, order, 0);
      sentence = await sentenceText(session);
      assert.equal(sentence, `Men's players at any position, of any age, of any ability, from ${nation}, 1 attribute limit, sorted by CA, highest first`);
      screenshot("25-filters-applied");
    });
    await step("Save search keeps the search in the career", async () => {
      await session.click("//span[contains(@class,'saved-searches')]//button[normalize-space()='Save search']", "Save search");
      await session.type(IN_DIALOG("//label[./span[normalize-space()='Search name']]//input"), "E2E quick English");
      await session.click(IN_DIALOG("//button[@type='submit']"), "Save");
      await until("the saved search in the catalog", () => sql(catalog, "SELECT name FROM saved_searches").some((r) => r.name === "E2E quick English"), 15000);
      await until("the select naming it", () => session.run(
        `const s = document.querySelector("select[aria-label='Saved searches']"); return s && s.selectedOptions[0]?.textContent === "E2E quick English";`), 15000);
    });
  } finally {
    await quit(session);
  }

  session = await startHost(driver);
  try {
    await open();
    await step("after a restart the saved search brings back the same sentence and count, and its banner deletes it", async () => {
      const id = sql(catalog, "SELECT id FROM saved_searches WHERE name = 'E2E quick English'")[0].id;
      await until("the saved search offered", () => session.run(
        `return [...document.querySelectorAll("select[aria-label='Saved searches'] option")].some((o) => o.textContent === "E2E quick English");`), 15000);
      await session.run(`const s = document.querySelector("select[aria-label='Saved searches']");
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
        set.call(s, arguments[0]); s.dispatchEvent(new Event("change", { bubbles: true })); return true;`, id);
      await until("the saved sentence", async () => (await sentenceText(session)) === sentence, 15000);
      await until("the saved count", async () => (await resultsCount(session)) === playersCount(count), 30000);
      await until("the saved banner", () => session.run(`return document.querySelector(".search-banner")?.textContent ?? null;`), 10000);
      screenshot("26-saved-search-banner");
      await session.click("//div[contains(@class,'search-banner')]//button[normalize-space()='Delete search']", "Delete search");
      await session.click(IN_DIALOG("//button[normalize-space()='Delete']"), "Delete");
      await until("the saved search gone", () => sql(catalog, "SELECT count(*) AS n FROM saved_searches WHERE name = 'E2E quick English'")[0].n === 0, 15000);
      await until("the toast", async () => (await toastNow(session)) === "Deleted saved search “E2E quick English”", 10000);
    });
    await step("Save results as list… to a new list moves the scope to it with the search's count", async () => {
      await session.click("//button[normalize-space()='Save results as list…']", "Save results as list…");
      await until("the list dialog", () => session.find(IN_DIALOG("//label[./span[normalize-space()='New list name']]//input")), 10000);
      screenshot("27-save-as-list");
      await session.click(IN_DIALOG("//button[@type='submit']"), "Save");
      const tab = "//div[@role='tablist']//button[@role='tab'][@aria-selected='true'][starts-with(normalize-space(), 'Search results')]";
      await until("the new list's tab chosen", () => session.find(tab), 30000);
      await until("its count", async () => (await tabCount(session, "Search results")) === String(count), 15000);
      await until("the list's results", async () => (await resultsCount(session)) === playersCount(count), 30000);
      screenshot("28-results-list");
      await session.click(TAB("All players"), "All players");
      await until("all players again", async () => (await resultsCount(session)) === playersCount(count), 30000);
    });
    await step("Export CSV answered in the save dialog writes every matching player", async () => {
      const file = path.join(work, "filtered.csv");
      fs.writeFileSync(file, "to be replaced\n");
      await session.click("//span[contains(@class,'whole-search')]//button[normalize-space()='Export CSV']", "Export CSV");
      await answerSaveDialog("Export players", file, "29-export-csv");
      await until("the export's toast", async () => (await toastNow(session)) === `Exported ${count.toLocaleString("en-GB")} players`, 60000);
      const lines = fs.readFileSync(file, "utf8").split("\n");
      assert.equal(lines.pop(), "", "the last line ends with a line feed");
      assert.ok(lines[0].startsWith("Name,Age,Gender,"), lines[0]);
      assert.equal(lines.length, count + 1);
      screenshot("30-exported");
    });
    await step("Value for money draws its chart and column, and Against value asks again", async () => {
      await session.click("//button[contains(@class,'quick-toggle')][normalize-space()='Clear filters'] | //button[contains(@class,'clear-filters')]", "Clear filters");
      await session.click("//button[contains(@class,'quick-toggle')][normalize-space()='Value for money']", "Value for money");
      const drawn = await until("the chart's dots or its empty note", () => session.run(
        `return document.querySelectorAll(".vfm-dot").length || document.querySelector(".vfm-empty")?.textContent || null;`), 60000);
      screenshot("31-value-for-money");
      assert.equal(typeof drawn, "number", `the chart: ${drawn}`);
      assert.ok(await session.run(`return [...document.querySelectorAll(".grid-head [role=columnheader]")].some((h) => h.textContent.startsWith("Value for mone"));`));
      await session.click("//*[@role='radiogroup'][@aria-label='Judge against']//button[normalize-space()='Against value']", "Against value");
      await until("the chart against value", () => session.run(
        `return document.querySelector(".vfm-svg[aria-label='Season output against value']") !== null || document.querySelector(".vfm-empty") !== null;`), 60000);
      screenshot("32-value-for-money-against-value");
    });
  } finally {
    await quit(session);
  }
}

// ---- the settings dialog and the role weights editor ----
// Settings from the top bar, as a user goes through them: the version and the
// update check, the theme and the window's icon, a setting kept after
// reopening, the real folder chooser, storage, and a role weight that marks
// its role as the user's and is still so after a restart.
const SETTINGS = "//div[@role='dialog'][@aria-labelledby='settings-title']";
const EDITOR = "//div[@role='dialog'][@aria-labelledby='role-weights-title']";
const IN_SECTION = (name) => `${SETTINGS}//section[.//h3[normalize-space()='${name}']]`;
const RADIO = (group, label) => `//div[@role='radiogroup'][@aria-label='${group}']//button[@role='radio'][normalize-space()='${label}']`;
const textAt = (session, xpath) =>
  session.run(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue?.textContent ?? null;`, xpath);
const textOf = (session, selector) => session.run(`return document.querySelector(arguments[0])?.textContent ?? null;`, selector);
// The sizes of the window's icons, as X holds them: "32x32" or "16x16 32x32 ... 128x128".
const iconSizes = () => [...run("xprop", ["-id", windowId(), "_NET_WM_ICON"]).matchAll(/Icon \((\d+) x (\d+)\)/g)]
  .map((m) => `${m[1]}x${m[2]}`).join(" ");
// The window's pixel in the status bar's empty middle: its panel colour.
function windowBackground(name) {
  const file = screenshot(name);
  return run("convert", [file, "-format", "%[pixel:p{900,890}]", "info:"]).trim();
}
function windowShown(title) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false;  // xdotool ends with status 1 when no window matches
  }
}
const LIGHT_PIXEL = "srgb(255,255,255)";
const DARK_PIXEL = "srgb(22,29,26)";

// Clicks an element of the dialogs once it is scrolled into their view.
async function clickIn(session, xpath, what) {
  await session.run(`document.evaluate(arguments[0], document, null, 9, null).singleNodeValue?.scrollIntoView({ block: "center" });
    return true;`, xpath);
  await session.click(xpath, what);
}
async function openSettings(session) {
  await session.click("//header//button[@aria-label='Settings']", "the top bar's Settings");
  await until("the settings dialog", () => session.find(SETTINGS), 10000);
}
async function closeSettings(session) {
  await clickIn(session, `${SETTINGS}//button[normalize-space()='Done']`, "Done");
  await until("the dialog closed", async () => !(await session.find(SETTINGS)), 10000);
}
async function openLoadedSave(session) {
  await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
  await until("the players list", () => activeSource(session), 60000);
}
const roleLine = (session) => textOf(session, ".settings-role-count");

async function settingsThroughTheWindow() {
  let session = await startHost(driver);
  const chosenFolder = path.join(work, "My saves");
  fs.mkdirSync(chosenFolder, { recursive: true });
  for (const name of ["First.fm", "Second.fm"]) fs.copyFileSync(path.join(games, `${SAVE}.fm`), path.join(chosenFolder, name));
  let roleId;
  try {
    await openLoadedSave(session);
    await step("the top bar's Settings opens the dialog with Done focused, the version, and Check now's answer", async () => {
      await openSettings(session);
      screenshot("70-settings-opened");
      assert.equal(await session.run("return document.activeElement?.textContent;"), "Done");
      await until("the version", async () => (await textOf(session, ".settings-about strong")) === "1.5.3", 10000);
      assert.match(await textOf(session, ".settings-about"), /^Quorvane 1\.5\.3 A read-only scout/);
      await clickIn(session, `${IN_SECTION("On launch")}//button[normalize-space()='Check now']`, "Check now");
      await until("the check's message", async () => /version/.test((await textOf(session, ".settings-update-status")) ?? ""), 60000);
      assert.equal(await textOf(session, ".settings-update-status"),
        "You have Quorvane 1.5.3. The new-version check isn't set up in this build.");
      screenshot("70-settings");
    });
    await step("Dark turns the page and the window dark, and System brings the desktop's theme back", async () => {
      await clickIn(session, RADIO("Appearance", "Dark"), "Dark");
      await closeSettings(session);
      await sleep(500);
      assert.equal(windowBackground("21-dark"), DARK_PIXEL);
      assert.deepEqual(sql(catalog, "SELECT value FROM settings WHERE key = 'theme'"), [{ value: "dark" }]);
      await openSettings(session);
      screenshot("71-settings-dark");
      await clickIn(session, RADIO("Appearance", "System"), "System");
      await closeSettings(session);
      await sleep(500);
      assert.equal(windowBackground("22-system"), LIGHT_PIXEL);
    });
    await step("Scout lens gives the window the lens icon and Gem gives it back the gem", async () => {
      assert.equal(iconSizes(), "32x32", "the gem at start");
      await openSettings(session);
      await clickIn(session, RADIO("App icon", "Scout lens"), "Scout lens");
      // The lens comes in every size X takes (up to 128); the gem is the one 32-pixel picture.
      await until("the lens icon", () => iconSizes().includes("128x128"), 10000);
      await clickIn(session, RADIO("App icon", "Gem"), "Gem");
      await until("the gem again", () => iconSizes() === "32x32", 10000);
    });
    await step("a changed setting is kept after the dialog is reopened", async () => {
      await clickIn(session, RADIO("Show wages", "Per month"), "Per month");
      await closeSettings(session);
      await openSettings(session);
      const checked = await session.run(`return document.querySelector("[aria-label='Show wages'] [aria-checked='true']")?.textContent;`);
      assert.equal(checked, "Per month");
      assert.deepEqual(sql(catalog, "SELECT value FROM settings WHERE key = 'wage_period'"), [{ value: "month" }]);
      await clickIn(session, RADIO("Show wages", "Per week"), "Per week");
    });
    await step("Change… opens the real folder chooser; a typed folder shows with its saves, and Use FM's folder restores the game's", async () => {
      const fmFolder = await textOf(session, ".settings-path");
      await session.run(`document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.click(); return true;`,
        `${IN_SECTION("Saves folder")}//button[normalize-space()='Change…']`);
      const id = await dialogWindow("Choose your saves folder");
      await sleep(800);
      rootShot("23-folder-chooser");
      execFileSync("xdotool", ["windowfocus", "--sync", id]);
      execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
      await sleep(300);
      execFileSync("xdotool", ["type", "--delay", "20", `${chosenFolder}/`]);
      await sleep(800);
      execFileSync("xdotool", ["key", "Return"]);
      await sleep(800);
      // Return in the location bar may only open the folder: then choose it.
      if (windowShown("Choose your saves folder")) {
        rootShot("23-folder-chooser-opened");
        execFileSync("xdotool", ["key", "--clearmodifiers", "alt+s"]);
      }
      await until("the chosen folder", async () => (await textOf(session, ".settings-path")) === chosenFolder, 20000);
      assert.match(await textAt(session, `${IN_SECTION("Saves folder")}//p[contains(@class,'settings-hint')]`), /^Your own folder\. .* \(2 now\)\.$/);
      screenshot("74-settings-folder");
      await clickIn(session, `${IN_SECTION("Saves folder")}//button[normalize-space()="Use FM's folder"]`, "Use FM's folder");
      await until("the game's folder again", async () => (await textOf(session, ".settings-path")) === fmFolder, 10000);
      assert.deepEqual(sql(catalog, "SELECT value FROM settings WHERE key = 'saves_folder'"), []);
    }).catch((err) => {
      // A chooser left open would block every later step.
      try {
        execFileSync("xdotool", ["key", "Escape"]);
      } catch {}
      throw err;
    });
    await step("the storage line names the snapshots the data folder holds", async () => {
      const files = fs.readdirSync(path.join(data, "snapshots")).filter((f) => f.endsWith(".sqlite"));
      const bytes = files.reduce((n, f) => n + fs.statSync(path.join(data, "snapshots", f)).size, 0);
      const size = bytes >= 1e9 ? `${(bytes / 1e9).toFixed(1)} GB` : `${Math.max(1, Math.round(bytes / 1e6))} MB`;
      const storage = await textAt(session, `${IN_SECTION("Storage")}//p[contains(@class,'settings-hint')]`);
      assert.ok(storage.endsWith(` Quorvane holds ${files.length} snapshot${files.length === 1 ? "" : "s"} using ${size}.`), storage);
    });
    await step("one moved weight in the role weights editor marks its role Yours, as the host then answers", async () => {
      await clickIn(session, `${IN_SECTION("Advanced")}//button[normalize-space()='Edit role weights']`, "Edit role weights");
      await until("the editor's first role", () => session.find(`${EDITOR}//li[contains(@class,'weight-row')]`), 10000);
      const first = await session.run(`const row = document.querySelector(".weight-row");
        return { name: row.querySelector(".weight-name").textContent, weight: Number(row.querySelector(".weight-times").textContent.slice(1)),
          role: document.querySelector(".role-detail h3").textContent };`);
      const next = first.weight === 5 ? 4 : first.weight + 1;
      await clickIn(session, `${EDITOR}//li[contains(@class,'weight-row')][1]//button[@aria-label='${next} of 5']`, `${first.name} ×${next}`);
      await until("Yours", () => session.find(`${EDITOR}//button[contains(@class,'role-entry')][@aria-pressed='true']//span[normalize-space()='Yours']`), 10000);
      await until("was ×", async () => (await textOf(session, ".weight-row .weight-was")) === `was ×${first.weight}`, 10000);
      screenshot("75-role-weights");
      const { reply } = await (async () => {
        await startCall(session, "role_catalogue", {});
        return callAnswer(session);
      })();
      const custom = reply.filter((r) => r.custom);
      assert.equal(custom.length, 1, JSON.stringify(custom));
      assert.equal(custom[0].role, first.role);
      roleId = custom[0].id;
      const rows = sql(catalog, "SELECT kind, role_id FROM role_weights");
      assert.deepEqual(rows, [{ kind: "player", role_id: roleId }]);
      await clickIn(session, `${EDITOR}//button[normalize-space()='Done']`, "the editor's Done");
      await until("the Advanced line", async () => (await roleLine(session)) === "Role weights: 1 role uses yours", 10000);
      assert.ok(await session.find(SETTINGS), "the settings stay open");
    });
  } finally {
    await quit(session);
  }
  session = await startHost(driver);
  try {
    await step("after a restart the Advanced line still counts the role, and Done closes the dialog", async () => {
      await openLoadedSave(session);
      await openSettings(session);
      await until("the Advanced line", async () => (await roleLine(session)) === "Role weights: 1 role uses yours", 10000);
      screenshot("76-settings-after-restart");
      await clickIn(session, `${IN_SECTION("Advanced")}//button[normalize-space()='Edit role weights']`, "Edit role weights");
      await clickIn(session, `${EDITOR}//button[normalize-space()='Reset all roles (1)']`, "Reset all roles (1)");
      await until("no custom role", async () => sql(catalog, "SELECT count(*) AS n FROM role_weights")[0].n === 0, 10000);
      await clickIn(session, `${EDITOR}//button[normalize-space()='Done']`, "the editor's Done");
      await until("the plain Advanced line", async () => (await roleLine(session)) === "Role weights", 10000);
      await closeSettings(session);
    });
  } finally {
    await quit(session);
  }
}

// ---- Clubs ----
// The club list's first page against the clubs and club_squads rows, My club
// with its band and squad table against SQL, and a slot's role change.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const gameDateText = (d) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(d ?? "");
  return m ? `${Number(m[3])} ${MONTHS[Number(m[2]) - 1]} ${m[1]}` : (d ?? "—");
};
// The page's money in pounds: £1.2m, −£2.0m, £950.
const poundsText = (n) => {
  const a = Math.abs(n);
  const num = a >= 1e9 ? `${(a / 1e9).toFixed(2)}bn` : a >= 1e8 ? `${Math.round(a / 1e6)}m` : a >= 1e6 ? `${(a / 1e6).toFixed(1)}m`
    : a >= 1e3 ? `${Math.round(a / 1e3)}k` : String(Math.round(a));
  return `${n < 0 && num !== "0" ? "\u2212" : ""}£${num}`;
};
const clubPageReady = (session) => session.run(`return document.querySelector(".club-band") !== null && document.querySelector(".club-slots") !== null;`);
const clubRowsDrawn = (session) => session.run(`return [...document.querySelectorAll(".clubs-table tbody tr[data-uid]")].map((tr) => ({
  uid: tr.getAttribute("data-uid"),
  name: tr.querySelector(".clubs-name").textContent.trim(),
  meta: tr.querySelector(".clubs-meta")?.textContent.trim() ?? "",
  strength: tr.children[1].textContent.trim(),
  players: tr.children[2].textContent.trim() }));`);

async function clubsInTheWindow(session, snapshot) {
  const [{ club }] = sql(snapshot, "SELECT json_extract(value, '$.club_uid') AS club FROM meta WHERE key = 'manager'");
  const FROM = "FROM clubs c JOIN club_squads s ON s.club_uid = c.uid WHERE c.gender = 'Male'";

  await step("the club list's first page in strength order matches the clubs and club_squads rows", async () => {
    await session.click(SECTION_BUTTON("Clubs"), "Clubs");
    await until("the club list's rows", async () => (await clubRowsDrawn(session)).length > 0, 60000);
    const drawn = await clubRowsDrawn(session);
    const want = sql(snapshot, `SELECT c.uid, c.name, c.league, s.players, s.strength ${FROM}
      ORDER BY s.strength IS NULL, s.strength DESC, c.uid LIMIT 100`);
    assert.deepEqual(drawn.map((r) => r.uid), want.map((r) => r.uid), "the uids in SQL's strength order");
    for (const [i, r] of drawn.entries()) {
      const w = want[i];
      assert.equal(r.name, w.name || "Unknown club", `the name of ${w.uid}`);
      assert.equal(r.players, String(w.players), `the players of ${w.uid}`);
      if (w.league) assert.ok(r.meta.startsWith(w.league), `the league of ${w.uid}: ${r.meta}`);
      assert.equal(r.strength, w.strength === null ? "—" : String(Math.round(Math.round(w.strength * 10) / 10)), `the strength of ${w.uid}`);
    }
    const [{ n }] = sql(snapshot, `SELECT count(*) AS n ${FROM}`);
    const count = await session.run(`return document.querySelector(".clubs-count").textContent.trim();`);
    assert.equal(count, `${n.toLocaleString("en-GB")} ${n === 1 ? "club" : "clubs"}`);
    screenshot("110-clubs-list");
  });

  await step("My club opens the manager's club, whose band shows its clubs row's money", async () => {
    const other = (await clubRowsDrawn(session)).find((r) => r.uid !== club);
    await session.click(`//table[@aria-label='Clubs']//tr[@data-uid='${other.uid}']//button[contains(@class,'clubs-name')]`, "another club");
    await until("the other club's page", async () => (await session.run(`return document.querySelector(".club-name")?.textContent ?? null;`)) === other.name, 60000);
    screenshot("111-clubs-other-club");
    await session.click("//button[contains(@class,'my-club')]", "My club");
    const [row] = sql(snapshot, `SELECT name, balance, transfer_budget FROM clubs WHERE uid = '${club}'`);
    await until("the manager's club's page", async () =>
      (await session.run(`return document.querySelector(".club-name")?.textContent ?? null;`)) === (row.name || "Unknown club") && (await clubPageReady(session)), 60000);
    assert.equal(await session.run(`return document.querySelector(".my-club").getAttribute("aria-pressed");`), "true");
    const figures = await session.run(`return Object.fromEntries([...document.querySelectorAll(".club-band .club-figure")]
      .map((f) => [f.querySelector("dt").textContent, f.querySelector("dd").textContent]));`);
    const money = (v, shown, what) => {
      if (v === null) assert.equal(shown, "—", what);
      else if (/^\u2212?£/.test(shown)) assert.equal(shown, poundsText(v), what);
      else assert.notEqual(shown, "—", what);
    };
    money(row.balance, figures.Balance, "the balance");
    money(row.transfer_budget, figures["Transfer budget"], "the transfer budget");
    const note = await session.run(`return document.querySelector(".club-band .club-hint").textContent;`);
    if (row.balance === null) assert.equal(note, "The save keeps finances only for clubs in the league nations it runs in detail.");
    screenshot("112-clubs-my-club");
  });

  await step("the manager's club's squad table lists exactly its players in SQL", async () => {
    const drawn = await session.run(`return [...document.querySelectorAll(".club-squad tbody tr[data-uid]")].map((tr) => ({
      uid: tr.getAttribute("data-uid"), cells: [...tr.children].map((td) => td.textContent.trim()) }));`);
    const want = sql(snapshot, `SELECT uid, name, age, ca, contract_end FROM players WHERE club_uid = '${club}'
      OR (loan_parent_uid = '${club}' AND on_loan = 1)`);
    assert.deepEqual(drawn.map((r) => r.uid).sort(), want.map((r) => r.uid).sort(), "the players");
    const byUid = new Map(want.map((w) => [w.uid, w]));
    for (const { uid, cells } of drawn) {
      const w = byUid.get(uid);
      assert.equal(cells[0], w.name || "Unnamed", `the name of ${uid}`);
      assert.equal(cells[2], w.age === null ? "—" : String(w.age), `the age of ${uid}`);
      assert.equal(cells[3], w.ca === null ? "—" : String(w.ca), `the CA of ${uid}`);
      assert.equal(cells[7], gameDateText(w.contract_end), `the contract end of ${uid}`);
    }
    await session.run(`document.querySelector(".club-squad").scrollIntoView(); return true;`);
    await sleep(300);
    screenshot("113-clubs-squad-table");
    await session.run(`document.querySelector("[aria-label='Before next season'], [aria-label='Against the league'], [aria-label='Health check']")?.scrollIntoView(); return true;`);
    await sleep(300);
    screenshot("114-clubs-lower-sections");
  });

  await step("changing one slot's role asks again and the page redraws with it", async () => {
    await session.run(`document.querySelector(".club-xi").scrollIntoView(); return true;`);
    const target = await session.run(`const s = [...document.querySelectorAll(".club-slots select")].find((e) => e.options.length > 1);
      if (!s) return null;
      const next = [...s.options].find((o) => o.value !== s.value).value;
      return { label: s.getAttribute("aria-label"), from: s.value, to: next };`);
    assert.ok(target, "a slot with a choice of roles");
    screenshot("115-clubs-best-xi");
    await session.run(`const s = document.querySelector(".club-slots select[aria-label=" + JSON.stringify(arguments[0]) + "]");
      s.value = arguments[1];
      s.dispatchEvent(new Event("change", { bubbles: true }));
      return true;`, target.label, target.to);
    await until("the slot's new role drawn", () => session.run(`return document.querySelector(".club-slots select[aria-label=" + JSON.stringify(arguments[0]) + "]")?.value ?? null;`, target.label)
      .then((v) => v === target.to), 60000);
    const checked = await session.run(`return document.querySelector(".club-xi [aria-label='Formation'] [aria-checked='true']") !== null;`);
    assert.ok(checked, "the formation stays checked");
    await sleep(300);
    screenshot("116-clubs-role-changed");
  });
}

// ---- the welcome and what's new ----
const WELCOME = "//div[@role='dialog'][@aria-labelledby='welcome-title']";
const WHATS_NEW = "//div[@role='dialog'][@aria-labelledby='whats-new-title']";
const greetingShown = (session) => session.run(`return document.querySelector(".greeting-dialog") !== null;`);
const greetingCount = (session) => session.run(`return document.querySelectorAll(".greeting-dialog").length;`);
const catalogSetting = (key) => sql(catalog, `SELECT value FROM settings WHERE key = '${key}'`)[0]?.value ?? null;
// The release notes of 1.5.0 and the first of 1.4.0, as the page ships them.
const NEW_IN_1_5 = ["Hide CA and PA", "Grades, like FM's scouts", "Hide hidden attributes",
  "Find more players with this profile", "Steam Cloud saves"];
const FIRST_OF_1_4 = "Ready for FM 27.1";

// Whatever greeting shows after a save has opened is closed as a user would:
// Got it, then Start scouting. Waits a moment for one to appear.
async function closeGreetings(session) {
  for (const button of [`${WHATS_NEW}//button[normalize-space()='Got it']`, `${WELCOME}//button[normalize-space()='Start scouting']`]) {
    if (await until("a greeting", () => session.find(button), 1500, 50).catch(() => null)) {
      await session.click(button);
      await until("the greeting closed", () => session.find(button).then((e) => !e), 10000, 50);
    }
  }
}

// After the first load on a fresh data folder: the welcome with the manager's
// club in its band, stepped with Next, "Show on start up" unticked and closed.
async function welcomeAfterTheFirstLoad(session, snapshot) {
  const [{ clubName }] = sql(snapshot, "SELECT json_extract(value, '$.club_name') AS clubName FROM meta WHERE key = 'manager'");
  await step("after the first load the welcome shows, naming the manager's club", async () => {
    await until("the welcome", () => session.find(WELCOME), 30000);
    const line = await session.run(`return document.querySelector(".welcome .greeting-line").textContent;`);
    assert.equal(line, `${clubName} is loaded. Quorvane only reads your save. It never changes it.`);
    assert.equal(await session.run(`return document.activeElement?.textContent;`), "Start scouting");
    assert.equal(await session.run(`return document.querySelector(".welcome-spot[aria-pressed=true]").textContent;`), "Gems");
    assert.equal(await greetingCount(session), 1, "no what's new on a first start");
    await sleep(300);
    screenshot("120-welcome-first-load");
  });
  await step("Next steps the welcome on to Wonderkids", async () => {
    await session.click(`${WELCOME}//button[normalize-space()='Next: Wonderkids']`, "Next: Wonderkids");
    await until("Wonderkids chosen", () =>
      session.run(`return document.querySelector(".welcome-spot[aria-pressed=true]")?.textContent === "Wonderkids";`), 5000);
    assert.equal(await session.run(`return document.querySelector("#welcome-spot-title").textContent;`), "Find the next one");
    screenshot("121-welcome-next");
  });
  await step("unticking Show on start up and Start scouting close the welcome over the list", async () => {
    await session.click(`${WELCOME}//label[normalize-space()='Show on start up']/input`, "Show on start up");
    await until("show_welcome off in the catalog", () => catalogSetting("show_welcome") === "off", 10000);
    await session.click(`${WELCOME}//button[normalize-space()='Start scouting']`, "Start scouting");
    await until("the welcome closed", async () => !(await greetingShown(session)), 10000);
    assert.equal(catalogSetting("whats_new_seen"), "1.5.3");
    await sleep(300);
    screenshot("122-welcome-closed");
  });
}

// After a restart with the welcome unticked: the opened save shows no greeting.
async function noWelcomeAfterRestart(session) {
  await step("after a restart no welcome shows and the catalog's show_welcome reads off", async () => {
    await sleep(1500);  // the page decides as soon as the save is open
    assert.equal(await greetingShown(session), false);
    assert.equal(catalogSetting("show_welcome"), "off");
    screenshot("123-no-welcome-after-restart");
  });
}

// With 1.3.2 as the version last seen: opening the save shows what is new in
// 1.5, the items of 1.5.0 first, and the catalog then holds 1.5.3.
async function whatsNewAfterAnUpdate() {
  sql(catalog, "INSERT INTO settings (key, value) VALUES ('whats_new_seen', '1.3.2') ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  const session = await startHost(driver);
  try {
    await step("with 1.3.2 seen, opening the save shows New in Quorvane 1.5 with the 1.5.0 items first", async () => {
      await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
      await until("what's new", () => session.find(WHATS_NEW), 30000);
      assert.equal(await session.run(`return document.querySelector("#whats-new-title").textContent;`), "New in Quorvane 1.5");
      const titles = await session.run(`return [...document.querySelectorAll(".whats-new-item h3")].map((h) => h.textContent);`);
      assert.deepEqual(titles.slice(0, NEW_IN_1_5.length + 1), [...NEW_IN_1_5, FIRST_OF_1_4]);
      assert.ok(!titles.includes("Updates from inside Quorvane"), "none of 1.3.0");
      assert.equal(await session.run(`return document.activeElement?.textContent;`), "Got it");
      await until("1.5.3 stored as seen", () => catalogSetting("whats_new_seen") === "1.5.3", 10000);
      await sleep(300);
      screenshot("124-whats-new");
    });
    await step("Got it closes what's new and, with the welcome off, nothing follows", async () => {
      await session.click(`${WHATS_NEW}//button[normalize-space()='Got it']`, "Got it");
      await until("what's new closed", async () => !(await greetingShown(session)), 10000);
      await sleep(500);
      assert.equal(await greetingShown(session), false);
      assert.equal(catalogSetting("whats_new_seen"), "1.5.3");
      screenshot("125-whats-new-closed");
    });
  } finally {
    await quit(session);
  }
}

// ---- the steps ----
let driver;
try {
  fs.mkdirSync(games, { recursive: true });
  fs.mkdirSync(path.dirname(langDb), { recursive: true });
  run(savegen, ["--players", String(PLAYERS), "--seed", "42", "--out", path.join(games, `${SAVE}.fm`), "--lang-db", langDb]);
  driver = await Driver.start();

  // First start, on an empty data folder.
  let session = await startHost(driver);
  let snapshotFile;
  await step("the start screen lists the save in the folder", async () => {
    await expectTitles(session, "saves-folder", [SAVE]);
    await expectTitles(session, "saves-before", []);
    screenshot("1-start-screen");
  });

  await step("choosing it imports it with visible progress to ready", async () => {
    await session.run(RECORD_CARD);
    await session.click(SAVE_ENTRY("saves-folder", SAVE), "the save's entry");
    // The one-time scouting question comes before the first load.
    await session.click("//div[@role='dialog'][.//h2[@id='scouting-title']]//button[contains(@class,'btn-primary')]", "the scouting choice");
    await until("the import card", async () => (await seen(session)).length > 0, 30000, 20);
    screenshot("2-import-progress");
    await until("the players list of the loaded save", async () =>
      (await activeSource(session)) || (await seen(session)).some((s) => s.error !== null), 300000);
    const states = await seen(session);
    assert.match((await activeSource(session)) ?? JSON.stringify(states), new RegExp(SAVE));
    assert.ok(states.every((s) => s.heading === "Loading saved game" && s.error === null), JSON.stringify(states));
    const percents = states.map((s) => Number.parseInt(s.percent ?? "", 10)).filter(Number.isFinite);
    assert.ok(percents.length >= 2, `the figure moved: ${JSON.stringify(states)}`);
    for (let i = 1; i < percents.length; i++) assert.ok(percents[i] >= percents[i - 1], `never backwards: ${percents}`);
    assert.ok(new Set(states.map((s) => s.step).filter(Boolean)).size >= 2, `steps: ${JSON.stringify(states)}`);
    assert.equal(await session.run(`return document.querySelector(".import-card") === null;`), true);
    const rows = sql(catalog, "SELECT s.file, s.players FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id");
    assert.equal(rows.length, 1, "the catalog's active snapshot");
    assert.equal(rows[0].players, PLAYERS);
    snapshotFile = path.join(data, "snapshots", rows[0].file);
    assert.equal(sql(snapshotFile, "SELECT count(*) AS n FROM players")[0].n, PLAYERS);
  });

  await welcomeAfterTheFirstLoad(session, snapshotFile);

  await step("the players list shows", async () => {
    await until("the players grid", () => session.run(`return document.querySelector(".results-grid") !== null;`), 30000);
    await sleep(1000);
    screenshot("3-players-list");
  });
  const listAnswer = await until("the players list's first rows or its error", () =>
    session.run(`return document.querySelector(".results-error")?.textContent
      ?? (document.querySelector(".grid-row[data-uid]") ? "rows" : null);`), 60000);
  const listError = listAnswer === "rows" ? "" : listAnswer;
  if (listError) {
    await step("the players list's first page", async () => {
      throw new Error(`the list answers "${listError}"`);
    });
  } else {
    await playersList(session, snapshotFile);
    await sortsAgainstSql(session, snapshotFile);
    await listLayout(session, snapshotFile);
    await recruitingForInterestSorts(session, snapshotFile);
  }
  await clubDetailThroughTheBridge(session, snapshotFile);
  await squadViewsThroughTheBridge(session, snapshotFile);
  await mySquadOnTheFirstSave(session, snapshotFile);
  await staffInTheWindow(session, snapshotFile);
  await clubsInTheWindow(session, snapshotFile);

  await quit(session);

  // Second start: the save is loaded and opens without an import.
  session = await startHost(driver);
  await step("a second start shows the save as loaded", async () => {
    await expectTitles(session, "saves-before", [SAVE]);
    await expectTitles(session, "saves-folder", []);
    screenshot("4-second-start");
  });
  await step("opening it needs no import", async () => {
    const catalogBefore = sql(catalog, "SELECT id, file, source_sha256, imported_at FROM snapshots ORDER BY id");
    const folderBefore = folderState(path.join(data, "snapshots"));
    await session.run(RECORD_CARD);
    await session.click(SAVE_ENTRY("saves-before", SAVE), "the loaded save's entry");
    const source = await until("the players list of the opened save", () => activeSource(session), 30000);
    assert.match(source, new RegExp(SAVE));
    assert.deepEqual(await seen(session), [], "no import card");
    assert.deepEqual(sql(catalog, "SELECT id, file, source_sha256, imported_at FROM snapshots ORDER BY id"), catalogBefore);
    assert.deepEqual(folderState(path.join(data, "snapshots")), folderBefore);
    await sleep(1000);
    screenshot("5-second-open");
  });
  await noWelcomeAfterRestart(session);
  await quit(session);
  await whatsNewAfterAnUpdate();

  // A damaged save in the folder.
  run(savegen, ["--players", "1000", "--seed", "7", "--truncate", "--out", path.join(games, `${DAMAGED}.fm`)]);
  session = await startHost(driver);
  await step("a damaged save shows its code's error text and changes nothing", async () => {
    await expectTitles(session, "saves-folder", [DAMAGED]);
    const catalogBefore = dump(catalog);
    const folderBefore = folderState(path.join(data, "snapshots"));
    await session.run(RECORD_CARD);
    await session.click(SAVE_ENTRY("saves-folder", DAMAGED), "the damaged save's entry");
    const failed = await until(
      "the import card's error",
      async () => (await seen(session)).find((s) => s.heading === "Could not load this save"),
      120000,
    );
    screenshot("6-damaged-save");
    assert.equal(failed.code, "CORRUPT_SAVE");
    assert.ok(failed.error.startsWith(ERROR_TEXTS.CORRUPT_SAVE), failed.error);
    await session.click("//div[contains(@class,'import-card')]//button[normalize-space()='Close']", "Close");
    await until("the start screen again", () => startScreenShown(session), 10000);
    assert.equal(dump(catalog), catalogBefore, "the catalog");
    assert.deepEqual(folderState(path.join(data, "snapshots")), folderBefore, "the snapshots folder");
    assert.deepEqual(fs.readdirSync(path.join(data, "imports")), [], "no work copy left");
  });
  await quit(session);

  await playerCardInTheWindow();
  await shareInTheWindow();
  await statsOverlaysInTheWindow();
  await tryInXiInTheWindow();
  await importAtStart(path.join(games, `${SAVE}.fm`));
  await webProcessEnds();
  await listsAndNotes();
  await changesAfterTheLaterSave();
  await exportsThroughTheWindow();
  await filtersThroughTheWindow();
  await settingsThroughTheWindow();
} catch (err) {
  if (!failures) {
    failures++;
    console.log(`FAILED: ${err?.stack ?? err}`);
  }
} finally {
  driver?.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`screenshots in ${out}`);
console.log(`${failures ? "FAILED" : "passed"}${skipped ? `, ${skipped} skipped` : ""}`);
process.exit(failures ? 1 : 0);
