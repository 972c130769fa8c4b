// The frame in Chromium: theme, sections, status bar, import events, toasts and
// the dialog service, over the fake host bridge and the fake clock.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, type PageSession } from "../harness/browser";
import { importEvent, overviewWith, pauseClock, settingsWith, snapshot, until } from "../harness/frame-fixtures";

const FRAME_PROBE = "/__probe__/frame";

const rootTheme = (s: PageSession) => s.page.evaluate(() => document.documentElement.getAttribute("data-theme"));
const background = (s: PageSession) => s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const LIGHT_BG = "rgb(244, 245, 241)";
const DARK_BG = "rgb(15, 20, 18)";

describe("the frame", () => {
  const suite = browserSuite();

  describe("theme", () => {
    it("with the system dark and the setting light is light, and follows the system again on \"system\"", async () => {
      const s = await suite.open({ bridge: true, colorScheme: "dark" });
      s.bridge!.on("ui_settings", () => settingsWith({ theme: "light" }));
      await s.goto(FRAME_PROBE);
      await until(() => s.bridge!.themeCalls.includes("light"), "the light theme call");
      assert.equal(await rootTheme(s), "light");
      assert.equal(await background(s), LIGHT_BG);
      await s.page.getByRole("button", { name: "Settings" }).click();
      await s.page.getByRole("button", { name: "system", exact: true }).click();
      assert.equal(await rootTheme(s), null);
      assert.equal(await background(s), DARK_BG);
      await until(() => s.bridge!.themeCalls.at(-1) === null, "the follow-the-system call");
      const sent = s.bridge!.callsOf("set_ui_settings").at(-1)!.args.settings as Record<string, unknown>;
      assert.equal(sent.theme, "system");
      assert.equal(Object.keys(sent).length, 20);
      assert.equal(await s.page.evaluate(() => localStorage.getItem("quorvane.theme")), "system");
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("in an ordinary browser reads and writes the storage key and makes no theme call", async () => {
      const s = await suite.open({ colorScheme: "light" });
      await s.page.addInitScript(() => {
        localStorage.setItem("quorvane.theme", "dark");
        const log: string[] = [];
        (window as unknown as { storageLog: string[] }).storageLog = log;
        const { getItem, setItem } = Storage.prototype;
        Storage.prototype.getItem = function (key: string) {
          log.push(`get ${key}`);
          return getItem.call(this, key);
        };
        Storage.prototype.setItem = function (key: string, value: string) {
          log.push(`set ${key}=${value}`);
          return setItem.call(this, key, value);
        };
      });
      const servedBefore = suite.server.served.length;
      await s.goto("/");
      await s.page.getByText("Preview data").waitFor();
      // The preview's settings say "system": applied, and written back.
      await s.page.waitForFunction(() => localStorage.getItem("quorvane.theme") === "system");
      assert.equal(await rootTheme(s), null);
      assert.deepEqual(await s.page.evaluate(() => (window as unknown as { storageLog: string[] }).storageLog.slice(0, 2)), [
        "get quorvane.theme",
        "set quorvane.theme=system",
      ]);
      assert.ok(!suite.server.served.slice(servedBefore).some((p) => /^\/assets\/window-/.test(p)), "no window module is loaded");
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("applies a refused settings change at once and shows the host's message in the top bar", async () => {
      const s = await suite.open({ bridge: true, colorScheme: "light" });
      s.bridge!.reject("set_ui_settings", { code: "INVALID_SETTING", message: "Unknown currency" });
      await s.goto(FRAME_PROBE);
      await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
      await s.page.getByRole("button", { name: "Settings" }).click();
      await s.page.getByRole("button", { name: "dark", exact: true }).click();
      await s.page.getByRole("alert").getByText("Unknown currency").waitFor();
      assert.equal(await rootTheme(s), "dark");
      s.bridge!.reject("set_ui_settings", "invalid args `settings` for command `set_ui_settings`: missing field");
      await s.page.getByRole("button", { name: "light", exact: true }).click();
      await s.page.getByRole("alert").getByText(/^invalid args/).waitFor();
      s.bridge!.reject("set_ui_settings", { code: "DATABASE", message: "" });
      await s.page.getByRole("button", { name: "dark", exact: true }).click();
      await s.page.getByRole("alert").getByText("Settings could not be saved").waitFor();
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("paints in the stored theme before the settings arrive", async () => {
      const s = await suite.open({ bridge: true, colorScheme: "light" });
      await s.page.addInitScript(() => localStorage.setItem("quorvane.theme", "dark"));
      s.bridge!.hold("ui_settings");
      await s.goto("/");
      await s.page.getByText("Last loaded").waitFor();
      assert.equal(await rootTheme(s), "dark");
      assert.equal(await background(s), DARK_BG);
      assert.deepEqual(s.bridge!.themeCalls, []);
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("starts with storage throwing, in the system's colours until the settings arrive", async () => {
      const s = await suite.open({ bridge: true, colorScheme: "dark" });
      await s.breakStorage();
      s.bridge!.hold("ui_settings");
      await s.goto("/");
      await s.page.getByRole("button", { name: "Load saved game" }).first().waitFor();
      assert.equal(await rootTheme(s), null);
      assert.equal(await background(s), DARK_BG);
      await until(() => s.bridge!.held.length === 1, "the settings request");
      s.bridge!.held[0]!.resolve(settingsWith({ theme: "light", hideAbility: true }));
      await s.page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
      assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains("hide-ability")), true);
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });
  });

  describe("sections and status bar", () => {
    it("shows no My squad for a save without a manager and falls back to Players", async () => {
      const s = await suite.open({ bridge: true });
      let current = overviewWith(snapshot());
      s.bridge!.on("overview", () => current);
      await s.goto(FRAME_PROBE);
      const nav = s.page.getByRole("navigation", { name: "Sections" });
      await nav.getByRole("button", { name: "My squad" }).click();
      await s.page.getByText("My squad body").waitFor();
      assert.equal(await nav.getByRole("button", { name: "My squad" }).getAttribute("aria-current"), "page");
      const callsBefore = s.bridge!.calls.length;
      await nav.getByRole("button", { name: "Staff" }).click();
      await s.page.getByRole("searchbox", { name: "Search staff by name or club" }).waitFor();
      await nav.getByRole("button", { name: "My squad" }).click();
      assert.equal(s.bridge!.calls.length, callsBefore, "a switch asks nothing of the host");
      current = overviewWith(snapshot({ id: "no-manager", manager: null }));
      await s.page.evaluate(() => window.qvFrame.fetchOverview());
      await s.page.getByText("Players body").waitFor();
      assert.equal(await nav.getByRole("button", { name: "My squad" }).count(), 0);
      assert.equal(await nav.getByRole("button", { name: "Players" }).getAttribute("aria-current"), "page");
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("for a stale snapshot shows only the reload card, with the status bar", async () => {
      const s = await suite.open({ bridge: true });
      s.bridge!.on("overview", () => overviewWith(snapshot({ stale: true }), { autoReload: true, following: "Career.fm" }));
      await s.goto(FRAME_PROBE);
      await s.page.getByRole("heading", { name: "Load this save again" }).waitFor();
      await s.page.getByText("Career.fm was read by an older version of Quorvane. Loading it again adds the new data. Your original save is not changed. Quorvane is updating it automatically now.").waitFor();
      assert.equal(await s.page.getByRole("navigation", { name: "Sections" }).count(), 0);
      assert.equal(await s.page.locator(".top-middle").evaluate((e) => e.childElementCount), 0);
      assert.equal(await s.page.getByText("Players body").count(), 0);
      await s.page.getByRole("button", { name: "Switch save" }).waitFor();
      for (const theme of ["light", "dark"] as const) {
        await s.emulateTheme(theme);
        await s.screenshot("start", "stale-card", theme);
      }
      await s.page.getByRole("button", { name: "Load it again" }).click();
      await until(() => s.bridge!.callsOf("reload_snapshot").length === 1, "reload_snapshot");
      assert.deepEqual(s.bridge!.callsOf("reload_snapshot")[0]!.args, { id: snapshot().id });
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("shows an unchecked build in the status bar, at 1024 and 1440 pixels", async () => {
      const s = await suite.open({ bridge: true, viewport: { width: 1440, height: 900 } });
      s.bridge!.on("overview", () => overviewWith(snapshot({ knownBuild: false }), { autoReload: false }));
      await s.goto(FRAME_PROBE);
      const build = s.page.getByText("FM build 27.2.0+2531741, not yet checked");
      await build.waitFor();
      assert.match(String(await build.getAttribute("title")), /^Quorvane hasn't been checked against this FM update yet\./);
      await s.page.getByText("Last loaded 9 Jan at").waitFor();
      await s.page.getByRole("button", { name: "Auto-update off" }).waitFor();
      await s.page.getByText("14 May 2027").waitFor();
      for (const width of [1440, 1024]) {
        await s.setWindowSize(width, 700);
        for (const theme of ["light", "dark"] as const) {
          await s.emulateTheme(theme);
          await s.screenshot("frame", `active-${width}`, theme);
        }
      }
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("gives pounds for Same as FM without an answer from fm_currency, and drops a late reply", async () => {
      const s = await suite.open({ bridge: true });
      s.bridge!.on("currencies", () => [
        { id: "EUR", name: "European Euro", short: "Euro", symbol: "€", rate: 1.16 },
        { id: "GBP", name: "United Kingdom Pound", short: "Pound", symbol: "£", rate: 1 },
      ]);
      s.bridge!.reject("fm_currency", { code: "NO_SNAPSHOT", message: "Load a saved game to begin" });
      await s.goto(FRAME_PROBE);
      await until(() => s.bridge!.callsOf("fm_currency").length > 0 && s.bridge!.callsOf("currencies").length > 0, "currency requests");
      await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
      assert.equal(await s.page.evaluate(() => window.qvFrame.currency.id), "GBP");
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("outside the shell shows Preview data; a failed close_save leaves the screen as it was", async () => {
      const plain = await suite.open();
      await plain.goto("/");
      await plain.page.locator(".status-bar").getByText("Preview data").waitFor();
      assert.deepEqual(plain.unexpected(), []);
      await plain.close();

      const s = await suite.open({ bridge: true });
      s.bridge!.reject("close_save", { code: "DATABASE", message: "database is locked" });
      await s.goto(FRAME_PROBE);
      await s.page.getByText("Players body").waitFor();
      assert.equal(await s.page.getByText("Preview data").count(), 0);
      await s.page.getByRole("button", { name: "Switch save" }).click();
      await until(() => s.bridge!.callsOf("close_save").length === 1, "close_save");
      await s.page.getByText("Players body").waitFor();
      assert.equal(s.bridge!.callsOf("overview").length, 1);
      assert.equal(await s.page.getByRole("alert").count(), 0);
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("keeps the career banner on every section until That's right", async () => {
      const s = await suite.open({ bridge: true });
      let confirmed = false;
      s.bridge!.on("overview", () => {
        const o = overviewWith(snapshot());
        return { ...o, career: { ...o.career!, confirmed } };
      });
      s.bridge!.on("confirm_career", () => {
        confirmed = true;
        return null;
      });
      await s.goto(FRAME_PROBE);
      const banner = s.page.getByRole("region", { name: "Career" });
      await banner.getByText("Sam Carter · Westford Town").waitFor();
      for (const name of ["Staff", "Clubs", "My squad", "Players"]) {
        await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name }).click();
        await banner.waitFor();
      }
      await banner.getByRole("button", { name: "That's right" }).click();
      await banner.waitFor({ state: "detached" });
      assert.equal(s.bridge!.callsOf("overview").length, 2);
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("after a rename the banner goes once the overview returns", async () => {
      const s = await suite.open({ bridge: true });
      let name = "Sam Carter · Westford Town";
      let confirmed = false;
      s.bridge!.on("rename_career", (args) => {
        name = String(args.name);
        confirmed = true;
        return null;
      });
      s.bridge!.hold("overview");
      await s.goto(FRAME_PROBE);
      await until(() => s.bridge!.held.length === 1, "the first overview");
      const first = overviewWith(snapshot());
      s.bridge!.held[0]!.resolve({ ...first, career: { ...first.career!, confirmed: false } });
      const banner = s.page.getByRole("region", { name: "Career" });
      await banner.getByRole("button", { name: "Rename" }).click();
      const dialog = s.page.getByRole("dialog", { name: "Rename career" });
      await dialog.getByText("Lists and notes are kept per career, so other games never mix with this one.").waitFor();
      const field = dialog.getByRole("textbox", { name: "Career name" });
      assert.equal(await field.getAttribute("maxlength"), "120");
      await field.fill("  Westford years ");
      await field.press("Enter");
      await until(() => s.bridge!.callsOf("rename_career").length === 1, "rename_career");
      assert.deepEqual(s.bridge!.callsOf("rename_career")[0]!.args, { name: "Westford years" });
      await until(() => s.bridge!.held.length === 2, "the overview after the rename");
      await banner.waitFor();
      s.bridge!.held[1]!.resolve({ ...first, career: { ...first.career!, name, confirmed } });
      await banner.waitFor({ state: "detached" });
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });
  });

  describe("import events", () => {
    it("refreshes quietly after an automatic duplicate, tells of an automatic update, and marks an automatic failure", async () => {
      const s = await suite.open({ bridge: true });
      await s.goto(FRAME_PROBE);
      await s.page.getByText("Players body").waitFor();
      await until(() => s.bridge!.listening.some((l) => l.event === "import" && l.active), "the import subscription");

      await s.bridge!.emit("import", importEvent({ auto: true, phase: "players", fraction: 0.5, next: 0.5 }));
      const updating = s.page.locator(".status-updating");
      await updating.getByText(/Updating from save… \d+%/).waitFor();
      assert.equal(await s.page.getByRole("dialog").count(), 0, "an automatic import shows no card");
      await s.page.getByText("Last loaded").waitFor({ state: "detached" });
      await updating.getByRole("button", { name: "Cancel" }).click();
      await until(() => s.bridge!.callsOf("cancel_import").length === 1, "cancel_import");
      assert.equal(await s.page.getByRole("button", { name: "Switch save" }).isDisabled(), true);

      await s.bridge!.emit("import", importEvent({ auto: true, state: "ready", phase: "finished", duplicate: true }));
      await until(() => s.bridge!.callsOf("overview").length === 2, "the overview after the duplicate");
      await s.page.getByText("Last loaded").waitFor();
      assert.equal(await s.page.getByRole("status").count(), 0);

      await s.bridge!.emit("import", importEvent({ jobId: "job-2", auto: true, state: "ready", phase: "finished" }));
      await s.page.getByRole("status").getByText("Updated from Career.fm").waitFor();

      await s.bridge!.emit("import", importEvent({
        jobId: "job-3", auto: true, state: "failed", phase: "players",
        error: { code: "READ_FAILED", message: "unexpected end of block" },
      }));
      const bad = s.page.locator(".toast.toast-bad");
      await bad.getByText("Could not update from Career.fm: unexpected end of block. Quorvane will try again after your next save.").waitFor();
      assert.equal(await s.page.getByText("Updated from Career.fm").count(), 0, "the newer toast replaced the older");
      for (const theme of ["light", "dark"] as const) {
        await s.emulateTheme(theme);
        await s.screenshot("frame", "bad-toast", theme);
      }
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });
  });

  describe("toasts and dialogs", () => {
    it("hides a plain toast after 6 s and one with an action after 9 s; a newer one replaces it", async () => {
      const s = await suite.open({ bridge: true });
      await s.goto(FRAME_PROBE);
      await s.page.waitForFunction(() => window.qvFrame !== undefined);
      await pauseClock(s.page);
      const toast = s.page.getByRole("status");
      await s.page.evaluate(() => window.qvFrame.toast({ text: "First" }));
      await toast.getByText("First").waitFor();
      await s.page.evaluate(() => window.qvFrame.toast({ text: "Second" }));
      await toast.getByText("Second").waitFor();
      assert.equal(await s.page.getByText("First").count(), 0);
      await s.page.clock.runFor(5900);
      assert.equal(await toast.count(), 1);
      await s.page.clock.runFor(200);
      await toast.waitFor({ state: "detached" });

      await s.page.evaluate(() => window.qvFrame.toast({ text: "Removed", action: { label: "Undo", run: () => undefined } }));
      await toast.getByRole("button", { name: "Undo" }).waitFor();
      await s.page.clock.runFor(8900);
      assert.equal(await toast.count(), 1);
      await s.page.clock.runFor(200);
      await toast.waitFor({ state: "detached" });

      await s.page.evaluate(() => window.qvFrame.toast({ text: "Gone soon" }));
      await toast.getByRole("button", { name: "Dismiss" }).click();
      await toast.waitFor({ state: "detached" });
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("cancels on Escape and Cancel, confirms on Enter, and keeps confirm disabled while the name is blank", async () => {
      const s = await suite.open({ bridge: true });
      await s.goto(FRAME_PROBE);
      await s.page.waitForFunction(() => window.qvFrame !== undefined);
      const ask = (initial: string) =>
        s.page.evaluate((init) => {
          const w = window as unknown as { answer: unknown };
          w.answer = "pending";
          void window.qvFrame.dialogs.prompt({ title: "Name the list", label: "List name", initial: init }).then((v) => (w.answer = v));
        }, initial);
      const answer = () => s.page.evaluate(() => (window as unknown as { answer: unknown }).answer);
      const dialog = s.page.getByRole("dialog", { name: "Name the list" });

      await ask("Targets");
      const field = dialog.getByRole("textbox", { name: "List name" });
      await field.waitFor();
      assert.equal(await s.page.evaluate(() => document.activeElement?.getAttribute("maxlength")), "80");
      assert.equal(await s.page.evaluate(() => (document.activeElement as HTMLInputElement).selectionEnd), 7);
      await field.fill("   ");
      assert.equal(await dialog.getByRole("button", { name: "Save" }).isDisabled(), true);
      await field.press("Enter");
      assert.equal(await answer(), "pending");
      await field.fill(" Left backs ");
      await field.press("Enter");
      await s.page.waitForFunction(() => (window as unknown as { answer: unknown }).answer === "Left backs");

      await ask("x");
      await field.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.equal(await answer(), null);
      await ask("x");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      assert.equal(await answer(), null);

      await s.page.evaluate(() => {
        const w = window as unknown as { answer: unknown };
        w.answer = "pending";
        void window.qvFrame.dialogs.confirm({ title: "Delete list?", confirmLabel: "Delete", danger: true }).then((v) => (w.answer = v));
      });
      const confirm = s.page.getByRole("dialog", { name: "Delete list?" }).getByRole("button", { name: "Delete" });
      await confirm.waitFor();
      assert.match(String(await confirm.getAttribute("class")), /btn-danger/);
      assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Delete");
      await s.page.keyboard.press("Enter");
      await s.page.waitForFunction(() => (window as unknown as { answer: unknown }).answer === true);

      await s.page.evaluate(() => {
        const w = window as unknown as { answer: unknown };
        w.answer = "pending";
        void window.qvFrame.dialogs
          .chooseList({ title: "Save results", lists: [{ id: "l1", name: "Targets" }], initialName: "New targets" })
          .then((v) => (w.answer = v));
      });
      const choose = s.page.getByRole("dialog", { name: "Save results" });
      await choose.getByRole("combobox", { name: "Save to" }).selectOption("l1");
      assert.equal(await choose.getByRole("textbox", { name: "New list name" }).count(), 0);
      await choose.getByRole("button", { name: "Save" }).click();
      assert.deepEqual(await answer(), { listId: "l1" });
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });

    it("reports the staff search after 300 ms of quiet, and at once on Escape", async () => {
      const s = await suite.open({ bridge: true });
      await s.goto(FRAME_PROBE);
      await s.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Staff" }).click();
      const box = s.page.getByRole("searchbox", { name: "Search staff by name or club" });
      await pauseClock(s.page);
      await box.pressSequentially("Ron");
      await s.page.clock.runFor(250);
      assert.equal(await s.page.evaluate(() => window.qvFrame.staffSearch), null);
      await s.page.clock.runFor(100);
      await s.page.waitForFunction(() => window.qvFrame.staffSearch === "Ron");
      await box.press("Escape");
      await s.page.waitForFunction(() => window.qvFrame.staffSearch === null);
      assert.equal(await box.inputValue(), "");
      assert.deepEqual(s.unexpected(), []);
      await s.close();
    });
  });
});
