// The import card: progress over the fake clock, failures with their texts and
// the problem report, cancelling and a new job.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { Browser } from "playwright-core";
import { browserSuite, openPage, startServer, type PageServer, type PageSession } from "../harness/browser";
import { importEvent, overviewWith, pauseClock, snapshot, until } from "../harness/frame-fixtures";

async function startPage(browser: Browser, server: PageServer): Promise<PageSession> {
  const s = await openPage(browser, server, { bridge: true });
  s.bridge!.on("overview", () => ({ ...overviewWith(null), snapshots: [] }));
  await s.goto("/");
  await s.page.getByRole("heading", { name: "Scout your save" }).waitFor();
  await until(() => s.bridge!.listening.some((l) => l.event === "import" && l.active), "the import subscription");
  await pauseClock(s.page);
  return s;
}

const failed = (code: string, message: string) =>
  importEvent({ state: "failed", phase: "players", error: { code, message } });

describe("the import card", () => {
  const suite = browserSuite();
  let noSite: PageServer;
  before(async () => {
    noSite = await startServer({ dist: process.env.QV_TEST_DIST_NOSITE });
  });
  after(async () => {
    await noSite?.close();
  });

  it("creeps towards 28% in step players, counts the elapsed time and closes on ready", async () => {
    const s = await startPage(suite.browser, suite.server);
    await s.bridge!.emit("import", importEvent({ phase: "players", fraction: 0.35, next: 0.37 }));
    const card = s.page.getByRole("dialog", { name: "Loading saved game" });
    await card.getByText("Career.fm").waitFor();
    await s.page.clock.runFor(75_000);
    await card.getByText("1:15 elapsed").waitFor();
    await card.getByText("28%", { exact: true }).waitFor();
    const bar = card.getByRole("progressbar", { name: "Overall progress" });
    assert.equal(await bar.getAttribute("aria-valuenow"), "28");
    assert.equal(await card.locator(".step-done").count(), 3);
    assert.equal(await card.getByText("(done)").count(), 3);
    await card.locator(".step-active").getByText("Reading players and clubs").waitFor();
    await card.getByText("Your save is read from a private copy and is never modified. A full-database save takes a few minutes.").waitFor();

    await s.bridge!.emit("import", importEvent({ phase: "players", done: 48_117, total: 529_281 }));
    await card.locator(".step-active").getByText("48,117 of 529,281").waitFor();
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("import", "running", theme);
    }
    await s.bridge!.emit("import", importEvent({ state: "ready", phase: "finished", snapshotId: "x" }));
    await card.waitFor({ state: "detached" });
    await until(() => s.bridge!.callsOf("overview").length === 2, "the overview after ready");
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("after ready keeps the card, every step done, until the overview names the new snapshot, then shows the list with no start screen between", async () => {
    const s = await startPage(suite.browser, suite.server);
    // What the page shows, each time it changes: the card over anything, else the list or the start screen.
    await s.page.evaluate(() => {
      const w = window as unknown as { qvShown: string[] };
      w.qvShown = [];
      const note = () => {
        const shown = document.querySelector(".import-card")
          ? "card"
          : document.querySelector(".section-body")
            ? "list"
            : document.querySelector(".start-screen")
              ? "start"
              : "none";
        if (w.qvShown.at(-1) !== shown) w.qvShown.push(shown);
      };
      note();
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true });
    });
    await s.bridge!.emit("import", importEvent({ phase: "committing", fraction: 0, next: 1 }));
    const card = s.page.getByRole("dialog", { name: "Loading saved game" });
    await card.waitFor();
    s.bridge!.hold("overview");
    await s.bridge!.emit("import", importEvent({ state: "ready", phase: "finished", snapshotId: "5f0c6d52-1b9e-4c3a-9a59-0d2f8e7a1c11" }));
    await until(() => s.bridge!.held.length === 1, "the overview after ready");
    await card.getByText("100%", { exact: true }).waitFor();
    assert.equal(await card.locator(".step-done").count(), 10);
    assert.equal(await card.getByRole("button", { name: "Cancel" }).isDisabled(), true);
    s.bridge!.held[0]!.resolve(overviewWith(snapshot()));
    await card.waitFor({ state: "detached" });
    await s.page.locator(".status-bar").getByText("Last loaded").waitFor();
    assert.deepEqual(await s.page.evaluate(() => (window as unknown as { qvShown: string[] }).qvShown), ["start", "card", "list"]);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("explains each failure: host text, table text with Details, and the report", async () => {
    const s = await startPage(suite.browser, suite.server);
    const card = s.page.getByRole("dialog", { name: "Could not load this save" });

    await s.bridge!.emit("import", failed("UNSUPPORTED_BUILD", "This save comes from FM 27.9, which Quorvane can't read yet."));
    await card.getByText("This save comes from FM 27.9, which Quorvane can't read yet.").waitFor();
    assert.equal(await card.getByRole("button", { name: "Report this problem" }).count(), 0);
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Close");
    await card.getByRole("button", { name: "Close" }).click();
    await card.waitFor({ state: "detached" });

    await s.bridge!.emit("import", { ...failed("NOT_A_SAVE", "no FM header at offset 0"), jobId: "job-2" });
    await card.getByText("This file isn't an FM27 saved game. Choose a .fm file from FM's games folder.").waitFor();
    await card.locator("code").getByText("NOT_A_SAVE").waitFor();
    const details = card.locator("details");
    assert.equal(await details.getAttribute("open"), null);
    await details.getByText("Details").click();
    await details.getByText("no FM header at offset 0").waitFor();
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("import", "failed-details", theme);
    }
    assert.equal(await card.getByRole("button", { name: "Report this problem" }).count(), 0);
    await card.getByRole("button", { name: "Close" }).click();

    await s.bridge!.emit("import", importEvent({ jobId: "job-3", phase: "players", fraction: 0.4 }));
    s.bridge!.reject("report_problem", { code: "FILE", message: "file error: no browser" });
    await s.bridge!.emit("import", { ...failed("READ_FAILED", "unexpected end of block"), jobId: "job-3" });
    await card.getByText("unexpected end of block").waitFor();
    await card.locator("code").getByText("READ_FAILED").waitFor();
    assert.equal(await card.locator("details").count(), 0);
    await card.getByText("Opens the feedback form on quorvane.example with the error filled in. Nothing is sent until you send the form, and your email address is optional.").waitFor();
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("import", "failed", theme);
    }
    await card.getByRole("button", { name: "Report this problem" }).click();
    await until(() => s.bridge!.callsOf("report_problem").length === 1, "report_problem");
    assert.equal(
      s.bridge!.callsOf("report_problem")[0]!.args.details,
      "Quorvane could not load a save.\nStep: Reading players and clubs\nError: READ_FAILED\nunexpected end of block\n\n" +
        "Anything else that might help (how far into the career the save is, whether other saves load):\n",
    );
    await card.waitFor();
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("offers no report in a build without a site host", async () => {
    const s = await startPage(suite.browser, noSite);
    await s.bridge!.emit("import", failed("READ_FAILED", "unexpected end of block"));
    const card = s.page.getByRole("dialog", { name: "Could not load this save" });
    await card.getByText("unexpected end of block").waitFor();
    assert.equal(await card.getByRole("button", { name: "Report this problem" }).count(), 0);
    assert.equal(await card.getByText(/Opens the feedback form/).count(), 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("cancels through the host and stays until the cancelled event; a new job starts from 0", async () => {
    const s = await startPage(suite.browser, suite.server);
    await s.bridge!.emit("import", importEvent({ phase: "valuing", fraction: 0.5, next: 0.5 }));
    const running = s.page.getByRole("dialog", { name: "Loading saved game" });
    await running.locator(".import-percent").getByText(/^\d+%$/).waitFor();
    assert.ok(Number((await running.locator(".import-percent").textContent())!.slice(0, -1)) > 80);
    await running.getByRole("button", { name: "Cancel" }).click();
    await until(() => s.bridge!.callsOf("cancel_import").length === 1, "cancel_import");
    await s.page.clock.runFor(1000);
    await running.waitFor();
    await s.bridge!.emit("import", importEvent({ state: "cancelled", phase: "valuing" }));
    const cancelled = s.page.getByRole("dialog", { name: "Load cancelled" });
    await cancelled.getByText("Nothing was saved. Your previous data is unchanged.").waitFor();
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("import", "cancelled", theme);
    }
    await s.bridge!.emit("import", importEvent({ jobId: "job-2", phase: "copying", fraction: 0, next: 0 }));
    await running.locator(".import-percent").getByText("0%").waitFor();
    await running.getByText("0:00 elapsed").waitFor();
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
