// The start screen and the ways to load a save, over the fake host bridge.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { example } from "../harness/command-table";
import { browserSuite } from "../harness/browser";
import { overviewWith, saveFile, settingsWith, snapshot, until } from "../harness/frame-fixtures";

const noActive = (snapshots = [snapshot()]) => ({ ...overviewWith(null), snapshots });

describe("the start screen", () => {
  const suite = browserSuite();

  it("lists each save loaded before once, and the first eight unloaded saves with the hint", async () => {
    const s = await suite.open({ bridge: true });
    s.bridge!.on("overview", () =>
      noActive([
        snapshot({ id: "old", importedAt: "2027-01-01T10:00:00Z", gameDate: "2026-08-01", players: 40000 }),
        snapshot({ id: "new", importedAt: "2027-01-09T18:42:07Z" }),
        snapshot({ id: "st", sourceName: "Old career.fm", importedAt: "2026-11-01T10:00:00Z", manager: null, stale: true }),
      ]),
    );
    const unloaded = Array.from({ length: 11 }, (_, i) => saveFile({ name: `Save ${i + 1}.fm` }));
    unloaded[0] = saveFile({ name: "Derby.fm", bytes: 412_000_000 });
    unloaded[1] = saveFile({ name: "Derby.fm", bytes: 412_000_000, cloud: true });
    s.bridge!.on("saves_folder", () => ({ ...example("saves_folder").reply as object, saves: [saveFile({ name: "Career.fm", loaded: true }), ...unloaded] }));
    await s.goto("/");
    await s.page.getByRole("heading", { name: "Scout your save" }).waitFor();
    const text = await s.page.locator(".start-intro").textContent();
    assert.match(String(text), /^Quorvane reads a copy of a Football Manager 27 save on this computer\./);
    assert.doesNotMatch(await s.page.locator("body").innerText(), /this Mac/);

    const before = s.page.getByRole("region", { name: "Saves you've loaded before" }).getByRole("button");
    assert.deepEqual(await before.allInnerTexts(), [
      "Career\nWestford Town · 14 May 2027 · 48,211 players",
      "Old career\n14 May 2027 · 48,211 players · needs loading again",
    ]);
    const folder = s.page.getByRole("region", { name: "Saves in your folder you haven't loaded" });
    await folder.getByText("And 3 more. Load saved game shows them all.").waitFor();
    const entries = await folder.getByRole("button").allInnerTexts();
    assert.equal(entries.length, 8);
    assert.equal(entries[0], "Derby\nSaved 11 May 2027, 412 MB");
    assert.equal(entries[1], "Derby\nSaved 11 May 2027, 412 MB · Steam Cloud");
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("start", "start-screen", theme);
    }

    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("asks the scouting question naming the save and settles the settings before the import", async () => {
    const s = await suite.open({ bridge: true });
    s.bridge!.on("overview", () => noActive([]));
    s.bridge!.on("saves_folder", () => ({ ...example("saves_folder").reply as object, saves: [saveFile({ name: "Derby.fm", cloud: true })] }));
    s.bridge!.hold("set_ui_settings");
    await s.goto("/");
    await until(() => s.bridge!.callsOf("ui_settings").length === 1, "the settings");
    await s.page.getByRole("button", { name: /^Derby/ }).click();
    const dialog = s.page.getByRole("dialog", { name: "How much should Quorvane show?" });
    await dialog.getByText("Before Derby loads. You can change this any time in Settings › Scouting.").waitFor();
    assert.equal(await dialog.getByRole("radio", { name: /Everything/ }).isChecked(), true);
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Load save");
    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await s.screenshot("start", "scouting-choice", theme);
    }
    await dialog.getByText("Like FM's scouts").click();
    await dialog.getByRole("button", { name: "Load save" }).click();
    await until(() => s.bridge!.held.length === 1, "set_ui_settings");
    const sent = s.bridge!.held[0]!.call.args.settings as Record<string, unknown>;
    assert.deepEqual([sent.hideAbility, sent.hideHidden, sent.scoutingChosen], [true, true, true]);
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(s.bridge!.callsOf("import_from_folder").length, 0, "the import waits for the settings");
    s.bridge!.held[0]!.resolve(null);
    await until(() => s.bridge!.callsOf("import_from_folder").length === 1, "import_from_folder");
    assert.deepEqual(s.bridge!.callsOf("import_from_folder")[0]!.args, { name: "Derby.fm", cloud: true });
    const order = s.bridge!.calls.map((c) => c.command).filter((c) => c === "set_ui_settings" || c === "import_from_folder");
    assert.deepEqual(order, ["set_ui_settings", "import_from_folder"]);
    assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains("hide-ability")), true);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("Cancel or Escape in the scouting question loads nothing", async () => {
    const s = await suite.open({ bridge: true });
    s.bridge!.on("overview", () => noActive([]));
    await s.goto("/");
    await until(() => s.bridge!.callsOf("ui_settings").length === 1, "the settings");
    const load = s.page.locator(".empty-card").getByRole("button", { name: "Load saved game" });
    await load.click();
    const dialog = s.page.getByRole("dialog", { name: "How much should Quorvane show?" });
    await dialog.getByText("You can change this any time in Settings › Scouting.").waitFor();
    assert.equal(await dialog.getByText(/Before/).count(), 0);
    await s.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await load.click();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(s.bridge!.callsOf("choose_and_import").length, 0);
    assert.equal(s.bridge!.callsOf("set_ui_settings").length, 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("opens a stale save loaded before and falls back to the file chooser when the save moved", async () => {
    const s = await suite.open({ bridge: true });
    const stale = snapshot({ stale: true });
    let selected = false;
    s.bridge!.on("ui_settings", () => settingsWith({ scoutingChosen: true }));
    s.bridge!.on("overview", () => (selected ? overviewWith(stale) : noActive([stale])));
    s.bridge!.on("select_snapshot", () => {
      selected = true;
      return null;
    });
    s.bridge!.reject("reload_snapshot", { code: "MISSING", message: "That save isn't where it was last loaded from. Choose it again." });
    await s.goto("/");
    await until(() => s.bridge!.callsOf("ui_settings").length === 1, "the settings");
    await s.page.getByRole("button", { name: /^Career/ }).click();
    await until(() => s.bridge!.callsOf("choose_and_import").length === 1, "choose_and_import");
    const order = s.bridge!.calls.map((c) => c.command).filter((c) => ["select_snapshot", "overview", "reload_snapshot", "choose_and_import"].includes(c));
    assert.deepEqual(order, ["overview", "select_snapshot", "overview", "reload_snapshot", "choose_and_import"]);
    assert.equal(await s.page.getByRole("dialog").count(), 0, "no scouting question");
    assert.equal(await s.page.getByRole("alert").count(), 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("asks no scouting question before the settings arrive and shows a load failure in the top bar", async () => {
    const s = await suite.open({ bridge: true });
    s.bridge!.on("overview", () => noActive([]));
    s.bridge!.hold("ui_settings");
    s.bridge!.reject("choose_and_import", { code: "BUSY", message: "A save is already loading" });
    s.bridge!.on("saves_folder", () => ({ ...example("saves_folder").reply as object, saves: [saveFile({ name: "Gone.fm" })] }));
    await s.goto("/");
    await s.page.locator(".top-bar").getByRole("button", { name: "Load saved game" }).click();
    await s.page.getByRole("alert").getByText("A save is already loading").waitFor();
    s.bridge!.reject("import_from_folder", { code: "MISSING", message: "That save is no longer in the folder" });
    s.bridge!.on("saves_folder", () => ({ ...example("saves_folder").reply as object, saves: [] }));
    await s.page.getByRole("button", { name: /^Gone/ }).click();
    await s.page.getByRole("alert").getByText("That save is no longer in the folder").waitFor();
    await s.page.getByRole("button", { name: /^Gone/ }).waitFor({ state: "detached" });
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
