// The settings dialog and the role weights editor in Chromium over the fake
// host bridge: every change as a whole record, the wonderkid fields, the star
// selector, currency, storage, the saves folder, the host switches, Reset to
// defaults, closing, and each role weight change with the host's reload.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { UiSettings, WeightPairs } from "../../src/client/types";
import { browserSuite, closeChecked, themedShots, type PageOptions, type PageSession } from "../harness/browser";
import { example } from "../harness/command-table";
import { Reject } from "../harness/fake-bridge";
import { exampleOverview, overviewWith, settingsWith, until } from "../harness/frame-fixtures";

const PROBE = "/__probe__/players";

type Suite = ReturnType<typeof browserSuite>;

async function open(
  suite: Suite,
  o: { settings?: Record<string, unknown>; setup?(s: PageSession): void; page?: PageOptions; openDialog?: boolean } = {},
): Promise<PageSession> {
  const s = await suite.open({ bridge: true, ...o.page });
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  o.setup?.(s);
  await s.goto(PROBE);
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  if (o.openDialog !== false) {
    await s.page.getByRole("button", { name: "Settings" }).click();
    await dialog(s).waitFor();
  }
  return s;
}

const dialog = (s: PageSession) => s.page.getByRole("dialog", { name: "Settings" });
const editor = (s: PageSession) => s.page.getByRole("dialog", { name: "Role weights" });
const section = (s: PageSession, name: string) => dialog(s).getByRole("region", { name });
const stored = (s: PageSession) => s.bridge!.callsOf("set_ui_settings").map((c) => c.args.settings as UiSettings);
const lastStored = (s: PageSession) => stored(s).at(-1)!;

const done = closeChecked;

const shots = (s: PageSession, name: string) => themedShots(s, "settings", name);

describe("the settings dialog", () => {
  const suite = browserSuite();

  it("opens from the top bar with Done focused, the version, and the desktop's wording", async () => {
    const s = await open(suite);
    await dialog(s).locator(".settings-about strong").getByText("1.5.3").waitFor();
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Done");
    assert.equal(await section(s, "Appearance").locator(".settings-hint").innerText(), "System follows the desktop theme, switching as it does.");
    assert.equal(
      await section(s, "App icon").locator(".settings-hint").innerText(),
      "Changes the window icon while Quorvane is open. The application menu and Files keep the gem.",
    );
    const text = await dialog(s).innerText();
    for (const word of ["macOS", "Mac", "Dock", "Finder", "Launchpad"]) assert.ok(!text.includes(word), word);
    assert.match(await dialog(s).locator(".settings-about").innerText(), /^Quorvane 1\.5\.3 A read-only scout for FM27 saves\. It never changes your saves or the running game\.$/);
    assert.deepEqual(await section(s, "Searches").getByRole("radiogroup", { name: "Start on" }).getByRole("radio").allInnerTexts(), ["Men's", "Women's"]);
    await section(s, "Career").getByText("Sam Carter · Westford Town").waitFor();

    await dialog(s).getByRole("radio", { name: "Dark" }).click();
    await until(() => s.bridge!.themeCalls.at(-1) === "dark", "the window's dark theme");
    assert.equal(await s.page.evaluate(() => document.documentElement.getAttribute("data-theme")), "dark");
    await dialog(s).getByRole("radio", { name: "Scout lens" }).click();
    await until(() => stored(s).length === 2, "two changes");
    assert.deepEqual(stored(s).map((r) => [r.theme, r.appIcon]), [["dark", "gem"], ["dark", "lens"]]);
    assert.equal(Object.keys(lastStored(s)).length, 20);
    await dialog(s).getByRole("switch", { name: "Hide CA and PA" }).check();
    await until(() => stored(s).length === 3, "the scouting switch");
    assert.deepEqual([lastStored(s).hideAbility, lastStored(s).scoutingChosen], [true, true]);
    await s.page.keyboard.press("Escape");
    await dialog(s).waitFor({ state: "detached" });
    await done(s);
  });

  it("stores wonderkid fields only when valid, with both values, when a field is left", async () => {
    const s = await open(suite);
    const age = dialog(s).getByRole("spinbutton", { name: "Age up to" });
    await age.fill("13");
    await dialog(s).getByRole("alert").getByText("Age must be 14 to 30 and PA 1 to 200.").waitFor();
    await age.blur();
    await s.page.keyboard.press("Escape");
    await dialog(s).waitFor({ state: "detached" });
    assert.equal(stored(s).length, 0, "13 stores nothing");
    await s.page.getByRole("button", { name: "Settings" }).click();
    await age.fill("16");
    assert.equal(await dialog(s).getByRole("alert").count(), 0);
    await age.blur();
    await until(() => stored(s).length === 1, "the commit");
    assert.deepEqual([lastStored(s).wonderkidMaxAge, lastStored(s).wonderkidMinPa], [16, 150]);
    await dialog(s).getByRole("button", { name: "Done" }).click();
    await dialog(s).waitFor({ state: "detached" });
    assert.equal(stored(s).length, 1, "Done commits nothing unchanged");
    await done(s);
  });

  it("shows the PA minimum as stars with hide ability: 150 reads 4 stars, 4½ stores 160 and 4 stores 145", async () => {
    const s = await open(suite, { settings: { hideAbility: true, scoutingChosen: true } });
    const stars = dialog(s).getByRole("combobox", { name: "Potential at least" });
    assert.equal(await stars.locator("option:checked").innerText(), "4 stars");
    assert.equal((await stars.locator("option").allInnerTexts()).join(", "), "5 stars, 4½ stars, 4 stars, 3½ stars, 3 stars, 2½ stars, 2 stars, 1½ stars, 1 star");
    await stars.selectOption({ label: "4½ stars" });
    await until(() => stored(s).length === 1, "4½ stars");
    assert.equal(lastStored(s).wonderkidMinPa, 160);
    await stars.selectOption({ label: "4 stars" });
    await until(() => stored(s).length === 2, "4 stars");
    assert.equal(lastStored(s).wonderkidMinPa, 145);
    assert.deepEqual(await dialog(s).getByRole("combobox", { name: "Sort new searches by" }).locator("option").allInnerTexts(), [
      "Ability", "Potential", "Value", "Age", "Wage", "Contract expiry", "Name",
    ]);
    await done(s);
  });

  it("shows a currency the save lacks as such, with money in pounds, and the load-again hint for a pound-only save", async () => {
    const s = await open(suite, {
      settings: { currency: "Swiss Franc" },
      setup: (x) => void x.bridge!.on("currencies", () => [{ id: "0", name: "United Kingdom Pound", short: "GBP", symbol: "£", rate: 1 }]),
    });
    const money = dialog(s).getByRole("combobox", { name: "Show money in" });
    await money.locator("option", { hasText: "Swiss Franc (not in this save; pounds shown)" }).waitFor({ state: "attached" });
    assert.equal(await money.locator("option:checked").innerText(), "Swiss Franc (not in this save; pounds shown)");
    assert.equal(await s.page.evaluate(() => window.qvFrame.currency.name), "United Kingdom Pound");
    await dialog(s)
      .getByText("FM stores money in pounds. Other currencies come from the save's own currency table: load your save (again, if you loaded it before this update) to choose one.")
      .waitFor();
    await done(s);
  });

  it("reads storage in GB and MB, and asks for it again when the number kept changes", async () => {
    let storage = { count: 3, bytes: 2_848_000_000 };
    const s = await open(suite, { setup: (x) => void x.bridge!.on("snapshot_storage", () => storage) });
    await section(s, "Storage").getByText("Quorvane holds 3 snapshots using 2.8 GB.", { exact: false }).waitFor();
    storage = { count: 1, bytes: 400_000 };
    await section(s, "Storage").getByRole("combobox", { name: "Snapshots kept per save" }).selectOption("1");
    await section(s, "Storage").getByText("Quorvane holds 1 snapshot using 1 MB.", { exact: false }).waitFor();
    assert.equal(lastStored(s).snapshotsKept, 1);
    await done(s);
  });

  it("resets to defaults, turning open-the-last-save off so the scouting question comes back", async () => {
    let overview = { ...exampleOverview(), openLastSave: true };
    const s = await open(suite, {
      settings: { theme: "dark", hideAbility: true, scoutingChosen: true, hiddenColumns: ["wage"], whatsNewSeen: "1.5.3" },
      setup: (x) =>
        void x.bridge!.on("overview", () => overview).on("set_open_last_save", (args) => {
          overview = { ...overview, openLastSave: args.enabled === true };
          return null;
        }),
    });
    const reset = dialog(s).getByRole("button", { name: "Reset to defaults" });
    assert.equal(await reset.getAttribute("title"), "Appearance, icon, searches, storage, launch and wonderkid settings go back to how Quorvane ships");
    await reset.click();
    await until(() => s.bridge!.callsOf("set_open_last_save").length === 1, "open-the-last-save off");
    assert.deepEqual(lastStored(s), example("ui_settings").reply);
    assert.deepEqual(s.bridge!.callsOf("set_open_last_save")[0]!.args, { enabled: false });
    await until(() => s.bridge!.themeCalls.at(-1) === null, "the system theme again");
    await dialog(s).getByRole("switch", { name: "Open the last save when Quorvane starts" }).waitFor();
    await s.page.waitForFunction(() => !document.querySelector<HTMLInputElement>("input[role=switch]")?.checked);
    assert.equal(await reset.isDisabled(), true, "every setting at its default");
    await dialog(s).getByRole("button", { name: "Done" }).click();
    await s.page.getByRole("button", { name: "Load saved game" }).click();
    await s.page.getByRole("dialog").filter({ has: s.page.locator("#scouting-title") }).waitFor();
    await done(s);
  });

  it("on the start screen disables Auto-update, hides Career, and changes the saves folder", async () => {
    let chosen = 0;
    const custom = { path: "/home/scout/My saves", custom: true, exists: true, saves: [] };
    const s = await open(suite, {
      setup: (x) =>
        void x.bridge!
          .on("overview", () => overviewWith(null, { following: null, autoReload: false }))
          .on("choose_saves_folder", () => (++chosen === 1 ? custom : chosen === 2 ? null : new Reject({ code: "INVALID_SETTING", message: "That folder cannot be read" }))),
    });
    const auto = dialog(s).getByRole("switch", { name: "Re-read the save each time you save in Football Manager" });
    assert.equal(await auto.isDisabled(), true);
    await section(s, "Auto-update").getByText("Load a saved game first; Quorvane then follows that file.").waitFor();
    assert.equal(await section(s, "Career").count(), 0);
    const folder = section(s, "Saves folder");
    await folder.getByText("~/.local/share/Sports Interactive/Football Manager 27/games").waitFor();
    assert.equal(await folder.getByRole("button", { name: "Use FM's folder" }).count(), 0);
    await folder.getByRole("button", { name: "Change…" }).click();
    await folder.getByText("/home/scout/My saves").waitFor();
    await folder.getByText("Your own folder. Load saved game opens here, and the start screen lists the saves in it (0 now).").waitFor();
    await folder.getByRole("button", { name: "Change…" }).click();
    await until(() => chosen === 2, "the cancelled chooser");
    await folder.getByRole("button", { name: "Change…" }).click();
    await folder.getByRole("alert").getByText("That folder cannot be read").waitFor();
    await folder.getByText("/home/scout/My saves").waitFor();
    await folder.getByRole("button", { name: "Use FM's folder" }).click();
    await folder.getByText("~/.local/share/Sports Interactive/Football Manager 27/games").waitFor();
    assert.equal(s.bridge!.callsOf("reset_saves_folder").length, 1);
    await done(s);
  });

  it("turns the host's switches with their commands and fetches the overview after them", async () => {
    let overview = exampleOverview();
    const s = await open(suite, {
      setup: (x) =>
        void x.bridge!
          .on("overview", () => overview)
          .on("set_auto_reload", (a) => void (overview = { ...overview, autoReload: a.enabled === true }))
          .reject("set_open_last_save", { code: "DATABASE", message: "database is locked" }),
    });
    const auto = dialog(s).getByRole("switch", { name: "Re-read the save each time you save in Football Manager" });
    assert.equal(await auto.isChecked(), true);
    await section(s, "Auto-update").getByText("Following Career.").waitFor();
    const before = s.bridge!.callsOf("overview").length;
    await auto.click();
    await until(() => s.bridge!.callsOf("overview").length === before + 1, "the overview after set_auto_reload");
    assert.deepEqual(s.bridge!.callsOf("set_auto_reload")[0]!.args, { enabled: false });
    await s.page.waitForFunction(() => window.qvFrame.overview?.autoReload === false);
    assert.equal(await auto.isChecked(), false);
    const launch = dialog(s).getByRole("switch", { name: "Open the last save when Quorvane starts" });
    await launch.click();
    await until(() => s.bridge!.callsOf("set_open_last_save").length === 1, "set_open_last_save");
    assert.equal(await launch.isChecked(), false, "a failure leaves the switch");
    assert.equal(s.bridge!.callsOf("overview").length, before + 1, "no overview after a failure");
    await done(s);
  });

  it("lays out two columns at full width and one below 760 pixels, and the status bar's Auto-update opens it", async () => {
    const long = "/home/scout/.local/share/Sports Interactive/Football Manager 27/games/a folder with a rather long name";
    const s = await open(suite, {
      openDialog: false,
      setup: (x) =>
        void x.bridge!
          .on("check_for_update", () => ({ ...(example("check_for_update").reply as object), newer: false, latest: "1.5.3" }))
          .on("saves_folder", () => ({ path: long, custom: true, exists: true, saves: [] })),
    });
    await s.page.locator(".status-auto").click();
    await dialog(s).waitFor();
    await dialog(s).getByText(long).waitFor();
    assert.equal(await dialog(s).getByText(long).getAttribute("title"), long, "the whole path as tooltip");
    const left = (name: string) => section(s, name).boundingBox().then((b) => Math.round(b!.x));
    assert.notEqual(await left("Appearance"), await left("On launch"), "two columns");
    const sideways = () => dialog(s).locator(".settings-columns").evaluate((e) => e.scrollWidth > e.clientWidth);
    assert.equal(await sideways(), false, "nothing runs past the columns");
    await shots(s, "dialog-wide");
    await s.setWindowSize(720, 900);
    assert.equal(await left("Appearance"), await left("On launch"), "one column");
    assert.equal(await sideways(), false, "nothing runs past the column");
    await shots(s, "dialog-narrow");
    await done(s);
  });

  it("renames the career through the frame's prompt, closing the settings first", async () => {
    const s = await open(suite);
    await section(s, "Career").getByRole("button", { name: "Rename" }).click();
    await dialog(s).waitFor({ state: "detached" });
    const prompt = s.page.getByRole("dialog", { name: "Rename career" });
    await prompt.getByRole("textbox", { name: "Career name" }).fill("Westford rebuild");
    await prompt.getByRole("button", { name: "Save" }).click();
    await until(() => s.bridge!.callsOf("rename_career").length === 1, "rename_career");
    assert.deepEqual(s.bridge!.callsOf("rename_career")[0]!.args, { name: "Westford rebuild" });
    await done(s);
  });

  it("turns the update row into Update… once a version is known, which opens the update panel", async () => {
    const s = await open(suite);
    await s.page.locator(".update-banner").waitFor();
    await section(s, "On launch").getByRole("button", { name: "Update…" }).click();
    await dialog(s).waitFor({ state: "detached" });
    await s.page.getByRole("dialog", { name: "Quorvane update" }).waitFor();
    await done(s);
  });
});

// ---- the role weights editor ----

const PLAYER_ROLES = [
  (example("role_catalogue").reply as Record<string, unknown>[])[0]!,
  {
    id: "NoNonsenseCentreBack",
    role: "No-Nonsense Centre-Back",
    phase: "outOfPossession",
    group: "Centre back",
    positions: ["dc"],
    key: ["heading", "marking"],
    preferable: ["strength"],
  },
];
const STAFF_ROLES = [
  (example("staff_roles").reply as Record<string, unknown>[])[0]!,
  { key: "fitness_coach", label: "Fitness coach", group: "Coaching", defaultWeights: [["fitness", 5], ["determination", 1]] },
];

/** The host's role lists over the user's weights, which the two commands change. */
class RolesFake {
  readonly own = new Map<string, WeightPairs>();
  install(s: PageSession): this {
    s.bridge!
      .on("role_catalogue", () =>
        PLAYER_ROLES.map((r) => {
          const own = this.own.get(`player:${r.id}`);
          const shipped = [...(r.key as string[]).map((k) => [k, 3]), ...(r.preferable as string[]).map((k) => [k, 2])];
          return { ...r, weights: own ?? shipped, custom: own !== undefined };
        }),
      )
      .on("staff_roles", () =>
        STAFF_ROLES.map((r) => {
          const own = this.own.get(`staff:${r.key}`);
          return { ...r, weights: own ?? r.defaultWeights, custom: own !== undefined };
        }),
      )
      .on("set_role_weights", (a) => {
        const key = `${a.kind}:${a.roleId}`;
        if (a.weights === null) this.own.delete(key);
        else this.own.set(key, a.weights as WeightPairs);
        return null;
      })
      .on("reset_role_weights", () => void this.own.clear());
    return this;
  }
}

async function openEditor(suite: Suite, o: { settings?: Record<string, unknown>; setup?(roles: RolesFake): void } = {}) {
  let roles!: RolesFake;
  const s = await open(suite, {
    settings: o.settings,
    setup: (x) => {
      roles = new RolesFake().install(x);
      o.setup?.(roles);
    },
  });
  await dialog(s).getByRole("button", { name: "Edit role weights" }).click();
  await editor(s).getByRole("heading", { name: "Advanced Playmaker" }).waitFor();
  return { s, roles };
}

const row = (s: PageSession, name: string) => editor(s).locator(".weight-row", { has: s.page.getByText(name, { exact: true }) });
const weightCalls = (s: PageSession) => s.bridge!.callsOf("set_role_weights").map((c) => c.args);

describe("the role weights editor", () => {
  const suite = browserSuite();

  it("marks a moved key attribute Yours with was ×3, and sends null when it moves back", async () => {
    const { s } = await openEditor(suite);
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Done");
    await editor(s).getByText("FM's key ×3 and preferable ×2").waitFor();
    const refresh = await s.page.evaluate(() => window.qvFrame.refresh);
    await row(s, "Passing").getByRole("radio", { name: "4 of 5" }).click();
    await editor(s).locator(".role-entry", { hasText: "Advanced Playmaker" }).getByText("Yours").waitFor();
    await row(s, "Passing").getByText("was ×3").waitFor();
    await editor(s).getByText("Your weights").waitFor();
    assert.equal(await row(s, "Passing").locator(".weight-times").innerText(), "×4");
    // The shared tooltip takes an element's title while the pointer is on it.
    const tip = (e: Element) => e.getAttribute("title") ?? e.getAttribute("data-qv-tip");
    assert.equal(await row(s, "Passing").getByRole("radio", { name: "4 of 5" }).evaluate(tip), "Counts ×4");
    const sent = weightCalls(s)[0]!;
    assert.equal(sent.kind, "player");
    assert.equal(sent.roleId, "AdvancedPlaymaker");
    assert.deepEqual((sent.weights as WeightPairs).find(([k]) => k === "passing"), ["passing", 4]);
    await s.page.waitForFunction((r) => window.qvFrame.refresh > r, refresh);
    await shots(s, "role-weights");

    await row(s, "Passing").getByRole("radio", { name: "3 of 5" }).click();
    await until(() => weightCalls(s).length === 2, "the second change");
    assert.equal(weightCalls(s)[1]!.weights, null);
    await editor(s).getByText("FM's key ×3 and preferable ×2").waitFor();
    assert.equal(await editor(s).getByText("Yours").count(), 0);
    await done(s);
  });

  it("adds an attribute at ×1 as added, never removes the last one, and goes back to the shipped weights", async () => {
    const { s, roles } = await openEditor(suite, { settings: { hideHidden: true } });
    const add = editor(s).getByRole("combobox", { name: "Add an attribute" });
    assert.deepEqual(await add.locator("optgroup").evaluateAll((g) => g.map((x) => (x as HTMLOptGroupElement).label)), [
      "Technical", "Mental", "Physical", "Goalkeeping",
    ]);
    await add.selectOption({ label: "Pace" });
    await row(s, "Pace").getByText("added").waitFor();
    assert.equal(await row(s, "Pace").locator(".weight-times").innerText(), "×1");
    assert.deepEqual(roles.own.get("player:AdvancedPlaymaker")!.at(-1), ["pace", 1]);
    await editor(s).getByRole("button", { name: "Back to FM's weights" }).click();
    await until(() => weightCalls(s).length === 2, "back to the shipped weights");
    assert.equal(weightCalls(s)[1]!.weights, null);
    await editor(s).getByText("FM's key ×3 and preferable ×2").waitFor();

    await editor(s).getByRole("radio", { name: "Staff roles" }).click();
    await editor(s).getByRole("button", { name: "Goalkeeping coach" }).waitFor();
    await editor(s).getByText("Quorvane's weights").waitFor();
    assert.equal(await editor(s).getByRole("searchbox", { name: "Find a role" }).count(), 0);
    for (const name of ["Motivating", "Authority", "Determination"]) {
      await editor(s).getByRole("button", { name: `Stop counting ${name}` }).click();
      await row(s, name).waitFor({ state: "detached" });
    }
    const last = editor(s).getByRole("button", { name: "Stop counting Goalkeeping" });
    assert.equal(await last.isDisabled(), true);
    assert.equal(await last.getAttribute("title"), "A role needs at least one attribute");
    await editor(s).getByRole("button", { name: "Back to Quorvane's weights" }).waitFor();
    await done(s);
  });

  it("shows shares of 3, 3 and 2, finds roles, and resets four custom roles of both kinds in one request", async () => {
    const { s } = await openEditor(suite, {
      setup: (roles) => {
        roles.own.set("player:AdvancedPlaymaker", [["passing", 5]]);
        roles.own.set("player:NoNonsenseCentreBack", [["heading", 3], ["marking", 3], ["strength", 1]]);
        roles.own.set("staff:goalkeeping_coach", [["goalkeeping", 4]]);
        roles.own.set("staff:fitness_coach", [["fitness", 4]]);
      },
    });
    const search = editor(s).getByRole("searchbox", { name: "Find a role" });
    await search.fill("CENTRE");
    assert.deepEqual(await editor(s).locator(".role-section h4").allTextContents(), ["Out of possession: Centre back"]);
    await editor(s).getByRole("button", { name: /No-Nonsense Centre-Back/ }).click();
    await editor(s).getByRole("button", { name: "Back to FM's weights" }).click();
    await until(() => weightCalls(s).length === 1, "back");
    assert.deepEqual(await editor(s).locator(".weight-share").allInnerTexts(), ["38%", "38%", "25%"]);
    await search.fill("nobody");
    await editor(s).getByText("No role matches.").waitFor();
    await search.fill("");
    const reset = editor(s).getByRole("button", { name: /^Reset all roles/ });
    await reset.getByText("Reset all roles (3)").waitFor();
    await editor(s).getByRole("radio", { name: "Staff roles" }).click();
    await editor(s).getByRole("radio", { name: "Player roles" }).click();
    assert.equal(await search.inputValue(), "", "switching kinds empties the search");
    await done(s);
  });

  it("resets all roles in one request and closes on Escape without closing the settings", async () => {
    const { s } = await openEditor(suite, {
      setup: (roles) => {
        roles.own.set("player:AdvancedPlaymaker", [["passing", 5]]);
        roles.own.set("player:NoNonsenseCentreBack", [["heading", 5]]);
        roles.own.set("staff:goalkeeping_coach", [["goalkeeping", 4]]);
        roles.own.set("staff:fitness_coach", [["fitness", 4]]);
      },
    });
    await section(s, "Advanced").getByText("Role weights: 4 roles use yours").waitFor();
    const reset = editor(s).getByRole("button", { name: "Reset all roles (4)" });
    await reset.click();
    await editor(s).getByRole("button", { name: "Reset all roles", exact: true }).waitFor();
    assert.equal(s.bridge!.callsOf("reset_role_weights").length, 1);
    assert.equal(await editor(s).getByRole("button", { name: "Reset all roles", exact: true }).isDisabled(), true);
    await s.page.keyboard.press("Escape");
    await editor(s).waitFor({ state: "detached" });
    await section(s, "Advanced").getByText("Role weights", { exact: true }).waitFor();
    assert.equal(await dialog(s).isVisible(), true, "the settings stay");
    await s.page.keyboard.press("Escape");
    await dialog(s).waitFor({ state: "detached" });
    await done(s);
  });

  it("says so when the roles cannot be loaded", async () => {
    const s = await open(suite, { setup: (x) => void x.bridge!.reject("staff_roles", "") });
    await dialog(s).getByRole("button", { name: "Edit role weights" }).click();
    await editor(s).getByRole("alert").getByText("Roles could not be loaded").waitFor();
    assert.equal(await section(s, "Advanced").locator(".settings-role-count").innerText(), "Role weights", "no count");
    await done(s);
  });

  it("shows the host's refusal and reloads both lists", async () => {
    const { s } = await openEditor(suite);
    s.bridge!.reject("set_role_weights", { code: "INVALID_SETTING", message: "Unknown attribute pace" });
    const loads = s.bridge!.callsOf("role_catalogue").length;
    await row(s, "Vision").getByRole("radio", { name: "5 of 5" }).click();
    await editor(s).getByRole("alert").getByText("Unknown attribute pace").waitFor();
    await until(() => s.bridge!.callsOf("role_catalogue").length === loads + 1, "the reload");
    await editor(s).getByText("FM's key ×3 and preferable ×2").waitFor();
    assert.equal(await row(s, "Vision").locator(".weight-times").innerText(), "×3");
    await done(s);
  });
});
