// A tour of the preview in Chromium with no bridge at all, as a person sees
// it in an ordinary browser: every section, the player and staff cards with
// each tab, a club page, settings, role weights, the welcome and the update
// panel, in the light and the dark theme. The pictures go to
// build/screenshots/preview/ for a person to look at; the tour fails on any
// content-security violation, page error or console error on the way.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { Locator } from "playwright-core";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";

const AREA = "preview";

async function shot(s: PageSession, name: string): Promise<void> {
  await s.page.evaluate(() => document.fonts.ready);
  await themedShots(s, AREA, name);
  await s.emulateTheme("light");
}

/** The rest of a scrolling pane, a screen at a time. */
async function scrolledShots(s: PageSession, pane: string, name: string): Promise<void> {
  const box = s.page.locator(pane);
  const { height, client } = await box.evaluate((el) => ({ height: el.scrollHeight, client: el.clientHeight }));
  for (let part = 2, top = client; top < height && part <= 4; part++, top += client) {
    await box.evaluate((el, y) => (el.scrollTop = y), top);
    await shot(s, `${name}-${part}`);
  }
  await box.evaluate((el) => (el.scrollTop = 0));
}

const sections = (s: PageSession) => s.page.getByRole("navigation", { name: "Sections" });

async function toSection(s: PageSession, name: string): Promise<void> {
  await sections(s).getByRole("button", { name }).click();
}

/** Closes the welcome (or what's new) as a user would, when the page shows one. */
async function closeGreeting(s: PageSession, name: string): Promise<void> {
  const greeting = s.page.getByRole("dialog", { name: /welcome|new in quorvane/i });
  if ((await greeting.count()) === 0) return;
  await shot(s, name);
  await s.page.keyboard.press("Escape");
  await greeting.waitFor({ state: "detached" });
}

async function cardTabs(s: PageSession, card: Locator, prefix: string): Promise<string[]> {
  const tabs = await card.getByRole("tab").allInnerTexts();
  for (const tab of tabs) {
    await card.getByRole("tab", { name: tab }).click();
    await card.locator(".card-panel").waitFor();
    // Each tab's own loading text gives way to its content.
    await s.page.waitForFunction(() => !document.querySelector(".player-card .card-panel .list-loader"));
    await shot(s, `${prefix}-${tab.toLowerCase()}`);
  }
  return tabs;
}

describe("the preview tour", () => {
  const suite = browserSuite();

  it("shows every screen filled from the preview world, light and dark, without a console error", async () => {
    const s = await suite.open({ viewport: { width: 1440, height: 900 } });
    await s.goto("/");
    await s.page.locator(".status-bar").getByText("Preview data").waitFor();
    await s.page.locator(".grid-row[data-uid]").first().waitFor();
    await closeGreeting(s, "welcome");

    // Players with the filter bar.
    await s.page.getByText(/[\d,]+ players/).first().waitFor();
    await shot(s, "players");

    // The player card: a young club player with his outlook, then an older one with his development.
    const clubRows = s.page.locator(".grid-row[data-uid]").filter({ hasNotText: "Unattached" });
    for (const [which, prefix] of [["Could improve", "card"], ["Unlikely to improve", "card-older"]] as const) {
      await clubRows.filter({ hasText: which }).first().click();
      const card = s.page.locator(".player-card");
      await card.getByRole("tab", { name: "Details" }).waitFor();
      const tabs = await cardTabs(s, card, prefix);
      assert.deepEqual(tabs, ["Details", prefix === "card" ? "Outlook" : "Development", "Stats"]);
      await s.page.keyboard.press("Escape");
      await card.waitFor({ state: "detached" });
    }

    // My squad, each tab.
    await toSection(s, "My squad");
    await s.page.getByRole("heading", { name: "Westford Town's squad" }).waitFor();
    const views = s.page.getByRole("navigation", { name: "Squad views" });
    const names = (await views.getByRole("button").allInnerTexts()).map((t) => t.replace(/\d+$/, "").trim());
    assert.deepEqual(names, ["Squad", "Depth", "Profile", "Home-grown", "Needs", "Contracts", "Changes"]);
    for (const name of names) {
      await views.getByRole("button", { name, exact: false }).first().click();
      await s.page.waitForFunction(() => !document.querySelector(".squad-body .list-loader"));
      await shot(s, `squad-${name.toLowerCase()}`);
      if (name === "Needs") {
        // The preview's clubs are strong: the best signings show once any player may come.
        await s.page.getByRole("radio", { name: "Any player" }).click();
        await s.page.locator(".squad-body").getByText(/^\+\d+ /).first().waitFor();
        await shot(s, "squad-needs-any");
      }
    }

    // Staff and the staff card.
    await toSection(s, "Staff");
    await s.page.getByRole("form", { name: "Staff filters" }).waitFor();
    await s.page.locator(".grid-row[data-uid]").first().waitFor();
    await shot(s, "staff");
    await s.page.locator(".grid-row[data-uid]").first().click();
    const card = s.page.getByRole("dialog", { name: /staff card$/i });
    await card.getByRole("heading", { level: 2 }).waitFor();
    await shot(s, "staff-card");
    await s.page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });

    // Clubs: the list with the manager's club page, then another club.
    await toSection(s, "Clubs");
    await s.page.locator(".club-name", { hasText: "Westford Town" }).waitFor();
    await s.page.locator(".pitch-spot").first().waitFor();
    await shot(s, "clubs");
    await s.page.locator(".clubs-name", { hasText: "Harbour City" }).click();
    await s.page.locator(".club-name", { hasText: "Harbour City" }).waitFor();
    await shot(s, "club-page");
    await scrolledShots(s, ".clubs-pane", "club-page");

    // Settings and the role weights editor.
    await s.page.getByRole("button", { name: "Settings" }).click();
    const settings = s.page.getByRole("dialog", { name: "Settings" });
    await settings.waitFor();
    await shot(s, "settings");
    await settings.getByRole("button", { name: "Edit role weights" }).click();
    const weights = s.page.getByRole("dialog", { name: "Role weights" });
    await weights.waitFor();
    await shot(s, "role-weights");
    await s.page.keyboard.press("Escape");
    await weights.waitFor({ state: "detached" });
    await s.page.keyboard.press("Escape");
    await settings.waitFor({ state: "detached" });

    // The update banner and its panel.
    const banner = s.page.locator(".update-banner");
    await banner.waitFor();
    await banner.getByRole("button", { name: "What’s new" }).click();
    const panel = s.page.getByRole("dialog", { name: "Quorvane update" });
    await panel.waitFor();
    await shot(s, "update-panel");
    await panel.getByRole("button", { name: "Later" }).click();

    // The start screen, after switching save.
    await toSection(s, "Players");
    await s.page.getByRole("button", { name: "Switch save" }).click();
    await s.page.getByRole("button", { name: "Load saved game" }).first().waitFor();
    await shot(s, "start");

    await closeChecked(s);
  });
});
