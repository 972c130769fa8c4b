// The update controller on a hand-moved clock: the check schedule, the
// download, install and restart road, and the texts of the banner, the
// status-bar control, the panel and the Settings row.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { UpdateCheck, UpdateProgress } from "../../src/client/types";
import {
  bannerShown,
  CHECK_PERIOD_MS,
  checkMessage,
  controlText,
  downloadShown,
  panelLeft,
  UpdateController,
  type Clock,
  type UpdateConditions,
  type UpdateHost,
} from "../../src/lib/update";

const MINUTE = 60_000;

/** A clock that moves only when the test says so. */
class HandClock implements Clock {
  time = 1_800_000_000_000;
  private timers = new Map<number, { due: number; ms: number; run: () => void }>();
  private next = 1;
  now = () => this.time;
  setInterval = (run: () => void, ms: number) => {
    const id = this.next++;
    this.timers.set(id, { due: this.time + ms, ms, run });
    return id;
  };
  clearInterval = (id: unknown) => void this.timers.delete(id as number);
  get running(): number {
    return this.timers.size;
  }
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.values()].filter((t) => t.due <= end).sort((a, b) => a.due - b.due)[0];
      if (!due) break;
      this.time = due.due;
      due.due += due.ms;
      due.run();
      await settle();
    }
    this.time = end;
    await settle();
  }
}

const settle = () => new Promise((r) => setImmediate(r));

const reply = (over: Partial<UpdateCheck> = {}): UpdateCheck => ({
  current: "1.5.3",
  latest: "1.5.4",
  newer: true,
  url: "https://quorvane.example/download",
  notes: "Reads saves from FM 27.0.2.",
  canInstall: true,
  ...over,
});

interface Deferred {
  resolve(v?: unknown): void;
  reject(e: unknown): void;
}

/** The host's four commands and the progress event, recorded; downloads and installs wait for the test. */
class FakeHost implements UpdateHost {
  checks = 0;
  answer: UpdateCheck | Error = reply();
  downloads: Deferred[] = [];
  installs: Deferred[] = [];
  opened: string[] = [];
  progress: ((p: UpdateProgress) => void) | null = null;
  unsubscribed = 0;
  checkForUpdate = async () => {
    this.checks++;
    if (this.answer instanceof Error) throw this.answer;
    return this.answer;
  };
  downloadUpdate = () => new Promise((resolve, reject) => this.downloads.push({ resolve, reject }));
  installUpdate = () => new Promise((resolve, reject) => this.installs.push({ resolve, reject }));
  openUpdate = async (url: string) => {
    this.opened.push(url);
    throw { code: "UPDATE_CHECK", message: "That isn't a Quorvane download link" };
  };
  onUpdateProgress = async (handler: (p: UpdateProgress) => void) => {
    this.progress = handler;
    return () => {
      this.progress = null;
      this.unsubscribed++;
    };
  };
}

const ON: UpdateConditions = { allowed: true, importing: false, build: "27.0.1", knownBuild: true };

function setup(conditions: UpdateConditions | null = ON) {
  const clock = new HandClock();
  const host = new FakeHost();
  const updates = new UpdateController(host, clock);
  if (conditions) updates.setConditions(conditions);
  return { clock, host, updates };
}

describe("update check schedule", () => {
  it("runs no automatic check while the setting is off or the settings have not arrived; Check now still works", async () => {
    const { clock, host, updates } = setup({ ...ON, allowed: false });
    await clock.advance(3 * CHECK_PERIOD_MS);
    updates.setConditions({ ...ON, allowed: false, build: "27.9.9", knownBuild: false });
    await settle();
    assert.equal(host.checks, 0);
    assert.equal(clock.running, 0);
    await updates.checkNow();
    assert.equal(host.checks, 1);
    assert.equal(updates.current.checkMessage, "Quorvane 1.5.4 is out (you have 1.5.3).");
  });

  it("checks once when allowed, then once per six hours while the clock runs fast", async () => {
    const { clock, host, updates } = setup();
    await settle();
    assert.equal(host.checks, 1);
    await clock.advance(CHECK_PERIOD_MS - 1);
    assert.equal(host.checks, 1);
    await clock.advance(1);
    assert.equal(host.checks, 2);
    await clock.advance(4 * CHECK_PERIOD_MS);
    assert.equal(host.checks, 6);
    updates.setConditions({ ...ON, allowed: false });
    await clock.advance(5 * MINUTE);
    updates.setConditions(ON);
    await settle();
    assert.equal(host.checks, 6, "back on 5 minutes after the last check");
    updates.setConditions({ ...ON, allowed: false });
    await clock.advance(2 * CHECK_PERIOD_MS);
    assert.equal(host.checks, 6, "the timer stops with the setting");
    updates.setConditions(ON);
    await settle();
    assert.equal(host.checks, 7, "back on long after the last check");
  });

  it("checks for a save of an unknown build only when the last check is 15 minutes old", async () => {
    const { clock, host, updates } = setup();
    await settle();
    assert.equal(host.checks, 1);
    await clock.advance(10 * MINUTE);
    updates.setConditions({ ...ON, build: "27.0.3", knownBuild: false });
    await settle();
    assert.equal(host.checks, 1, "10 minutes after the last check");
    await clock.advance(6 * MINUTE);
    updates.setConditions({ ...ON, build: "27.0.4", knownBuild: false });
    await settle();
    assert.equal(host.checks, 2, "16 minutes after");
    await clock.advance(20 * MINUTE);
    updates.setConditions({ ...ON, build: "27.0.4", knownBuild: false });
    updates.setConditions({ ...ON, build: "27.0.5", knownBuild: true });
    await settle();
    assert.equal(host.checks, 2, "the same build, and a known one, ask nothing");
  });

  it("counts only successful checks for the spacing, and never overlaps two", async () => {
    const { clock, host, updates } = setup(null);
    host.answer = new Error("offline");
    updates.setConditions(ON);
    await settle();
    assert.equal(host.checks, 1);
    assert.equal(updates.current.lastCheckAt, null);
    host.answer = reply();
    await clock.advance(MINUTE);
    updates.setConditions({ ...ON, build: "27.0.9", knownBuild: false });
    await settle();
    assert.equal(host.checks, 2, "a failed check leaves no spacing");
    // Two at once: the second is refused while the first runs.
    const first = updates.check();
    assert.equal(await updates.check(), undefined);
    await first;
    assert.equal(host.checks, 3);
  });

  it("answers Check now with one of four messages", async () => {
    const cases: [UpdateCheck | Error, string][] = [
      [new Error("offline"), "Couldn't reach the Quorvane website. Try again later."],
      [reply({ latest: null, newer: false, url: null, canInstall: false }), "You have Quorvane 1.5.3. The new-version check isn't set up in this build."],
      [reply(), "Quorvane 1.5.4 is out (you have 1.5.3)."],
      [reply({ latest: "1.5.3", newer: false, canInstall: false }), "You have the newest version, 1.5.3."],
    ];
    for (const [answer, message] of cases) {
      const { host, updates } = setup(null);
      host.answer = answer;
      await updates.checkNow();
      assert.equal(updates.current.checkMessage, message);
      assert.equal(updates.current.checking, false);
    }
    assert.equal(checkMessage(null), cases[0]![1]);
  });
});

describe("update download and install", () => {
  it("downloads during a load, waits with Restart after the load, and installs when the import ends", async () => {
    const { host, updates } = setup({ ...ON, importing: true });
    await updates.check();
    const started = updates.startUpdate();
    await settle();
    assert.equal(updates.current.phase, "downloading");
    assert.equal(controlText(updates.current), "Downloading Quorvane 1.5.4…");
    host.progress!({ done: 400_000, total: null });
    assert.deepEqual(downloadShown(updates.current.progress), { text: "Downloading…", fill: 0.05 });
    host.progress!({ done: 2_600_000, total: 10_400_000 });
    assert.deepEqual(downloadShown(updates.current.progress), { text: "Downloading 3 of 10 MB", fill: 0.25 });
    host.downloads[0]!.resolve(null);
    await started;
    assert.equal(host.unsubscribed, 1);
    assert.equal(updates.current.phase, "ready");
    assert.equal(controlText(updates.current), "Quorvane 1.5.4 ready to install");
    assert.equal(host.installs.length, 0, "nothing installs while the save loads");
    updates.setConditions({ ...ON, importing: true });
    await settle();
    assert.equal(host.installs.length, 0);
    updates.setConditions({ ...ON, importing: false });
    await settle();
    assert.equal(host.installs.length, 1);
    assert.equal(updates.current.phase, "installing");
    assert.equal(bannerShown(updates.current), false);
  });

  it("goes back to ready on UPDATE_BUSY and installs once the import that started meanwhile ends", async () => {
    const { host, updates } = setup();
    await updates.check();
    const started = updates.startUpdate();
    await settle();
    host.downloads[0]!.resolve(null);
    await started;
    assert.equal(host.installs.length, 1, "no import: installs at once");
    host.installs[0]!.reject({ code: "UPDATE_BUSY", message: "A save is loading. Quorvane restarts once it has finished." });
    await settle();
    assert.equal(updates.current.phase, "ready");
    assert.equal(updates.current.installWhenPossible, true);
    assert.equal(host.installs.length, 1, "not retried at once");
    updates.setConditions({ ...ON, importing: true });
    updates.setConditions({ ...ON, importing: false });
    await settle();
    assert.equal(host.installs.length, 2);
    assert.equal(updates.current.phase, "installing");
  });

  it("reports a failed download or install with the host's message or its own, and tries again", async () => {
    const { host, updates } = setup();
    await updates.check();
    let started = updates.startUpdate();
    await settle();
    host.downloads[0]!.reject({ code: "UPDATE_INSTALL", message: "The update couldn't be downloaded: 404 Not Found" });
    await started;
    assert.equal(updates.current.phase, "error");
    assert.equal(updates.current.error, "The update couldn't be downloaded: 404 Not Found");
    assert.equal(controlText(updates.current), "Update didn’t finish");
    assert.equal(bannerShown(updates.current), false, "the control takes over from the banner");
    assert.equal(host.unsubscribed, 1);
    started = updates.startUpdate();
    await settle();
    assert.equal(updates.current.error, null);
    host.downloads[1]!.resolve(null);
    await started;
    host.installs[0]!.reject({});
    await settle();
    assert.equal(updates.current.error, "The update could not be installed");
    started = updates.startUpdate();
    await settle();
    host.downloads[2]!.reject("");
    await started;
    assert.equal(updates.current.error, "The update could not be downloaded");
  });

  it("refuses a check while downloading, and a download the host cannot install", async () => {
    const { host, updates } = setup(null);
    host.answer = reply({ canInstall: false });
    await updates.check();
    await updates.startUpdate();
    assert.equal(host.downloads.length, 0);
    assert.equal(updates.current.phase, "idle");
    updates.openDownload();
    await settle();
    assert.deepEqual(host.opened, ["https://quorvane.example/download"], "a refused link is ignored");
    host.answer = reply();
    await updates.check();
    void updates.startUpdate();
    await settle();
    assert.equal(await updates.check(), undefined);
    assert.equal(host.checks, 2);
  });
});

describe("update banner and control", () => {
  it("stays hidden for the version the user dismissed, and shows a later one", async () => {
    const { host, updates } = setup(null);
    await updates.check();
    assert.equal(bannerShown(updates.current), true);
    updates.hideBanner();
    assert.equal(bannerShown(updates.current), false);
    await updates.check();
    assert.equal(bannerShown(updates.current), false, "1.5.4 again");
    assert.equal(controlText(updates.current), "Quorvane 1.5.4 is out: update");
    host.answer = reply({ latest: "1.5.5" });
    await updates.check();
    assert.equal(bannerShown(updates.current), true);
  });

  it("shows no banner or control without a newer version, and reads odd replies as no value", async () => {
    const { host, updates } = setup(null);
    host.answer = { current: "1.5.3", latest: null } as unknown as UpdateCheck;
    await updates.check();
    assert.deepEqual(updates.current.reply, { current: "1.5.3", latest: null, newer: false, url: null, notes: null, canInstall: false });
    assert.equal(bannerShown(updates.current), false);
    assert.equal(controlText(updates.current), null);
    host.answer = null as unknown as UpdateCheck;
    await updates.checkNow();
    assert.equal(updates.current.checkMessage, "Couldn't reach the Quorvane website. Try again later.");
  });

  it("keeps the panel's left edge between 12 pixels and the window's width minus 392", () => {
    const cases: [number | null, number, number][] = [
      [400, 1440, 392],
      [14, 1440, 12],
      [1300, 1440, 1048],
      [null, 1440, 1048],
      [300, 380, 12],
    ];
    for (const [control, width, left] of cases) assert.equal(panelLeft(control, width), left, `${control} in ${width}`);
  });
});
