// The harness itself: problems fail a test unless declared, the clock drives
// timers, and the helpers for appearance, size, clipboard and storage work.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite } from "../harness/browser";

describe("the browser harness", () => {
  const suite = browserSuite();

  it("collects console errors and uncaught page errors as problems", async () => {
    const s = await suite.open();
    await s.goto("/");
    await s.page.evaluate(() => {
      console.error("boom");
      const button = document.createElement("button");
      button.addEventListener("click", () => {
        throw new Error("uncaught");
      });
      button.click();
    });
    const kinds = new Set(s.unexpected().map((p) => p.kind));
    assert.ok(kinds.has("console") && kinds.has("pageerror"), [...kinds].join());
    s.expectProblem((p) => p.text.includes("boom") || p.text.includes("uncaught"));
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("drives timers by the clock, not by real time", async () => {
    const s = await suite.open({ time: "2027-05-14T00:10:00Z" });
    await s.goto("/");
    await s.context.clock.pauseAt(new Date("2027-05-14T00:11:00Z"));
    await s.page.evaluate(() => {
      (window as unknown as { fired: boolean }).fired = false;
      setTimeout(() => ((window as unknown as { fired: boolean }).fired = true), 60_000);
    });
    assert.equal(await s.page.evaluate(() => (window as unknown as { fired: boolean }).fired), false);
    await s.context.clock.runFor(60_000);
    assert.equal(await s.page.evaluate(() => (window as unknown as { fired: boolean }).fired), true);
    assert.equal(await s.page.evaluate(() => new Date().toISOString()), "2027-05-14T00:12:00.000Z");
    await s.close();
  });

  it("emulates appearance and window size, grants or denies the clipboard and breaks storage", async () => {
    const s = await suite.open();
    await s.breakStorage();
    await s.goto("/");
    await s.emulateTheme("dark");
    assert.equal(await s.page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), true);
    await s.emulateTheme("light");
    assert.equal(await s.page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), false);
    await s.setWindowSize(1024, 640);
    assert.deepEqual(await s.page.evaluate(() => [innerWidth, innerHeight]), [1024, 640]);
    const storage = await s.page.evaluate(() => {
      try {
        localStorage.setItem("quorvane.theme", "dark");
        return "stored";
      } catch (e) {
        return (e as Error).name;
      }
    });
    assert.equal(storage, "SecurityError");
    const permission = () =>
      s.page.evaluate(async () => (await navigator.permissions.query({ name: "clipboard-write" as PermissionName })).state);
    const write = () =>
      s.page.evaluate(() => navigator.clipboard.writeText("Tomás Reyes").then(() => "written", (e: Error) => e.name));
    await s.grantClipboard();
    assert.equal(await permission(), "granted");
    assert.equal(await write(), "written");
    await s.denyClipboard();
    assert.equal(await permission(), "denied");
    assert.equal(await write(), "NotAllowedError");
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
