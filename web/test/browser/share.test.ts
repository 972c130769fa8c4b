// Share as image over the player card in Chromium with the fake host bridge:
// the PNG bytes handed to copy_image and save_image (signature and header read
// here) in both shapes, the saved file's name, the status texts, a refused
// copy, a canvas that yields no picture, the hide-ability texts and Escape. The pictures sent are written out
// for a person to look at.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, it } from "node:test";
import { browserSuite, closeChecked, themedShots, type PageSession } from "../harness/browser";
import { CardFake, detailFor } from "../harness/card-fixtures";
import { settingsWith } from "../harness/frame-fixtures";
import { ListsFake, PlayersFake } from "../harness/players-fixtures";
import { SCREENSHOT_DIR } from "../harness/paths";

type Suite = ReturnType<typeof browserSuite>;

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** Width and height from a PNG's header, after checking its signature and that IHDR comes first. */
function pngSize(bytes: number[]): { width: number; height: number } {
  assert.deepEqual(bytes.slice(0, 8), SIGNATURE, "the PNG signature");
  const b = Buffer.from(bytes);
  assert.equal(b.readUInt32BE(8), 13, "the header's length");
  assert.equal(b.toString("ascii", 12, 16), "IHDR");
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

const FULL = detailFor(0, {
  name: "Tomás Reyes",
  season_apps: 24,
  season_goals: 9,
  season_assists: 4,
  season_rating: 7.12,
  attributes: { passing: 17, vision: 16, technique: 15, first_touch: 14, composure: 16, decisions: 12, finishing: 15, consistency: 20 },
});

async function openShare(suite: Suite, o: { settings?: Record<string, unknown>; detail?: Record<string, unknown>; setup?(s: PageSession): void } = {}) {
  const s = await suite.open({ bridge: true, viewport: { width: 1400, height: 1000 } });
  new PlayersFake(10).install(s.bridge!);
  new ListsFake().install(s.bridge!);
  const card = new CardFake().install(s.bridge!);
  card.details.set("3000000", { ...FULL, ...o.detail });
  if (o.settings) s.bridge!.on("ui_settings", () => settingsWith(o.settings!));
  o.setup?.(s);
  await s.goto("/__probe__/players");
  await s.page.waitForFunction(() => window.qvFrame?.settingsReceived === true);
  await s.page.locator('.grid-row[data-uid="3000000"]').click();
  const cardDialog = s.page.locator(".player-card");
  await cardDialog.getByRole("button", { name: "Share" }).click();
  const dialog = s.page.getByRole("dialog", { name: "Share as image" });
  await dialog.waitFor();
  await dialog.locator("canvas:not([hidden])").waitFor();
  return { s, dialog, cardDialog };
}

const bytesOf = (s: PageSession, command: string) => s.bridge!.callsOf(command).at(-1)!.args.png as number[];

async function keepPicture(name: string, bytes: number[]) {
  const file = path.join(SCREENSHOT_DIR, "share", `${name}.png`);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, Buffer.from(bytes));
}

describe("Share as image", () => {
  const suite = browserSuite();

  it("hands 1080 × 1080 and 1200 × 675 PNGs to copy_image and save_image, saved under the player's name", async () => {
    const { s, dialog } = await openShare(suite);
    const status = dialog.getByRole("status");
    assert.equal(await dialog.getByRole("img", { name: "Image of Tomás Reyes's card" }).count(), 1);
    assert.deepEqual(await dialog.locator("label.check").allInnerTexts(), [
      "CA and PA", "Attributes", "This season's stats", "Wage and contract", "Square", "Wide",
    ]);
    assert.deepEqual(await dialog.locator("input[type=checkbox]").evaluateAll((b) => b.map((x) => (x as HTMLInputElement).checked)), [true, true, true, false]);
    assert.match(await dialog.locator(".card-note").innerText(), /^Square suits social posts and phones, wide suits forums and Reddit\. Uncheck CA and PA/);

    for (const theme of ["light", "dark"] as const) {
      await s.emulateTheme(theme);
      await dialog.getByRole("radio", { name: "Square" }).check();
      await dialog.getByRole("button", { name: "Copy image" }).click();
      await status.filter({ hasText: "Copied. Paste it into a post." }).waitFor();
      assert.deepEqual(pngSize(bytesOf(s, "copy_image")), { width: 1080, height: 1080 });
      await keepPicture(`square-${theme}`, bytesOf(s, "copy_image"));
      await s.screenshot("share", `dialog-square`, theme);

      await dialog.getByRole("radio", { name: "Wide" }).check();
      await dialog.getByRole("button", { name: "Save PNG…" }).click();
      await status.filter({ hasText: "Saved." }).waitFor();
      const save = s.bridge!.callsOf("save_image").at(-1)!;
      assert.equal(save.args.name, "Tomás Reyes - Quorvane");
      assert.deepEqual(pngSize(save.args.png as number[]), { width: 1200, height: 675 });
      assert.deepEqual(await dialog.locator("canvas").evaluate((c) => [(c as HTMLCanvasElement).width, (c as HTMLCanvasElement).height]), [1200, 675]);
      await keepPicture(`wide-${theme}`, bytesOf(s, "save_image"));
      await s.screenshot("share", `dialog-wide`, theme);
    }
    // The options change the picture that is sent.
    const before = bytesOf(s, "save_image");
    await dialog.getByRole("checkbox", { name: "Wage and contract" }).check();
    await dialog.getByRole("checkbox", { name: "Attributes" }).uncheck();
    await dialog.getByRole("button", { name: "Save PNG…" }).click();
    await s.page.waitForFunction(() => true);
    while (s.bridge!.callsOf("save_image").length < 3) await new Promise((r) => setTimeout(r, 10));
    assert.notDeepEqual(bytesOf(s, "save_image"), before);
    await keepPicture("wide-contract-no-attributes", bytesOf(s, "save_image"));
    await closeChecked(s);
  });

  it("shows nothing when the save is cancelled, the host's message for a refused copy and stays open", async () => {
    const { s, dialog } = await openShare(suite, {
      detail: { name: null },
      setup: (x) => {
        x.bridge!.on("save_image", () => false);
        x.bridge!.reject("copy_image", { code: "CLIPBOARD", message: "The image couldn't be copied" });
      },
    });
    const status = dialog.getByRole("status");
    assert.equal(await dialog.getByRole("img", { name: "Image of the player's card" }).count(), 1);
    await dialog.getByRole("button", { name: "Copy image" }).click();
    await status.filter({ hasText: "The image couldn't be copied" }).waitFor();
    assert.equal(await dialog.isVisible(), true, "the dialog stays open");

    await dialog.getByRole("button", { name: "Save PNG…" }).click();
    while (s.bridge!.callsOf("save_image").length < 1) await new Promise((r) => setTimeout(r, 10));
    await s.page.waitForFunction(() => document.querySelector(".share-footer .btn-primary")?.getAttribute("aria-disabled") === "false");
    assert.equal(s.bridge!.callsOf("save_image").at(-1)!.args.name, "Player - Quorvane");
    assert.equal(await status.innerText(), "", "a cancelled save says nothing");
    assert.deepEqual(pngSize(bytesOf(s, "save_image")), { width: 1080, height: 1080 });

    // A canvas that yields no PNG sends nothing and says so.
    await s.page.evaluate(() => {
      HTMLCanvasElement.prototype.toBlob = function (done: BlobCallback) {
        done(null);
      };
    });
    const copies = s.bridge!.callsOf("copy_image").length;
    await dialog.getByRole("button", { name: "Copy image" }).click();
    await status.filter({ hasText: "The image couldn't be made" }).waitFor();
    assert.equal(s.bridge!.callsOf("copy_image").length, copies);
    assert.equal(await dialog.isVisible(), true);
    await closeChecked(s);
  });

  it("names ability and potential in hide-ability mode, and Escape closes the dialog before the card", async () => {
    const { s, dialog, cardDialog } = await openShare(suite, { settings: { hideAbility: true } });
    assert.equal(await dialog.getByRole("checkbox", { name: "Ability and potential" }).isChecked(), true);
    assert.match(await dialog.locator(".card-note").innerText(), /Ability and potential show as stars, as everywhere else while CA and PA are hidden\.$/);
    await dialog.getByRole("button", { name: "Copy image" }).click();
    await dialog.getByRole("status").filter({ hasText: "Copied." }).waitFor();
    await keepPicture("square-stars", bytesOf(s, "copy_image"));
    await themedShots(s, "share", "dialog-stars");

    await s.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await cardDialog.isVisible(), true, "the card stays");
    assert.equal(await s.page.evaluate(() => document.activeElement?.textContent), "Share", "the focus goes back to Share");
    await cardDialog.getByRole("button", { name: "Share" }).click();
    await dialog.waitFor();
    await s.page.mouse.click(5, 5);
    await dialog.waitFor({ state: "detached" });
    assert.equal(await cardDialog.isVisible(), true, "a press on the backdrop closes the dialog alone");
    await s.page.keyboard.press("Escape");
    await cardDialog.waitFor({ state: "detached" });
    await closeChecked(s);
  });
});
