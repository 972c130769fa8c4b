// The greetings over the fake host bridge: what is new after an update, the
// welcome tour, the version stored as seen, "Show on start up" kept for the
// next load, and neither shown before a save is open and loaded.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { UiSettings } from "../../src/client/types";
import { RELEASE_NOTES } from "../../src/lib/releaseNotes";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { importEvent, overviewWith, settingsWith, snapshot, until } from "../harness/frame-fixtures";

type Suite = ReturnType<typeof browserSuite>;

const whatsNew = (s: PageSession) => s.page.getByRole("dialog", { name: "New in Quorvane 1.5" });
const welcome = (s: PageSession) => s.page.getByRole("dialog", { name: "Welcome to Quorvane" });
const anyGreeting = (s: PageSession) => s.page.locator(".greeting-dialog");
const stored = (s: PageSession) => s.bridge!.callsOf("set_ui_settings").map((c) => c.args.settings as UiSettings);
const titlesOf = (version: string) => RELEASE_NOTES.find((n) => n.version === version)!.items.map((i) => i.title);
const focused = (s: PageSession) => s.page.evaluate(() => document.activeElement?.textContent ?? null);

/** A page over the example overview (an active save with a manager) and these settings, kept as the host would. */
async function open(suite: Suite, settings: Record<string, unknown>, o: { goto?: boolean } = {}): Promise<PageSession & { settings(): Record<string, unknown> }> {
  const s = await suite.open({ bridge: true });
  let kept = settingsWith(settings);
  s.bridge!.on("ui_settings", () => kept);
  s.bridge!.on("set_ui_settings", (args) => {
    kept = args.settings as Record<string, unknown>;
    return null;
  });
  if (o.goto !== false) await s.goto("/");
  return Object.assign(s, { settings: () => kept });
}

/** Waits until the page has decided what to greet with (it asked for the version), then lets it draw. */
async function decided(s: PageSession, calls = 1): Promise<void> {
  await until(() => s.bridge!.versionCalls >= calls, "the version asked for");
  await s.page.getByRole("button", { name: "Settings" }).waitFor();
  await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

describe("the greetings", () => {
  const suite = browserSuite();

  it("after an update from 1.3.2 shows what is new in 1.5, then the welcome, and stores 1.5.3", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "1.3.2" });
    await whatsNew(s).waitFor();
    assert.deepEqual(await whatsNew(s).getByRole("heading", { level: 3 }).allInnerTexts(), [...titlesOf("1.5.0"), ...titlesOf("1.4.0")]);
    const bodies = await whatsNew(s).locator(".whats-new-item p").allInnerTexts();
    assert.deepEqual(bodies.slice(0, 2), RELEASE_NOTES[0]!.items.slice(0, 2).map((i) => i.body));
    assert.ok(!bodies.includes(RELEASE_NOTES[2]!.items[0]!.body), "none of 1.3.0");
    assert.equal(await focused(s), "Got it");
    await until(() => s.settings().whatsNewSeen === "1.5.3", "1.5.3 stored");
    assert.equal(stored(s).length, 1);
    assert.equal(await welcome(s).count(), 0, "the welcome waits for what's new to close");
    await themedShots(s, "welcome", "whats-new");
    await whatsNew(s).getByRole("button", { name: "Got it" }).click();
    await welcome(s).waitFor();
    assert.equal(await whatsNew(s).count(), 0);
    assert.equal(await focused(s), "Start scouting");
    await closeChecked(s);
  });

  it("after an update with the welcome off, Escape closes what is new and nothing follows", async () => {
    const s = await open(suite, { showWelcome: false, whatsNewSeen: "1.4.2" });
    await whatsNew(s).waitFor();
    assert.deepEqual(await whatsNew(s).getByRole("heading", { level: 3 }).allInnerTexts(), titlesOf("1.5.0"));
    await s.page.keyboard.press("Escape");
    await whatsNew(s).waitFor({ state: "detached" });
    await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await anyGreeting(s).count(), 0);
    await closeChecked(s);
  });

  // [what was seen, showWelcome, the dialog shown]
  const cases: [string, boolean, string | null][] = [
    ["1.5.0", false, null], // no release lies after 1.5.0 up to 1.5.3
    ["1.5.0", true, "Welcome to Quorvane"],
    ["", true, "Welcome to Quorvane"], // a first start: never what's new
    ["", false, null],
  ];
  for (const [seen, on, shown] of cases) {
    it(`seen ${JSON.stringify(seen)} with the welcome ${on ? "on" : "off"} shows ${shown ?? "nothing"} and stores 1.5.3`, async () => {
      const s = await open(suite, { showWelcome: on, whatsNewSeen: seen });
      await decided(s);
      await until(() => s.settings().whatsNewSeen === "1.5.3", "1.5.3 stored");
      if (shown) await s.page.getByRole("dialog", { name: shown }).waitFor();
      assert.deepEqual(await anyGreeting(s).evaluateAll((ds) => ds.map((d) => d.getAttribute("aria-labelledby"))), shown ? ["welcome-title"] : []);
      assert.equal(stored(s).length, 1);
      assert.equal(stored(s)[0]!.showWelcome, on, "the other settings as they were");
      await closeChecked(s);
    });
  }

  it("stores nothing and shows nothing when the running version was seen and the welcome is off", async () => {
    const s = await open(suite, { showWelcome: false, whatsNewSeen: "1.5.3" });
    await decided(s);
    assert.equal(await anyGreeting(s).count(), 0);
    assert.equal(stored(s).length, 0);
    await closeChecked(s);
  });

  it("unticking Show on start up stores it at once, and the next load shows no welcome", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "" });
    await welcome(s).waitFor();
    const box = welcome(s).getByRole("checkbox", { name: "Show on start up" });
    assert.equal(await box.isChecked(), true);
    await box.uncheck();
    await until(() => s.settings().showWelcome === false, "showWelcome off stored");
    assert.equal(await welcome(s).count(), 1, "the dialog stays until it is closed");
    await welcome(s).getByRole("button", { name: "Start scouting" }).click();
    await welcome(s).waitFor({ state: "detached" });
    assert.equal(s.settings().whatsNewSeen, "1.5.3");
    const before = stored(s).length;

    await s.page.reload({ waitUntil: "load" });
    await decided(s, 2);
    assert.equal(await anyGreeting(s).count(), 0);
    assert.equal(stored(s).length, before, "nothing more to store");
    await closeChecked(s);
  });

  it("waits on the start screen and through a load, and greets once the import has ended", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "1.3.2" }, { goto: false });
    let overview = { ...overviewWith(null), snapshots: [] as ReturnType<typeof snapshot>[] };
    s.bridge!.on("overview", () => overview);
    await s.goto("/");
    await s.page.getByRole("heading", { name: "Scout your save" }).waitFor();
    await until(() => s.bridge!.listening.some((l) => l.event === "import" && l.active), "the import subscription");
    await s.bridge!.emit("import", importEvent({ state: "running", phase: "players", fraction: 0.4 }));
    await s.page.locator(".import-card").waitFor();
    // The host has the new snapshot before its last event: the page still waits.
    overview = overviewWith(snapshot());
    assert.equal(s.bridge!.versionCalls, 0);
    assert.equal(await anyGreeting(s).count(), 0);
    await s.bridge!.emit("import", importEvent({ state: "ready", phase: "done", snapshotId: overview.active!.id }));
    await whatsNew(s).waitFor();
    await s.page.locator(".import-card").waitFor({ state: "detached" });
    await whatsNew(s).getByRole("button", { name: "Got it" }).click();
    await welcome(s).waitFor();
    assert.equal(s.bridge!.versionCalls, 1, "decided once");
    await closeChecked(s);
  });

  it("waits while the overview says the host is loading a save, until the import's last event", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "" }, { goto: false });
    let overview = { ...overviewWith(snapshot()), importing: true };
    s.bridge!.on("overview", () => overview);
    await s.goto("/");
    await until(() => s.bridge!.callsOf("overview").length === 1 && s.bridge!.callsOf("ui_settings").length === 1, "the start");
    await s.page.getByRole("button", { name: "Switch save" }).waitFor();
    assert.equal(s.bridge!.versionCalls, 0);
    assert.equal(await anyGreeting(s).count(), 0);
    overview = { ...overview, importing: false };
    await s.bridge!.emit("import", importEvent({ state: "running", auto: true }));
    await s.bridge!.emit("import", importEvent({ state: "ready", auto: true, snapshotId: overview.active!.id }));
    await welcome(s).waitFor();
    await closeChecked(s);
  });

  it("tours the pitch: Gems first, Next to Wonderkids, Export to FM back to Search, with the band naming the club", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "1.5.3" });
    const w = welcome(s);
    await w.waitFor();
    assert.equal(await focused(s), "Start scouting");
    assert.equal(await w.locator(".greeting-line").innerText(), "Westford Town is loaded. Quorvane only reads your save. It never changes it.");
    const pitch = w.getByRole("group", { name: "Where to find things" });
    assert.deepEqual(await pitch.getByRole("button").allInnerTexts(), ["Search", "Recruiting for", "Gems", "Wonderkids", "Similar players", "Export to FM"]);
    const pressed = () => pitch.locator("[aria-pressed=true]").allInnerTexts();
    const detail = w.locator(".welcome-detail");
    assert.deepEqual(await pressed(), ["Gems"]);
    assert.equal(await detail.getByRole("heading").innerText(), "Gems rate a player for your club");
    assert.deepEqual(await detail.locator(".gems").evaluateAll((g) => g.map((e) => e.querySelectorAll(".gem-full").length)), [5, 3, 1]);
    assert.match(await detail.innerText(), /As good as your best player there\s+Your squad's level\s+Below what you already have/);
    await themedShots(s, "welcome", "welcome-gems");

    await w.getByRole("button", { name: "Next: Wonderkids" }).click();
    assert.deepEqual(await pressed(), ["Wonderkids"]);
    assert.equal(await detail.getByRole("heading").innerText(), "Find the next one");
    assert.deepEqual(await detail.locator(".welcome-figure").allInnerTexts(), ["118 now", "151 at 24 (est.)", "165 potential"]);

    await pitch.getByRole("button", { name: "Recruiting for" }).click();
    assert.deepEqual(await pressed(), ["Recruiting for"]);
    assert.deepEqual(
      await detail.locator(".chip").evaluateAll((cs) => cs.map((c) => `${c.className}: ${c.textContent}`)),
      ["chip chip-likely: Likely", "chip chip-uncertain: Uncertain", "chip chip-unlikely: Unlikely"],
    );
    await themedShots(s, "welcome", "welcome-recruit");

    await pitch.getByRole("button", { name: "Export to FM" }).click();
    assert.equal(await detail.getByRole("heading").innerText(), "Take your list into FM");
    await w.getByRole("button", { name: "Next: Search" }).click();
    assert.deepEqual(await pressed(), ["Search"]);
    assert.equal(await detail.locator(".welcome-sentence").innerText(), "Show me left wingers aged under 23 at any club worth up to €10m");
    assert.deepEqual(await detail.locator(".welcome-sentence b").allInnerTexts(), ["left wingers", "under 23", "any club", "€10m"]);
    await w.getByRole("button", { name: "Next: Recruiting for" }).waitFor();

    await s.page.keyboard.press("Escape");
    await w.waitFor({ state: "detached" });
    assert.equal(stored(s).length, 0, "closing changes no setting");
    await closeChecked(s);
  });

  it("without a manager the band has only the promise", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "1.5.3" }, { goto: false });
    s.bridge!.on("overview", () => overviewWith(snapshot({ manager: null })));
    await s.goto("/");
    await welcome(s).waitFor();
    assert.equal(await welcome(s).locator(".greeting-line").innerText(), "Quorvane only reads your save. It never changes it.");
    await closeChecked(s);
  });

  it("with no version from the shell shows the welcome and stores nothing", async () => {
    const s = await open(suite, { showWelcome: true, whatsNewSeen: "1.3.2" }, { goto: false });
    s.bridge!.version = "";
    await s.goto("/");
    await welcome(s).waitFor();
    assert.equal(stored(s).length, 0);
    await closeChecked(s);
  });
});
