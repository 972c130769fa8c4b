// The update banner, the status bar's update control and the update panel in
// Chromium over the fake host bridge, on Playwright's clock.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { UpdateCheck } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageOptions, type PageSession } from "../harness/browser";
import { Reject } from "../harness/fake-bridge";
import { importEvent, overviewWith, settingsWith, snapshot, until } from "../harness/frame-fixtures";

const PROBE = "/__probe__/players";
const HOURS_6 = 21_600_000;

const reply = (over: Partial<UpdateCheck> = {}): UpdateCheck => ({
  current: "1.5.3",
  latest: "1.5.4",
  newer: true,
  url: "https://quorvane.example/download",
  notes: "Reads saves from FM 27.0.2.",
  canInstall: true,
  ...over,
});

type Suite = ReturnType<typeof browserSuite>;

async function open(
  suite: Suite,
  o: { check?: () => unknown; settings?: Record<string, unknown>; setup?(s: PageSession): void; page?: PageOptions } = {},
): Promise<PageSession> {
  const s = await suite.open({ bridge: true, ...o.page });
  if (o.check) s.bridge!.on("check_for_update", o.check);
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  o.setup?.(s);
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  return s;
}

const checks = (s: PageSession) => s.bridge!.callsOf("check_for_update").length;
const banner = (s: PageSession) => s.page.locator(".update-banner");
const control = (s: PageSession) => s.page.locator(".status-bar .update-control");
const panel = (s: PageSession) => s.page.getByRole("dialog", { name: "Quorvane update" });

const done = closeChecked;

const shots = (s: PageSession, name: string) => themedShots(s, "update", name);

describe("the update banner and panel", () => {
  const suite = browserSuite();

  it("announces an installable version, opens its notes, and hides for this version until the page restarts", async () => {
    let answer = reply();
    const s = await open(suite, { check: () => answer });
    await banner(s).waitFor();
    assert.equal(await banner(s).locator("p").innerText(), "Quorvane 1.5.4 is out and ready to install.");
    assert.equal(await banner(s).locator("strong").innerText(), "1.5.4");
    assert.deepEqual(await banner(s).getByRole("button").allInnerTexts(), ["What’s new", "Update and restart", "×"]);
    assert.equal(await control(s).innerText(), "Quorvane 1.5.4 is out: update");
    await shots(s, "banner");
    await banner(s).getByRole("button", { name: "What’s new" }).click();
    await panel(s).waitFor();
    assert.equal(await panel(s).locator("h2").innerText(), "Quorvane 1.5.4");
    assert.equal(await panel(s).locator(".update-current").innerText(), "You have 1.5.3");
    await panel(s).getByText("Reads saves from FM 27.0.2.").waitFor();
    await panel(s).getByText("Lists and notes stay as they are.").waitFor();
    await shots(s, "panel-idle");
    await panel(s).getByRole("button", { name: "Later" }).click();
    await panel(s).waitFor({ state: "detached" });

    await s.page.getByRole("button", { name: "Hide until Quorvane next starts" }).click();
    await banner(s).waitFor({ state: "detached" });
    assert.equal(await control(s).innerText(), "Quorvane 1.5.4 is out: update", "the control stays");
    await s.page.clock.runFor(HOURS_6);
    await until(() => checks(s) === 2, "the six-hour check");
    assert.equal(await banner(s).count(), 0, "1.5.4 stays hidden");
    answer = reply({ latest: "1.5.5" });
    await s.page.clock.runFor(HOURS_6);
    await banner(s).getByText("1.5.5").waitFor();
    await done(s);
  });

  it("offers only Download when the host cannot install, and hands the link to the host", async () => {
    const s = await open(suite, {
      check: () => reply({ canInstall: false, notes: null }),
      setup: (x) => void x.bridge!.reject("open_update", { code: "FILE", message: "file error: No such file" }),
    });
    await banner(s).waitFor();
    assert.equal(await banner(s).locator("p").innerText(), "Quorvane 1.5.4 is out.");
    assert.deepEqual(await banner(s).getByRole("button").allInnerTexts(), ["Download", "×"]);
    await banner(s).getByRole("button", { name: "Download" }).click();
    await until(() => s.bridge!.callsOf("open_update").length === 1, "open_update");
    assert.deepEqual(s.bridge!.callsOf("open_update")[0]!.args, { url: "https://quorvane.example/download" });
    assert.equal(s.bridge!.callsOf("download_update").length, 0);
    await control(s).click();
    assert.deepEqual(await panel(s).getByRole("button").allInnerTexts(), ["Later", "Download"]);
    await done(s);
  });

  it("downloads during a load, shows Restart after the load, and installs when the import's last event arrives", async () => {
    const s = await open(suite, {
      check: () => reply(),
      setup: (x) => void x.bridge!.hold("download_update").hold("install_update"),
    });
    await banner(s).waitFor();
    await s.bridge!.emit("import", importEvent({ state: "running", phase: "players", auto: true, fraction: 0.3 }));
    await banner(s).getByRole("button", { name: "Update and restart" }).click();
    await panel(s).waitFor();
    await until(() => s.bridge!.held.length === 1, "the download");
    assert.ok(s.bridge!.listening.some((l) => l.event === "update-progress" && l.active));
    assert.equal(await banner(s).count(), 0, "no banner while downloading");
    await s.bridge!.emit("update-progress", { done: 400_000, total: null });
    await panel(s).getByText("Downloading…").waitFor();
    const fill = () => panel(s).locator(".bar-fill").evaluate((e) => (e as HTMLElement).style.width);
    assert.equal(await fill(), "5%");
    assert.equal(await panel(s).getByRole("progressbar", { name: "Download" }).count(), 1);
    await s.bridge!.emit("update-progress", { done: 2_600_000, total: 10_400_000 });
    await panel(s).getByText("Downloading 3 of 10 MB").waitFor();
    assert.equal(await fill(), "25%");
    assert.equal(await control(s).innerText(), "Downloading Quorvane 1.5.4…");
    await panel(s).getByText("Keep scouting meanwhile. Nothing changes until Quorvane restarts.").waitFor();
    await shots(s, "panel-downloading");

    s.bridge!.held.shift()!.resolve(null);
    await panel(s).getByRole("heading", { name: "Ready to install" }).waitFor();
    await panel(s).getByText("Quorvane restarts once the save that’s loading now has finished.").waitFor();
    assert.equal(await panel(s).getByRole("button", { name: "Restart after the load" }).isDisabled(), true);
    assert.equal(await control(s).innerText(), "Quorvane 1.5.4 ready to install");
    await until(() => s.bridge!.listening.every((l) => l.event !== "update-progress" || !l.active), "the unsubscription");
    await shots(s, "panel-waiting");
    assert.equal(s.bridge!.held.length, 0, "no install while the save loads");

    await s.bridge!.emit("import", importEvent({ state: "ready", phase: "finished", auto: true, snapshotId: "x" }));
    await until(() => s.bridge!.held.length === 1, "the install");
    assert.equal(s.bridge!.held[0]!.call.command, "install_update");
    await panel(s).getByText("Quorvane is restarting with the new version…").waitFor();
    assert.equal(await panel(s).getByRole("button", { name: "Restarting…" }).isDisabled(), true);
    await shots(s, "panel-restarting");
    await done(s);
  });

  it("goes back to ready on UPDATE_BUSY and installs when the load that started meanwhile ends", async () => {
    let installs = 0;
    const s = await open(suite, {
      check: () => reply(),
      // The first install is refused as busy; a later one restarts, so it never answers.
      setup: (x) =>
        void x.bridge!.on("install_update", () =>
          ++installs === 1
            ? new Reject({ code: "UPDATE_BUSY", message: "A save is loading. Quorvane restarts once it has finished." })
            : new Promise(() => undefined),
        ),
    });
    await banner(s).getByRole("button", { name: "Update and restart" }).click();
    await until(() => installs === 1, "the first install");
    await panel(s).getByRole("heading", { name: "Ready to install" }).waitFor();
    await s.bridge!.emit("import", importEvent({ state: "running", phase: "copying", auto: true }));
    await panel(s).getByRole("button", { name: "Restart after the load" }).waitFor();
    assert.equal(installs, 1);
    await s.bridge!.emit("import", importEvent({ state: "ready", phase: "finished", auto: true, snapshotId: "x" }));
    await until(() => installs === 2, "the install after the load");
    await done(s);
  });

  it("shows a failed download with the host's message, Download and Try again", async () => {
    let downloads = 0;
    const s = await open(suite, {
      check: () => reply(),
      setup: (x) =>
        void x.bridge!.on("download_update", () => {
          downloads++;
          return new Reject({ code: "UPDATE_INSTALL", message: "The update couldn't be downloaded: 404 Not Found" });
        }),
    });
    await banner(s).getByRole("button", { name: "Update and restart" }).click();
    await panel(s).getByRole("heading", { name: "The update didn’t finish" }).waitFor();
    await panel(s).getByText("The update couldn't be downloaded: 404 Not Found").waitFor();
    await panel(s).getByText("Quorvane is unchanged. Try again, or download the new version from the website.").waitFor();
    assert.deepEqual(await panel(s).getByRole("button").allInnerTexts(), ["Download", "Try again"]);
    assert.equal(await control(s).innerText(), "Update didn’t finish");
    assert.equal(await banner(s).count(), 0);
    await shots(s, "panel-error");
    await panel(s).getByRole("button", { name: "Try again" }).click();
    await until(() => downloads === 2, "the second download");
    await done(s);
  });

  it("places the panel at the control, inside the window, and closes it by its layer or Escape", async () => {
    const s = await open(suite, { check: () => reply() });
    await control(s).waitFor();
    for (const width of [1440, 900, 640]) {
      await s.setWindowSize(width, 800);
      await control(s).click();
      await panel(s).waitFor();
      const box = (await panel(s).boundingBox())!;
      const at = (await control(s).boundingBox())!;
      assert.ok(box.x >= 12 && box.x <= width - 392, `left ${box.x} in ${width}`);
      assert.equal(Math.round(box.x), Math.round(Math.max(12, Math.min(at.x - 8, width - 392))));
      assert.equal(Math.round(box.width), 372);
      assert.equal(Math.round(800 - box.y - box.height), 38);
      if (width === 1440) {
        await s.page.keyboard.press("Escape");
      } else {
        await s.page.mouse.click(5, 5);
      }
      await panel(s).waitFor({ state: "detached" });
    }
    await done(s);
  });
});

describe("update checks", () => {
  const suite = browserSuite();

  it("runs none with checkForUpdates off, while Check now in Settings still answers", async () => {
    const s = await open(suite, {
      settings: { checkForUpdates: false },
      check: () => reply({ latest: null, newer: false, url: null, notes: null, canInstall: false }),
    });
    await s.page.clock.runFor(3 * HOURS_6);
    assert.equal(checks(s), 0);
    await s.page.getByRole("button", { name: "Settings" }).click();
    await s.page.getByRole("button", { name: "Check now" }).click();
    await s.page
      .locator(".settings-update-status")
      .getByText("You have Quorvane 1.5.3. The new-version check isn't set up in this build.")
      .waitFor();
    assert.equal(checks(s), 1);
    await done(s);
  });

  it("checks at start, once per six hours, and for a save of an unknown build when the last check is 15 minutes old", async () => {
    let overview = overviewWith(snapshot());
    const s = await open(suite, {
      check: () => reply({ latest: "1.5.3", newer: false, canInstall: false }),
      setup: (x) => void x.bridge!.on("overview", () => overview),
    });
    await until(() => checks(s) === 1, "the first check");
    await s.page.clock.runFor(10 * 60_000);
    overview = overviewWith(snapshot({ id: "other", build: "27.9.0", knownBuild: false }));
    await s.page.evaluate(() => window.qvFrame.fetchOverview());
    await s.page.locator(".status-build", { hasText: "27.9.0" }).waitFor();
    await s.page.clock.runFor(1000);
    assert.equal(checks(s), 1, "10 minutes after the last check");
    await s.page.clock.runFor(6 * 60_000);
    overview = overviewWith(snapshot({ id: "third", build: "27.9.1", knownBuild: false }));
    await s.page.evaluate(() => window.qvFrame.fetchOverview());
    await until(() => checks(s) === 2, "the unknown build's check");
    for (const n of [3, 4, 5]) {
      await s.page.clock.runFor(HOURS_6);
      await until(() => checks(s) === n, `the check of period ${n - 2}`);
    }
    assert.equal(await banner(s).count(), 0);
    assert.equal(await control(s).count(), 0, "no control without a newer version");
    await done(s);
  });
});
