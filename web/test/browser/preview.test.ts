// The built page in Chromium without any bridge: the preview client answers
// from its world in page memory. A reload starts afresh; the scripted import
// and update play over Playwright's clock.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { pauseClock } from "../harness/frame-fixtures";

type Suite = ReturnType<typeof browserSuite>;

const PROBE = "/__probe__/";

/** The page with its Players list shown; a greeting that opens over it is closed as a user would. */
async function openPreview(suite: Suite, path = "/"): Promise<PageSession> {
  const s = await suite.open();
  await s.goto(path);
  await s.page.locator(".status-bar").getByText("Preview data").waitFor();
  await closeGreeting(s);
  return s;
}

async function closeGreeting(s: PageSession): Promise<void> {
  await s.page.getByRole("tab", { name: "All players" }).waitFor();
  const start = s.page.getByRole("button", { name: "Start scouting" });
  try {
    await start.waitFor({ timeout: 1500 });
  } catch {
    return;
  }
  await start.click();
  await start.waitFor({ state: "detached" });
}

/** The preview client's user data as the probe page reads it. */
async function userState(s: PageSession) {
  return s.page.evaluate(async () => {
    const c = (await (window as unknown as { qvProbe: { getClient(): Promise<Record<string, (...a: unknown[]) => Promise<unknown>>> } }).qvProbe.getClient());
    const lists = (await c.listShortlists!()) as { name: string; count: number }[];
    const user = (await c.playerUserData!("1012")) as { note: string | null };
    const settings = (await c.uiSettings!()) as { hideAbility: boolean; theme: string };
    const searches = (await c.listSavedSearches!()) as unknown[];
    const roles = (await c.roleCatalogue!()) as { custom: boolean }[];
    const overview = (await c.overview!()) as { autoReload: boolean; career: { name: string } | null };
    return {
      lists: lists.map((l) => `${l.name}:${l.count}`),
      note: user.note !== null,
      hideAbility: settings.hideAbility,
      theme: settings.theme,
      searches: searches.length,
      customRoles: roles.filter((r) => r.custom).length,
      autoReload: overview.autoReload,
      career: overview.career?.name ?? null,
    };
  });
}

const STARTING = {
  lists: ["Favourites:1", "Test list 1:2", "Test list 2:0"],
  note: true,
  hideAbility: false,
  theme: "system",
  searches: 0,
  customRoles: 0,
  autoReload: true,
  career: "Preview Manager · Westford Town",
};

describe("preview mode", () => {
  const suite = browserSuite();

  it("shows the preview world's players and forgets a new list and a changed setting on reload", async () => {
    const s = await openPreview(suite);
    const tabs = s.page.getByRole("tablist", { name: "Player lists" });
    await tabs.getByRole("tab", { name: "Test list 1" }).waitFor();
    assert.deepEqual(await tabs.getByRole("tab").allInnerTexts(), ["All players", "In FM shortlist", "★ Favourites\n1", "Test list 1\n2", "Test list 2\n0"]);
    await s.page.getByText("Tomás Reyes").first().waitFor();
    await themedShots(s, "preview", "players");

    await s.page.getByRole("button", { name: "+ New list" }).click();
    await s.page.getByRole("textbox", { name: "List name" }).fill("Reload me");
    await s.page.getByRole("textbox", { name: "List name" }).press("Enter");
    await tabs.getByRole("tab", { name: "Reload me" }).waitFor();
    await s.page.getByRole("button", { name: "Settings" }).click();
    const hide = s.page.getByRole("switch", { name: "Hide CA and PA" });
    await hide.check();
    assert.equal(await hide.isChecked(), true);
    await s.page.getByText("~/.local/share/Sports Interactive/Football Manager 27/games").waitFor();
    await themedShots(s, "preview", "settings");
    await s.page.getByRole("button", { name: "Done" }).click();

    await s.page.reload({ waitUntil: "load" });
    await closeGreeting(s);
    await tabs.getByRole("tab", { name: "Test list 2" }).waitFor();
    assert.equal(await tabs.getByRole("tab", { name: "Reload me" }).count(), 0);
    await s.page.getByRole("button", { name: "Settings" }).click();
    assert.equal(await s.page.getByRole("switch", { name: "Hide CA and PA" }).isChecked(), false);
    await closeChecked(s);
  });

  it("restores every list, note and setting to the starting state on reload", async () => {
    const s = await suite.open();
    await s.goto(PROBE);
    await s.page.getByText("probe ready").waitFor();
    assert.deepEqual(await userState(s), STARTING);
    await s.page.evaluate(async () => {
      const c = await (window as unknown as { qvProbe: { getClient(): Promise<Record<string, (...a: unknown[]) => Promise<unknown>>> } }).qvProbe.getClient();
      const id = await c.createShortlist!("Extra");
      await c.setShortlistMember!(id, "1100", true);
      await c.setShortlistMember!("preview-list-2", "1101", true);
      await c.toggleFavourite!("1007");
      await c.setPlayerNote!("1012", "");
      await c.renameCareer!("Renamed");
      await c.setAutoReload!(false);
      await c.saveSearch!("Young", { filters: { ageMax: 21 }, sort: { field: "ca", direction: "desc" } });
      await c.setRoleWeights!("player", "CentreForward", [["finishing", 5]]);
      const settings = (await c.uiSettings!()) as Record<string, unknown>;
      await c.setUiSettings!({ ...settings, hideAbility: true, theme: "dark" });
    });
    const changed = await userState(s);
    assert.deepEqual(changed, {
      lists: ["Favourites:0", "Test list 1:2", "Test list 2:1", "Extra:1"],
      note: false,
      hideAbility: true,
      theme: "dark",
      searches: 1,
      customRoles: 1,
      autoReload: false,
      career: "Renamed",
    });
    await s.page.reload({ waitUntil: "load" });
    await s.page.getByText("probe ready").waitFor();
    assert.deepEqual(await userState(s), STARTING);
    await closeChecked(s);
  });

  it("switching save shows the start screen with the sample snapshot and the folder's two other saves, and opens the sample again", async () => {
    const s = await openPreview(suite);
    await s.page.locator(".status-bar").getByRole("button", { name: "Switch save" }).click();
    await s.page.getByRole("heading", { name: "Saves you've loaded before" }).waitFor();
    const folder = s.page.locator("section", { has: s.page.getByRole("heading", { name: "Saves in your folder you haven't loaded" }) });
    await folder.getByText("Second season").waitFor();
    await folder.getByText("Cup run").waitFor();
    assert.equal(await folder.getByText("Synthetic sample").count(), 0);
    await themedShots(s, "preview", "start");
    await s.page.getByRole("button", { name: /Synthetic sample/ }).first().click();
    await s.page.getByRole("button", { name: "Open save" }).click();
    await s.page.getByRole("tab", { name: "All players" }).waitFor();
    await closeChecked(s);
  });

  it("with loadFails in the address, Load saved game rises to about 45 per cent and then fails with READ_FAILED", async () => {
    const s = await openPreview(suite, "/?loadFails");
    await pauseClock(s.page);
    await s.page.getByRole("button", { name: "Load saved game" }).click();
    // A fresh page asks how to scout first.
    await s.page.getByRole("button", { name: "Choose save" }).click();
    const card = s.page.getByRole("dialog", { name: "Loading saved game" });
    await s.page.clock.runFor(100);
    await card.getByText("Synthetic sample.fm").waitFor();
    const percent = async () => Number((await card.getByRole("progressbar", { name: "Overall progress" }).getAttribute("aria-valuenow")) ?? -1);
    const seen: number[] = [];
    for (let t = 100; t < 6100; t += 500) {
      await s.page.clock.runFor(500);
      seen.push(await percent());
    }
    await s.page.clock.runFor(300);
    seen.push(await percent());
    assert.ok(seen.every((v, i) => i === 0 || v >= seen[i - 1]!), `never goes back: ${seen.join()}`);
    const top = seen.at(-1)!;
    assert.ok(top >= 43 && top <= 46, `about 45 per cent: ${seen.join()}`);
    await themedShots(s, "preview", "import-running");

    await s.page.clock.runFor(300);
    const failed = s.page.getByRole("dialog", { name: "Could not load this save" });
    await failed.waitFor();
    await failed.getByText("READ_FAILED").waitFor();
    const report = failed.getByRole("button", { name: "Report this problem" });
    await report.waitFor();
    await themedShots(s, "preview", "import-failed");
    // The report goes to the console as information, never as an error.
    const info = s.page.waitForEvent("console", (m) => m.type() === "info" && m.text().includes("READ_FAILED"));
    await report.click();
    await info;
    // Nothing more arrives after the failure.
    await s.page.clock.runFor(15_000);
    await failed.waitFor();
    await failed.getByRole("button", { name: "Close" }).click();
    await failed.waitFor({ state: "detached" });
    await closeChecked(s);
  });

  it("loads the sample save to the end and shows the Players list again", async () => {
    const s = await openPreview(suite);
    await pauseClock(s.page);
    await s.page.getByRole("button", { name: "Load saved game" }).click();
    await s.page.getByRole("button", { name: "Choose save" }).click();
    const card = s.page.getByRole("dialog", { name: "Loading saved game" });
    await s.page.clock.runFor(100);
    await card.waitFor();
    await s.page.clock.runFor(8000);
    await card.locator(".step-active").getByText(/of 529,281/).waitFor();
    await s.page.clock.runFor(8000);
    await card.waitFor({ state: "detached" });
    await s.page.getByRole("tab", { name: "All players" }).waitFor();
    await closeChecked(s);
  });

  it("Update and restart downloads to 100 per cent and then says the update didn't finish", async () => {
    const s = await openPreview(suite);
    const banner = s.page.locator(".update-banner");
    await banner.waitFor();
    assert.equal(await banner.locator("p").innerText(), "Quorvane 1.3.1 is out and ready to install.");
    await pauseClock(s.page);
    await banner.getByRole("button", { name: "Update and restart" }).click();
    const panel = s.page.getByRole("dialog", { name: "Quorvane update" });
    await panel.waitFor();
    const bar = panel.getByRole("progressbar", { name: "Download" });
    const filled: number[] = [];
    for (let step = 1; step <= 9; step += 1) {
      await s.page.clock.runFor(250);
      filled.push(Number(await bar.getAttribute("aria-valuenow")));
      if (step === 5) {
        await panel.getByText("Downloading 15 of 29 MB").waitFor();
        await themedShots(s, "preview", "update-downloading");
      }
    }
    assert.deepEqual(filled, [10, 20, 30, 40, 50, 60, 70, 80, 90]);
    await panel.getByText("Downloading 26 of 29 MB").waitFor();
    await s.page.clock.runFor(300);
    await panel.getByRole("heading", { name: "The update didn’t finish" }).waitFor();
    await panel.getByText("The preview can't install updates").waitFor();
    await s.page.locator(".status-bar").getByText("Update didn’t finish").waitFor();
    await themedShots(s, "preview", "update-failed");
    await closeChecked(s);
  });
});
