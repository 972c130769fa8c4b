// The user's waits in the real window, for scripts/bench: the host's start to
// the first paint of its start screen, a save chosen to its players list
// shown (split by the host's own load timings), and the players list's
// actions (first page, a sort change, the next page, a scroll of ten pages,
// a name search, then sort changes to an attribute column added through the
// column chooser and to Wage), each from the action to its rows drawn (the
// layout and paint of the frame that shows them done), p50 and p99 over
// `reps` repetitions (the first sort by each of the last two, with whatever
// the host makes on first use, printed on its own), and a row's click to the
// player card's header and deal and to its whole Details tab, and the filter
// bar's age range, the same way. Each of those comes with its steps' p50:
// the request built, its crossing to the host, the wait for a worker, the
// search, the reply's JSON text, the hand-over to the window's main thread,
// the crossing back, the parse, React's render, the new DOM's style and
// layout, the page's work after it, the wait for the frame, its layout and
// paint, and the next frame (the one before shown), from the page's moments
// of each call joined with the host's line for it (a host started with
// --automation keeps both). Then its Stats tab's pizza, the value-for-money chart, My squad's list and views for the
// manager's club, Try in XI for the club with the largest squad, the club
// list's first page and the largest squad's club page, and the Staff
// section's first page, a sort change and a jump far down. Figures only; it
// judges nothing. Runs under Xvfb
// (testing/shell/run_window_test.sh) with HOME holding the save in the game's
// saves folder and QUORVANE_DATA_DIR an empty data folder.
//
//   node window_bench.mjs <quorvane built with QV_AUTOMATION> <save title> [reps]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { Driver, quit, sleep, until, windowPid } from "./webdriver.mjs";

const [quorvane, title, repsText] = process.argv.slice(2);
const reps = Number(repsText ?? 50);
const STARTS = 5;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};
const ms = (v) => `${v.toFixed(1)} ms`;
const seconds = (v) => `${v.toFixed(2)} s`;
// When the window's process started, in milliseconds since the epoch (to the
// kernel's clock tick), so the driver's own start-up does not count.
function processStart() {
  const pid = windowPid();
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  const ticks = Number(fields[19]);  // starttime, field 22 of the whole line
  // The boot's instant from the uptime (btime has whole seconds only).
  const boot = Date.now() - Number(fs.readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  const hz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
  return boot + (ticks * 1000) / hz;
}

// The start: from the host's process start to the first contentful paint of
// the page, and to the start screen's saves listed.
async function start(driver) {
  const session = await driver.session(quorvane, ["--automation"]);
  const launched = processStart();
  const listed = await until("the start screen's saves", async () =>
    (await session.run(`return document.querySelector(".start-screen .save-entry") ? Date.now() : 0;`)), 120000, 10);
  const paint = await session.run(`const p = performance.getEntriesByType("paint")
      .find((e) => e.name === "first-contentful-paint");
    return p ? performance.timeOrigin + p.startTime : null;`);
  const navigation = await session.run(`return performance.timeOrigin;`);
  return { session, paint: paint === null ? null : paint - launched, listed: listed - launched, navigation: navigation - launched };
}

// A first load greets with the welcome over the list: closed as a user would,
// with its Start scouting button, before the list's actions are timed.
async function closeWelcome(session) {
  const start = "//div[@role='dialog'][@aria-labelledby='welcome-title']//button[normalize-space()='Start scouting']";
  const shown = await until("the welcome", () => session.find(start), 10000, 20).catch(() => null);
  if (!shown) return;
  await session.click(start);
  await until("the welcome closed", () => session.run(`return document.querySelector(".greeting-dialog") === null;`), 10000, 10);
}

// Runs `act` (statements on `grid`) in the page and answers the
// milliseconds until `done` (an expression on `grid`) holds, at the next
// frame after it does. Both are written into the script's own text: the
// page's content security policy refuses any evaluation of a string.
const timed = (session, act, done) => session.runAsync(`
  const finish = arguments[arguments.length - 1];
  const grid = () => document.querySelector(".grid-body");
  const holds = () => (${done});
  const t0 = performance.now();
  (() => { ${act} })();
  const check = () => holds() ? requestAnimationFrame(() => finish(performance.now() - t0)) : setTimeout(check, 1);
  check();`);
const FIRST_UID = `grid()?.querySelector(".grid-row[data-uid]")?.getAttribute("data-uid")`;
// The uids of the first ten rows shown, in the list's order.
const FIRST_ROWS = `[...(grid()?.querySelectorAll(".grid-row[data-uid]") ?? [])]
  .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
  .slice(0, 10).map((r) => r.getAttribute("data-uid")).join(",")`;
// Runs `act` like `timed`, and answers the action's moments on the page's
// clock (milliseconds since the epoch): its start, the DOM holding `done`
// (seen by a mutation observer, so at the end of the render that made it),
// the next frame's start, that frame's layout and paint done (a task posted
// from the frame runs after them) and the frame after (the previous one
// shown), with the bridge's records of the calls made meanwhile
// (window.__QUORVANE_CALLS__, kept by a host started with --automation).
const profiled = (session, act, done, command = "query_players") => session.runAsync(`
  const finish = arguments[arguments.length - 1];
  const grid = () => document.querySelector(".grid-body");
  const holds = () => (${done});
  const clock = () => performance.timeOrigin + performance.now();
  const calls = globalThis.__QUORVANE_CALLS__ ?? null;
  const after = calls && calls.length ? calls[calls.length - 1].seq : 0;
  const m = { command: ${JSON.stringify(command)}, start: clock(), dom: null };
  const frame = () => requestAnimationFrame(() => {
    m.frame = clock();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      m.painted = clock();
      requestAnimationFrame(() => {
        m.shown = clock();
        m.calls = calls ? calls.filter((c) => c.seq > after).map((c) => ({ ...c })) : null;
        finish(m);
      });
    };
    channel.port2.postMessage(0);
  });
  const seen = () => {
    if (m.dom !== null || !holds()) return false;
    m.dom = clock();
    observer.disconnect();
    // The new DOM's style and layout, forced here (WebKit would run them on
    // its layout timer before the frame), so that the wait for the frame and
    // the frame's own work stand apart.
    void document.documentElement.offsetWidth;
    m.laidOut = clock();
    // The first task after the render's: when the page's own work is done.
    const ping = new MessageChannel();
    ping.port1.onmessage = () => { m.idle = clock(); };
    ping.port2.postMessage(0);
    frame();
    return true;
  };
  const observer = new MutationObserver(seen);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  (() => { ${act} })();
  if (!seen()) {
    // A change without a mutation (a scroll within loaded rows) is seen by polling.
    const poll = () => { if (m.dom === null && !seen()) setTimeout(poll, 1); };
    setTimeout(poll, 1);
  }`);

// The host's line for each call (under --automation), by its page's number.
function hostCalls() {
  const lines = driver.output.split("\n").filter((l) => l.startsWith("quorvane call timings: "));
  return lines.map((l) => JSON.parse(l.slice("quorvane call timings: ".length)));
}

const STEPS = ["request", "to host", "queue", "search", "JSON text", "to main", "back", "parse",
  "render", "style+layout", "after render", "to frame", "layout+paint", "shown"];
// An action's steps in milliseconds, from its moments joined with the host's
// line for the last answered call of its command; a step without its call is
// left out.
function steps(m, host) {
  const out = { drawn: m.painted - m.start };
  const call = (m.calls ?? []).filter((c) => c.name === m.command && c.parsed)
    .sort((a, b) => a.answered - b.answered).pop();
  const line = call && host.find((h) => h.seq === call.seq && h.name === call.name &&
    Math.abs(h.receivedWall - call.called) < 5000);
  if (call) {
    out.request = call.called - m.start;
    out.parse = call.parsed - call.answered;
    out.render = m.dom - call.parsed;
  }
  if (line && line.bodyBegan !== null) {
    out["to host"] = line.receivedWall - call.called;
    out.queue = line.bodyBegan;
    out.search = line.bodyEnded - line.bodyBegan;
    out["JSON text"] = line.resolved - line.bodyEnded;
    out["to main"] = line.answered - line.resolved;
    out.back = call.answered - (line.receivedWall + line.answered);
    out.bytes = line.replyBytes;
  }
  out["style+layout"] = m.laidOut - m.dom;
  if (m.idle !== undefined && m.idle < m.frame) {
    out["after render"] = m.idle - m.laidOut;
    out["to frame"] = m.frame - m.idle;
  } else {
    out["to frame"] = m.frame - m.laidOut;
  }
  out["layout+paint"] = m.painted - m.frame;
  out.shown = m.shown - m.painted;
  return out;
}

// One line per action: p50 / p99 from the action to its rows drawn, then
// each step's p50.
function printProfiled(title, figures) {
  const host = hostCalls();
  console.log(title);
  for (const [name, moments] of Object.entries(figures)) {
    if (!moments.length) continue;
    const all = moments.map((m) => steps(m, host));
    const of = (key) => all.map((x) => x[key]).filter((v) => typeof v === "number" && Number.isFinite(v));
    const drawn = of("drawn");
    const parts = STEPS.map((k) => (of(k).length ? `${k} ${quantile(of(k), 0.5).toFixed(1)}` : null)).filter(Boolean);
    const bytes = of("bytes");
    console.log(`  ${name.padEnd(20)} ${ms(quantile(drawn, 0.5))} / ${ms(quantile(drawn, 0.99))}`);
    console.log(`    p50 ms: ${parts.join(" · ")}${bytes.length ? ` (reply ${(quantile(bytes, 0.5) / 1000).toFixed(0)} KB)` : ""}`);
  }
}

const searchFor = (text) => `
  const input = document.querySelector("input[aria-label='Search players by name or club']");
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(text)});
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.form.requestSubmit();`;

// My squad for the human manager's club: the squad list's first page from
// the section's button (p50 / p99 over `reps`), and a click on Depth, each
// mode of Needs and Contracts to its view drawn (p50 / max over a few).
async function mySquadFigures(session) {
  const hasSquad = await session.run(`return [...document.querySelectorAll("nav[aria-label='Sections'] button")].some((b) => b.textContent === "My squad");`);
  if (!hasSquad) {
    console.log("My squad: not measured (the save has no human manager)");
    return;
  }
  const section = (name) => `[...document.querySelectorAll("nav[aria-label='Sections'] button")].find((b) => b.textContent === ${JSON.stringify(name)}).click();`;
  const squadRows = `document.querySelector(".squad-list .grid-row[data-uid]") !== null || document.querySelector(".squad-list .results-empty") !== null`;
  const list = [];
  for (let i = 0; i < reps; i++) {
    await timed(session, section("Players"), `document.querySelector(".section-body[data-section='players'] .grid-row[data-uid]") !== null`);
    list.push(await timed(session, section("My squad"), squadRows));
  }
  console.log(`My squad (${reps} repetitions of the list, p50 / p99; views p50 / max of 5):`);
  console.log(`  squad list first page ${ms(quantile(list, 0.5))} / ${ms(quantile(list, 0.99))}`);
  const tab = (name) => `[...document.querySelectorAll("nav[aria-label='Squad views'] button")].find((b) => b.textContent.startsWith(${JSON.stringify(name)})).click();`;
  const radio = (group, name) => `[...document.querySelectorAll("[aria-label='${group}'] button")].find((b) => b.textContent === ${JSON.stringify(name)}).click();`;
  // A view is drawn when the body holds a new element with it (or an error):
  // Needs clears its reply at each request, and a fresh section holds none.
  const mark = `window.qvBefore = document.querySelector(".squad-body")?.firstElementChild ?? null;`;
  const drawn = (selector) => `(() => { const el = document.querySelector(".squad-body")?.firstElementChild;
    return !!el && el !== window.qvBefore && (el.querySelector(${JSON.stringify(selector)}) !== null || el.classList.contains("squad-error")); })()`;
  const views = [
    ["Depth", tab("Depth"), drawn(".depth-grid")],
    ["Needs, Affordable", tab("Needs"), drawn(".pitch")],
    ["Needs, Would join", radio("Who counts", "Would join"), drawn(".pitch")],
    ["Needs, Any player", radio("Who counts", "Any player"), drawn(".pitch")],
    ["Contracts", tab("Contracts"), drawn(".squad-counts")],
  ];
  const figures = Object.fromEntries(views.map(([name]) => [name, []]));
  for (let i = 0; i < 5; i++) {
    // A fresh section each time, holding no reply of an earlier round.
    await timed(session, section("Players"), `document.querySelector(".section-body[data-section='players']") !== null`);
    await timed(session, section("My squad"), squadRows);
    for (const [name, act, done] of views) figures[name].push(await timed(session, mark + act, done));
  }
  for (const [name, values] of Object.entries(figures)) {
    console.log(`  ${name.padEnd(21)} ${ms(quantile(values, 0.5))} / ${ms(Math.max(...values))}`);
  }
  const error = await session.run(`return document.querySelector(".squad-error")?.textContent ?? null;`);
  if (error) console.log(`  (a view answered: ${error})`);
}

// The filter bar: an age range typed into the age token's popover, from its
// Done to the new first rows (two ranges that share no player, in turn); and
// the "Value for money" toggle to the chart's dots drawn.
const VFM_REPS = 5;
async function filterFigures(session) {
  const openAge = (lo, hi) => session.run(`document.querySelector("[data-token='age'] > .token").click(); return true;`)
    .then(() => until("the age popover", () => session.run(`return document.querySelector("input[aria-label='Age minimum']") !== null;`), 10000, 5))
    .then(() => session.run(`const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      for (const [label, v] of [["Age minimum", arguments[0]], ["Age maximum", arguments[1]]]) {
        const input = document.querySelector("input[aria-label='" + label + "']");
        set.call(input, String(v));
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
      return true;`, lo, hi));
  const ranges = [[18, 21], [30, 33]];
  const done = [];
  for (let i = 0; i < reps + 1; i++) {
    const [lo, hi] = ranges[i % 2];
    const before = await session.run(`const grid = () => document.querySelector(".grid-body"); return ${FIRST_UID} ?? null;`);
    await openAge(lo, hi);
    const t = await profiled(session, `document.querySelector("[data-token='age'] .token-popover .btn-primary").click();`,
      `${FIRST_UID} && ${FIRST_UID} !== ${JSON.stringify(before)}`);
    if (i > 0) done.push(t);  // the first only moves off the whole list
    await sleep(20);
  }
  printProfiled(`filter bar (${reps} repetitions, p50 / p99 from an age range's Done to the new first rows drawn):`,
    { "filter change": done });
  const toggle = `[...document.querySelectorAll(".quick-toggle")].find((b) => b.textContent === "Value for money").click();`;
  const chart = [];
  for (let i = 0; i < VFM_REPS; i++) {
    chart.push(await timed(session, toggle, `document.querySelector(".vfm-dot, .vfm-empty") !== null`));
    await timed(session, toggle, `document.querySelector(".vfm") === null`);
    await sleep(50);
  }
  const empty = await session.run(`return document.querySelector(".vfm-empty") !== null;`);
  console.log(`"Value for money" to the chart drawn (${VFM_REPS} repetitions, p50 / max): ` +
    `${ms(quantile(chart, 0.5))} / ${ms(Math.max(...chart))}${empty ? " (the chart had no points to draw)" : ""}`);
}

// The player card: a click on a row to its header and deal drawn, and to
// every block of the Details tab drawn (attributes, pitch, best roles with
// their gems for the user's club), a different row each time. A card not
// drawn within 20 s counts as not drawn.
async function cardFigures(session) {
  const headerAndDeal = [];
  const wholeTab = [];
  const card = `document.querySelector(".player-card")`;
  const header = `(${card}?.querySelector(".card-header .card-name") && ${card}.querySelector(".deal .deal-term"))`;
  for (let i = 0; i < reps; i++) {
    const m = await profiled(session, `document.querySelectorAll(".grid-body .grid-row[data-uid]")[${i % 20}].click();`,
      header, "get_player");
    headerAndDeal.push(m);
    // The whole tab from the same click.
    wholeTab.push(await session.runAsync(`
      const finish = arguments[arguments.length - 1];
      const card = () => ${card};
      const whole = () => ${header} && card().querySelector(".card-attributes .attribute-row") &&
        card().querySelector(".card-pitch") && card().querySelector(".role-row .role-gems");
      const check = () => {
        const now = performance.timeOrigin + performance.now();
        if (whole()) requestAnimationFrame(() => finish(performance.timeOrigin + performance.now() - arguments[0]));
        else if (now - arguments[0] > 20000) finish(null);
        else setTimeout(check, 1);
      };
      check();`, m.start));
    await session.run(`document.querySelector(".player-card button[aria-label='Close player card']")?.click(); return true;`);
    await until("the card closed", () => session.run(`return document.querySelector(".player-card") === null;`), 10000, 10);
    await sleep(20);
  }
  const drawn = (values) => values.filter((v) => typeof v === "number");
  const missed = wholeTab.length - drawn(wholeTab).length;
  printProfiled(`player card (${reps} repetitions, p50 / p99 from a row's click)${missed ? `; ${missed} not whole within 20 s` : ""}:`,
    { "header and deal": headerAndDeal });
  const figure = (values) => (values.length ? `${ms(quantile(values, 0.5))} / ${ms(quantile(values, 0.99))}` : "not drawn");
  console.log(`  whole Details tab    ${figure(drawn(wholeTab))}`);
}

// The Staff section: its first page from the section's button, a sort
// change (Name) and a jump to row 5,000 under that sort, each to its rows
// drawn, p50 / p99 over 20 repetitions. Beside each, the same query_staff
// pages asked straight through the bridge: the host's share, so the rest is
// the page's own.
const STAFF_REPS = 20;
async function staffFigures(session) {
  const section = (name) => `[...document.querySelectorAll("nav[aria-label='Sections'] button")].find((b) => b.textContent === ${JSON.stringify(name)}).click();`;
  const staffGrid = `document.querySelector(".staff .grid-body")`;
  const firstUid = `${staffGrid}?.querySelector(".grid-row[data-uid]")?.getAttribute("data-uid")`;
  const heading = (key) => `document.querySelector(".staff .grid-head .cell-${key} button").click();`;
  const ask = (queries) => session.runAsync(`const done = arguments[arguments.length - 1];
    const bridge = globalThis.__QUORVANE_BRIDGE__;
    bridge.invoke("overview", {}).then((o) => {
      const club = o?.active?.manager?.club_uid ?? null;
      const t0 = performance.now();
      return Promise.all(arguments[0].map((q, i) => bridge.invoke("query_staff", {
        query: { ...q, filters: club ? { availability: "all", interestClubUid: club } : { availability: "all" }, limit: 200 },
        generation: 900000 + i,
      }))).then((replies) => done({ ms: performance.now() - t0, total: replies[0]?.page?.total ?? null }));
    }).catch((e) => done({ error: String(e?.message ?? e) }));`, queries);
  const figures = { "first page": [], "sort change": [], "jump to row 5,000": [] };
  const host = { "first page": [], "sort change": [], "jump to row 5,000": [] };
  let caFirst = null;
  let total = null;
  for (let i = 0; i < STAFF_REPS; i++) {
    await timed(session, section("Players"), `document.querySelector(".section-body[data-section='players']") !== null`);
    figures["first page"].push(await timed(session, section("Staff"), `${firstUid} || document.querySelector(".staff .results-error")`));
    caFirst ??= await session.run(`return ${firstUid} ?? null;`);
    total ??= await session.run(`return document.querySelector(".staff .results-count")?.textContent ?? null;`);
    figures["sort change"].push(await timed(session, heading("name"), `${firstUid} && ${firstUid} !== ${JSON.stringify(caFirst)}`));
    figures["jump to row 5,000"].push(await timed(session, `${staffGrid}.scrollTop = 5000 * 34;`,
      `${staffGrid}.querySelector(".grid-row[data-uid][aria-rowindex='5002']") !== null`));
    const ca = { sort: { field: "ca", direction: "desc", stars: false }, offset: 0 };
    const name = { sort: { field: "name", direction: "asc", stars: false }, offset: 0 };
    for (const [key, queries] of [["first page", [ca]], ["sort change", [name]], ["jump to row 5,000", [{ ...name, offset: 4800 }, { ...name, offset: 5000 }]]]) {
      const r = await ask(queries);
      if (r.error) throw new Error(`query_staff: ${r.error}`);
      host[key].push(r.ms);
    }
    await sleep(20);
  }
  console.log(`Staff section (${total ?? "?"}; ${STAFF_REPS} repetitions, p50 / p99; the host's query_staff through the bridge, p50; the page's own share):`);
  for (const [name, values] of Object.entries(figures)) {
    const own = quantile(values, 0.5) - quantile(host[name], 0.5);
    console.log(`  ${name.padEnd(18)} ${ms(quantile(values, 0.5))} / ${ms(quantile(values, 0.99))}; host ${ms(quantile(host[name], 0.5))}; page ${ms(own)}`);
  }
}

// The card's Stats tab for a striker of the largest league (the league with
// the most players that have club games): a click on the tab to the pizza
// drawn, first once with the pool's percentiles cold, then `STATS_REPS`
// times back from Details with the host idle, and as many times at once
// after the last draw, while the tab's own later calls (similar_stats) may
// still hold the snapshot; beside them player_stats and similar_stats alone
// through the page's bridge, to tell the host's share from the page's.
// Needs QUORVANE_DATA_DIR to find the snapshot the host loaded.
const STATS_REPS = 20;
async function statsFigures(session) {
  const data = process.env.QUORVANE_DATA_DIR;
  const sql = (db, query) => JSON.parse(execFileSync("sqlite3", ["-cmd", ".timeout 5000", "-json", db, query], { encoding: "utf8" }) || "[]");
  const [active] = data ? sql(`${data}/catalog.sqlite`,
    "SELECT s.file FROM snapshots s JOIN settings a ON a.key = 'active_snapshot' AND a.value = s.id") : [];
  if (!active) {
    console.log("Stats tab: not measured (no active snapshot found in QUORVANE_DATA_DIR)");
    return;
  }
  const snapshot = `${data}/snapshots/${active.file}`;
  const [striker] = sql(snapshot, `SELECT s.uid, p.name, s.league FROM player_stats s JOIN players p ON p.uid = s.uid
    WHERE s.pos_group = 'ST' AND s.league = (SELECT league FROM player_stats WHERE league IS NOT NULL
      GROUP BY league ORDER BY count(*) DESC LIMIT 1)
    ORDER BY s.minutes DESC, CAST(s.uid AS INTEGER) LIMIT 1`);
  if (!striker) {
    console.log("Stats tab: not measured (no striker with club games in the largest league)");
    return;
  }
  // One command through the page's bridge: its milliseconds, answered or not.
  const call = (command, args) => session.runAsync(`const done = arguments[arguments.length - 1];
    const t0 = performance.now();
    globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1])
      .then(() => done(performance.now() - t0), () => done(performance.now() - t0));`, command, args);
  const fullCount = await session.run(`return document.querySelector(".results-count").textContent;`);
  await session.run(`${searchFor(striker.name)} return true;`);
  await until("the striker's row", () => session.run(`return document.querySelector(".grid-row[data-uid='${striker.uid}']") !== null;`), 60000, 10);
  await session.run(`document.querySelector(".grid-row[data-uid='${striker.uid}'] .cell-name").click(); return true;`);
  const tab = (name) => `[...document.querySelectorAll(".player-card [role='tab']")].find((t) => t.textContent === ${JSON.stringify(name)})`;
  await until("his card's tabs", () => session.run(`return !!(${tab("Stats")});`), 20000, 10);
  const pizza = `document.querySelector(".player-card .stats-pizza .pizza-slice") !== null || document.querySelector(".player-card .stats-failed, .player-card .stats-none") !== null`;
  // The click to the pizza drawn; beside it, the click to the tab's loader
  // shown (the card's own switch of tabs, before any reply).
  const switched = [];
  const once = async () => {
    const [loader, drawn] = await session.runAsync(`const finish = arguments[arguments.length - 1];
      const t0 = performance.now();
      let loader = null;
      ${tab("Stats")}.click();
      const check = () => {
        if (loader === null && document.querySelector(".player-card .list-loader-mark")) loader = performance.now() - t0;
        if (${pizza}) requestAnimationFrame(() => finish([loader, performance.now() - t0]));
        else setTimeout(check, 1);
      };
      check();`);
    if (loader !== null) switched.push(loader);
    return drawn;
  };
  const toDetails = () => timed(session, `${tab("Details")}.click();`,
    `document.querySelector(".player-card .stats-tab, .player-card .stats-failed, .player-card .stats-none") === null`);
  // Commands on the snapshot run one at a time: a cheap one answered means the host is idle.
  const idleHost = () => call("season_totals", { uid: striker.uid });
  const cold = await once();
  const answer = await session.run(`return document.querySelector(".player-card .stats-failed, .player-card .stats-none")?.textContent ?? null;`);
  const idle = [];
  const atOnce = [];
  for (let i = 0; i < STATS_REPS; i++) {
    await toDetails();
    await idleHost();
    idle.push(await once());
  }
  for (let i = 0; i < STATS_REPS; i++) {
    await toDetails();
    await sleep(20);
    atOnce.push(await once());
  }
  await toDetails();
  await idleHost();
  const alone = { player_stats: [], similar_stats: [] };
  for (let i = 0; i < STATS_REPS; i++) {
    alone.player_stats.push(await call("player_stats", { uid: striker.uid, pool: "league", keys: null, season: "this" }));
    alone.similar_stats.push(await call("similar_stats", { uid: striker.uid, keys: null, profile: null }));
  }
  const figure = (values) => `${ms(quantile(values, 0.5))} / ${ms(quantile(values, 0.99))}`;
  console.log(`Stats tab for ${striker.name} (ST, ${striker.league}), its click to the pizza drawn` +
    `${answer ? ` (the tab answered: ${answer})` : ""}:`);
  console.log(`  first, percentiles cold                     ${ms(cold)}`);
  console.log(`  then with the host idle (${STATS_REPS}, p50 / p99)     ${figure(idle)}`);
  console.log(`  then at once after each draw (${STATS_REPS}, p50 / p99) ${figure(atOnce)}`);
  console.log(`  of all those, the click to the tab's loader  ${switched.length ? figure(switched) : "not seen"}`);
  console.log(`  player_stats alone through the bridge        ${figure(alone.player_stats)}`);
  console.log(`  similar_stats alone through the bridge       ${figure(alone.similar_stats)}`);
  await session.run(`document.querySelector(".player-card button[aria-label='Close player card']")?.click(); return true;`);
  await until("the card closed", () => session.run(`return document.querySelector(".player-card") === null;`), 10000, 10);
  await session.run(`${searchFor("")} return true;`);
  await until("the whole list again", () => session.run(`return document.querySelector(".results-count")?.textContent === ${JSON.stringify(fullCount)};`), 60000, 10);
}

// Clubs: the club list's first page from the section's button to its rows
// drawn, and a club page from a click on the club with the largest squad to
// its page drawn with the best XI (p50 / p99 over CLUB_REPS each).
const CLUB_REPS = 20;
async function clubsFigures(session) {
  const section = (name) => `[...document.querySelectorAll("nav[aria-label='Sections'] button")].find((b) => b.textContent === ${JSON.stringify(name)}).click();`;
  const clubRows = `document.querySelector(".clubs-table tbody tr[data-uid]") !== null || document.querySelector(".clubs-error") !== null`;
  const list = [];
  for (let i = 0; i < CLUB_REPS; i++) {
    await timed(session, section("Players"), `document.querySelector(".section-body[data-section='players'] .grid-row[data-uid]") !== null`);
    list.push(await timed(session, section("Clubs"), clubRows));
  }
  console.log(`Clubs (${CLUB_REPS} repetitions each, p50 / p99):`);
  console.log(`  club list first page  ${ms(quantile(list, 0.5))} / ${ms(quantile(list, 0.99))}`);
  // Sorted by players, the first row is the largest squad; the second the club clicked in between.
  const playersHead = `[...document.querySelectorAll(".clubs-table thead button")].find((b) => b.textContent.startsWith("Players")).click();`;
  await session.run(`${playersHead} return true;`);
  await sleep(500);
  await until("the list by players", () => session.run(`return document.querySelector(".clubs-table thead th.active")?.textContent.startsWith("Players")
    && document.querySelector(".clubs-table .list-loader-mark") === null && document.querySelector(".clubs-table tbody tr[data-uid]") !== null;`), 60000, 10);
  const [largest, other] = await session.run(`return [...document.querySelectorAll(".clubs-table tbody tr[data-uid]")].slice(0, 2)
    .map((tr) => ({ uid: tr.getAttribute("data-uid"), name: tr.querySelector(".clubs-name").textContent.trim(), players: tr.children[2].textContent.trim() }));`);
  if (!largest || !other) {
    console.log("  club page: not measured (fewer than two clubs)");
    return;
  }
  const pick = (uid) => `document.querySelector(".clubs-table tr[data-uid='${uid}'] .clubs-name").click();`;
  const drawn = (name) => `document.querySelector(".clubs-pane .clubs-error") !== null ||
    (document.querySelector(".club-name")?.textContent === ${JSON.stringify(name)} && document.querySelectorAll(".club-xi .pitch-spot").length > 0)`;
  const page = [];
  for (let i = 0; i < CLUB_REPS; i++) {
    await timed(session, pick(other.uid), drawn(other.name));
    page.push(await timed(session, pick(largest.uid), drawn(largest.name)));
  }
  console.log(`  club page with its XI ${ms(quantile(page, 0.5))} / ${ms(quantile(page, 0.99))} (${largest.name}, ${largest.players} players)`);
  // The host's share: each command alone through the bridge, from the page.
  const invoke = (command, args) => session.runAsync(`const done = arguments[arguments.length - 1];
    const t0 = performance.now();
    globalThis.__QUORVANE_BRIDGE__.invoke(arguments[0], arguments[1]).then(() => done(performance.now() - t0), () => done(null));`, command, args);
  const hostList = [];
  const hostDetail = [];
  for (let i = 0; i < CLUB_REPS; i++) {
    hostList.push(await invoke("list_clubs", { query: { gender: "Male", sort: "strength", ascending: false, financesOnly: false, offset: 0, limit: 100 } }));
    hostDetail.push(await invoke("club_detail", { query: { uid: largest.uid, roles: [], leaveOutInjured: true, atPotential: false } }));
  }
  const answered = (values) => values.filter((v) => typeof v === "number");
  const figure = (values) => (answered(values).length ? `${ms(quantile(answered(values), 0.5))} / ${ms(quantile(answered(values), 0.99))}` : "refused");
  console.log(`  of which the host's list_clubs  ${figure(hostList)}`);
  console.log(`  of which the host's club_detail ${figure(hostDetail)}`);
  const error = await session.run(`return document.querySelector(".clubs-error")?.textContent ?? null;`);
  if (error) console.log(`  (the section answered: ${error})`);
}

// Try in XI on a player's card for the club with the largest squad (the
// recruiting target, so the card tries him there): from the button to the
// pitch drawn with its verdict, p50 and p99 over 20 repetitions. The target
// is cleared again afterwards.
async function tryInXiFigures(session) {
  const TRY_REPS = 20;
  const { reply, error } = await session.runAsync(`const done = arguments[arguments.length - 1];
    globalThis.__QUORVANE_BRIDGE__.invoke("list_clubs", { query: { text: null, gender: "Male", sort: "players",
      ascending: false, financesOnly: false, offset: 0, limit: 1 } }).then((reply) => done({ reply }), (error) => done({ error }));`);
  const club = reply?.rows?.[0];
  if (!club) {
    console.log(`Try in XI: not measured (no club: ${JSON.stringify(error ?? reply)})`);
    return;
  }
  await session.run(`[...document.querySelectorAll("nav[aria-label='Sections'] button")].find((b) => b.textContent === "Players").click(); return true;`);
  await until("the players list", () => session.run(`return document.querySelector(".section-body[data-section='players'] .grid-row[data-uid]") !== null;`), 60000, 10);
  await session.click("//button[contains(@class,'recruiting-button')]");
  await session.type("//input[@aria-label='Search clubs']", club.name);
  await session.click(`//li[@role='option'][span[normalize-space()=${JSON.stringify(club.name)}]]`);
  await session.run(`document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
  await until("the list for the target", () => session.run(`return document.querySelector(".grid-body .grid-row[data-uid]") !== null;`), 60000, 10);
  await session.run(`document.querySelector(".grid-body .grid-row[data-uid]").click(); return true;`);
  const tryButton = `[...document.querySelectorAll(".player-card .btn")].find((b) => b.textContent === "Try in XI")`;
  await until("the card's Try in XI", () => session.run(`return !!${tryButton};`), 20000, 10);
  const times = [];
  let failed = null;
  for (let i = 0; i < TRY_REPS; i++) {
    times.push(await session.runAsync(`
      const finish = arguments[arguments.length - 1];
      const drawn = () => document.querySelector(".try-xi .pitch .try-spot") && document.querySelector(".try-xi .try-verdict");
      const refused = () => document.querySelector(".try-xi .try-xi-error");
      const t0 = performance.now();
      ${tryButton}.click();
      const check = () => drawn() ? requestAnimationFrame(() => finish(performance.now() - t0))
        : refused() || performance.now() - t0 > 30000 ? finish(null) : setTimeout(check, 1);
      check();`));
    failed ??= await session.run(`return document.querySelector(".try-xi .try-xi-error")?.textContent ?? null;`);
    await session.run(`document.querySelector(".try-xi button[aria-label='Close Try in XI']")?.click(); return true;`);
    await until("the dialog closed", () => session.run(`return document.querySelector(".try-xi") === null;`), 10000, 10);
    await sleep(20);
  }
  const drawn = times.filter((t) => typeof t === "number");
  const figure = drawn.length ? `${ms(quantile(drawn, 0.5))} / ${ms(quantile(drawn, 0.99))}` : "not drawn";
  const missed = times.length - drawn.length;
  console.log(`Try in XI for ${club.name} (${club.players} players), the button to the pitch drawn (${TRY_REPS} repetitions, p50 / p99): ` +
    `${figure}${missed && drawn.length ? `; ${missed} not drawn` : ""}${failed ? ` (${failed})` : ""}`);
  await session.run(`document.querySelector(".player-card button[aria-label='Close player card']")?.click(); return true;`);
  await session.click("//button[contains(@class,'recruiting-button')]");
  await session.click("//div[contains(@class,'recruiting-name')]//button[normalize-space()='Change']");
  await session.run(`document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
}

const driver = await Driver.start({ capture: true });
try {
  // Starts on the empty data folder, then again after the load below.
  const starts = [];
  let { session, paint, listed, navigation } = await start(driver);
  starts.push({ paint, listed, navigation });

  // Choosing the save: from the go button of the scouting question to the
  // players list's first rows.
  await session.click(
    `//section[@aria-labelledby='saves-folder']//button[contains(@class,'save-entry')][.//span[@class='save-name' and normalize-space()='${title}']]`,
  );
  const goButton = "//div[@role='dialog'][.//h2[@id='scouting-title']]//button[contains(@class,'btn-primary')]";
  await until("the scouting question", () => session.find(goButton));
  await session.run(`window.qvRows = null;
    new MutationObserver((_, o) => { if (document.querySelector(".grid-row[data-uid], .results-error")) {
      window.qvRows = performance.now(); o.disconnect(); } })
      .observe(document.body, { subtree: true, childList: true });
    window.qvChosen = performance.now();
    document.evaluate(${JSON.stringify(goButton)}, document, null, 9, null).singleNodeValue.click();
    return true;`);
  const shown = await until("the players list's first rows",
    () => session.run(`return window.qvRows === null ? null : (window.qvRows - window.qvChosen) / 1000;`), 1800000, 50);
  await closeWelcome(session);
  const line = driver.output.split("\n").find((l) => l.startsWith("quorvane load timings: "));
  const timings = line ? Object.fromEntries(JSON.parse(line.slice("quorvane load timings: ".length))) : null;
  console.log(`save chosen to players list shown (or its error): ${seconds(shown)}`);
  if (timings) {
    const at = (k) => timings[k] ?? NaN;
    console.log(`  copy and fingerprint:     ${seconds(at("fingerprint"))}`);
    console.log(`  worker import:            ${seconds(at("importer done") - at("fingerprint"))}`);
    console.log(`  post-processing:          ${seconds(at("finishing (indexes, club figures)") - at("importer done"))}`);
    console.log(`  catalog commit and after: ${seconds(at("last season") - at("finishing (indexes, club figures)"))}`);
    console.log(`  first search and render:  ${seconds(shown - at("last season"))}`);
  }

  // The list's actions, each from the action to its rendered rows.
  // The list's actions with their steps; beside them the sorts to an
  // added attribute and to Wage, to their rows drawn.
  const figures = { "first page": [], "sort change": [], "next page": [], "scroll of ten pages": [],
    "name search": [] };
  const otherSorts = { "sort to an attribute": [], "sort to Wage": [] };
  const firstSorts = [];
  const rowsThere = await session.run(`return document.querySelector(".grid-row[data-uid]") !== null && !document.querySelector(".results-error");`);
  if (!rowsThere) {
    console.log("players list actions: not measured (the list shows no rows)");
  } else {
    const firstUid = await session.run(`const grid = () => document.querySelector(".grid-body"); return ${FIRST_UID};`);
    // A surname from the list's twentieth row; the count tells its search's rows.
    const word = await session.run(`return document.querySelectorAll(".grid-row[data-uid] .cell-name")[19]
      ?.textContent.trim().split(" ").pop().toLowerCase();`);
    const fullCount = await session.run(`return document.querySelector(".results-count").textContent;`);
    const heading = (key) => `document.querySelector(".grid-head .cell-${key} button").click();`;
    // Pace as a column, through the column chooser.
    const chooser = "//div[@role='dialog'][@aria-label='Columns shown']";
    await session.click("//div[contains(@class,'chooser')]/button");
    await session.click(`${chooser}//fieldset[legend[normalize-space()='Physical']]//label[normalize-space()='Pace']/input`);
    await session.click(`${chooser}//button[normalize-space()='Done']`);
    await until("the Pace column", () => session.find("//span[@role='columnheader'][contains(@class,'cell-attr-pace')]"));
    const caRows = await session.run(`const grid = () => document.querySelector(".grid-body"); return ${FIRST_ROWS};`);
    // The first sort by each: its rows, once they differ from the CA order's.
    const sortsTo = [["sort to an attribute", "attr-pace"], ["sort to Wage", "wage"]];
    const rowsOf = {};
    // The first sort by Name too, so that the sort changes below time only a
    // sort the host has made once.
    const firstByName = await timed(session, heading("name"), `${FIRST_UID} && ${FIRST_UID} !== ${JSON.stringify(firstUid)}`);
    firstSorts.push(`sort by Name: ${ms(firstByName)}`);
    await timed(session, heading("ca"), `${FIRST_ROWS} === ${JSON.stringify(caRows)}`);
    for (const [name, key] of sortsTo) {
      const first = await timed(session, heading(key), `${FIRST_ROWS} !== ${JSON.stringify(caRows)} && ${FIRST_UID}`);
      firstSorts.push(`${name}: ${ms(first)}`);
      rowsOf[key] = await session.run(`const grid = () => document.querySelector(".grid-body"); return ${FIRST_ROWS};`);
      await timed(session, heading("ca"), `${FIRST_ROWS} === ${JSON.stringify(caRows)}`);
    }
    for (let i = 0; i < reps; i++) {
      // Sort by name, then back by ability: a fresh query each, no page cached.
      figures["sort change"].push(await profiled(session, heading("name"), `${FIRST_UID} && ${FIRST_UID} !== ${JSON.stringify(firstUid)}`));
      figures["next page"].push(await profiled(session,
        `grid().scrollTop = 200 * grid().querySelector(".grid-row").offsetHeight;`,
        `grid().querySelector(".grid-row[data-uid][aria-rowindex='202']") !== null`));
      await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
      // The scroll bar's thumb dragged ten pages down at once: row 2,000.
      figures["scroll of ten pages"].push(await profiled(session,
        `grid().scrollTop = 2000 * grid().querySelector(".grid-row").offsetHeight;`,
        `grid().querySelector(".grid-row[data-uid][aria-rowindex='2002']") !== null`));
      await session.run(`document.querySelector(".grid-body").scrollTop = 0; return true;`);
      await timed(session, heading("ca"), `${FIRST_UID} === ${JSON.stringify(firstUid)}`);
      figures["name search"].push(await profiled(session, searchFor(word),
        `/^\\d[\\d,]* players?$/.test(document.querySelector(".results-count")?.textContent ?? "") &&
          document.querySelector(".results-count").textContent !== ${JSON.stringify(fullCount)} && ${FIRST_UID}`));
      figures["first page"].push(await profiled(session, searchFor(""),
        `document.querySelector(".results-count").textContent === ${JSON.stringify(fullCount)} && ${FIRST_UID} === ${JSON.stringify(firstUid)}`));
      for (const [name, key] of sortsTo) {
        otherSorts[name].push(await profiled(session, heading(key), `${FIRST_ROWS} === ${JSON.stringify(rowsOf[key])}`));
        await timed(session, heading("ca"), `${FIRST_ROWS} === ${JSON.stringify(caRows)}`);
      }
      await sleep(20);
    }
    await sleep(200);  // the host's last lines
    printProfiled(`players list actions (${reps} repetitions each, p50 / p99 from the action to its rows drawn):`, figures);
    printProfiled("  and sorts to an added column:", otherSorts);
    console.log(`  the first sort of each (made on first use): ${firstSorts.join(", ")}`);
    await cardFigures(session);
    await statsFigures(session);
    await filterFigures(session);
  }
  if (rowsThere) await mySquadFigures(session);
  if (rowsThere) await tryInXiFigures(session);
  if (rowsThere) await staffFigures(session);
  if (rowsThere) await clubsFigures(session);
  await quit(session);

  // More starts, with the catalog holding the loaded save.
  for (let i = 1; i < STARTS; i++) {
    ({ session, paint, listed, navigation } = await start(driver));
    starts.push({ paint, listed, navigation });
    await quit(session);
  }
  const paints = starts.map((s) => s.paint).filter((v) => v !== null);
  const lists = starts.map((s) => s.listed);
  console.log(`host start to first paint (${STARTS} starts, p50 / max): ` +
    (paints.length ? `${ms(quantile(paints, 0.5))} / ${ms(Math.max(...paints))}` : "no paint timing in this WebKit"));
  console.log(`host start to the start screen's saves listed (p50 / max): ${ms(quantile(lists, 0.5))} / ${ms(Math.max(...lists))}`);
  // Under automation the part before the page's navigation includes the
  // driver's session set-up, which a user's start does not have; the start
  // without a driver is scripts/bench's coarse first-paint figure.
  const navigations = starts.map((s) => s.navigation);
  console.log(`  of which host start to the page's navigation (p50 / max): ${ms(quantile(navigations, 0.5))} / ${ms(Math.max(...navigations))}`);
} finally {
  driver.stop();
}
