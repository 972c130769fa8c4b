// The page loaded again after the view's web process ended: the shell's mark
// in the address brings the section the user was on back and one notice;
// a normal load, and the page outside the shell, show neither.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite } from "../harness/browser";
import { overviewWith, snapshot } from "../harness/frame-fixtures";

const FRAME_PROBE = "/__probe__/frame";
const NOTICE = "The view stopped unexpectedly and was restarted.";

describe("the page after the view's restart", () => {
  const suite = browserSuite();

  it("comes back on the section it showed, says so once and drops the mark from its address", async () => {
    const s = await suite.open({ bridge: true });
    s.bridge!.on("overview", () => overviewWith(snapshot()));
    await s.goto(FRAME_PROBE);
    await s.page.getByText("Players body").waitFor();
    const nav = s.page.getByRole("navigation", { name: "Sections" });
    await nav.getByRole("button", { name: "Staff" }).click();
    await s.page.getByText("Staff body").waitFor();
    assert.equal(await s.page.getByText(NOTICE).count(), 0, "no notice on a normal load");

    // The shell loads the page again with its mark, in the same tab.
    await s.goto(`${FRAME_PROBE}?restarted=1`);
    await s.page.getByText("Staff body").waitFor();
    assert.equal(await nav.getByRole("button", { name: "Staff" }).getAttribute("aria-current"), "page");
    await s.page.getByRole("status").getByText(NOTICE).waitFor();
    assert.equal(await s.page.getByText(NOTICE).count(), 1);
    assert.equal(new URL(s.page.url()).search, "", "the mark is gone from the address");

    // A normal load after it opens on Players again.
    await s.page.reload({ waitUntil: "load" });
    await s.page.getByText("Players body").waitFor();
    assert.equal(await s.page.getByText(NOTICE).count(), 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });

  it("outside the shell reads no mark and keeps no section", async () => {
    const s = await suite.open({});
    await s.goto("/?restarted=1");
    await s.page.getByText("Preview data").waitFor();
    assert.equal(await s.page.getByText(NOTICE).count(), 0);
    assert.equal(await s.page.evaluate(() => sessionStorage.length), 0);
    assert.deepEqual(s.unexpected(), []);
    await s.close();
  });
});
