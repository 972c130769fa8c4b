// Where the page's tooltip goes and what it says for a text cut short.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { placeTip, tipLines, TIP_GAP, TIP_MARGIN } from "../../src/lib/tooltip";

const VIEW = { width: 1024, height: 640 };
const TIP = { width: 300, height: 40 };

describe("the tooltip's place", () => {
  const cases: { what: string; anchor: { left: number; top: number; width: number; height: number }; x: number; want: { left: number; top: number } }[] = [
    { what: "under the element, from the pointer", anchor: { left: 200, top: 100, width: 80, height: 20 }, x: 230, want: { left: 218, top: 120 + TIP_GAP } },
    { what: "at the left edge (the star)", anchor: { left: 0, top: 300, width: 24, height: 24 }, x: 4, want: { left: TIP_MARGIN, top: 324 + TIP_GAP } },
    { what: "at the right edge (Columns)", anchor: { left: 960, top: 62, width: 60, height: 24 }, x: 1010, want: { left: 1024 - TIP_MARGIN - 300, top: 86 + TIP_GAP } },
    { what: "above an element at the bottom (the auto-update toggle)", anchor: { left: 900, top: 618, width: 110, height: 18 }, x: 950, want: { left: 1024 - TIP_MARGIN - 300, top: 618 - TIP_GAP - 40 } },
  ];
  for (const c of cases) {
    it(c.what, () => {
      const at = placeTip(c.anchor, c.x, TIP, VIEW);
      assert.deepEqual(at, c.want);
      assert.ok(at.left >= 0 && at.top >= 0 && at.left + TIP.width <= VIEW.width && at.top + TIP.height <= VIEW.height);
    });
  }

  it("stays inside a window too short for either side, and starts at the margin in one narrower than the tooltip", () => {
    assert.deepEqual(placeTip({ left: 10, top: 20, width: 50, height: 580 }, 30, TIP, VIEW), { left: 18, top: 640 - TIP_MARGIN - 40 });
    assert.deepEqual(placeTip({ left: 10, top: 20, width: 50, height: 20 }, 30, { width: 400, height: 40 }, { width: 300, height: 200 }), {
      left: TIP_MARGIN,
      top: 40 + TIP_GAP,
    });
  });
});

describe("the tooltip's lines", () => {
  it("puts a cut text first, unless the element's own tooltip already holds it", () => {
    assert.deepEqual(tipLines(null, "United States"), ["United States"]);
    assert.deepEqual(tipLines("Can no longer reach this potential.", "130–160*"), ["130–160*", "Can no longer reach this potential."]);
    assert.deepEqual(tipLines("Injured until 2 Jun 2027 · On loan", "Injured until 2 Jun 2027 · On loan"), ["Injured until 2 Jun 2027 · On loan"]);
    assert.deepEqual(tipLines("Add to Favourites", null), ["Add to Favourites"]);
    assert.deepEqual(tipLines("  ", "  \n "), []);
    assert.deepEqual(tipLines(null, " Real\n  Ostia "), ["Real Ostia"]);
  });
});
