// "Players like": the query, the level labels, meter and match, the sorts and the empty text.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { FIRST_CHOICE, levelLabels, levelMeter, matchOf, noRowsText, sortSimilar, similarQuery, readSimilarPlayers } from "../../src/lib/similar";

describe("players like", () => {
  it("sends one level key, the role only when chosen and at potential only while ability shows", () => {
    assert.deepEqual(similarQuery("7", FIRST_CHOICE, false), { uid: "7", minStyle: 75, excludeSameClub: true, atPotential: false, caWithin: 10 });
    assert.deepEqual(similarQuery("7", { ...FIRST_CHOICE, role: "Poacher", level: "atLeast", maxAge: 23, atPotential: true }, false), {
      uid: "7", role: "Poacher", minStyle: 75, maxAge: 23, excludeSameClub: true, atPotential: true, caAtLeast: true,
    });
    assert.equal(similarQuery("7", { ...FIRST_CHOICE, atPotential: true }, true).atPotential, false);
    assert.equal("caWithin" in similarQuery("7", { ...FIRST_CHOICE, level: "any" }, false), false);
    assert.equal(similarQuery("7", { ...FIRST_CHOICE, level: "within20" }, false).caWithin, 20);
  });

  it("labels the level buttons from a reference CA of 140", () => {
    assert.deepEqual(levelLabels(140, false), { any: "Any", within10: "Within 10 · 130–150", within20: "Within 20", atLeast: "140 or higher" });
    assert.equal(levelLabels(null, false).atLeast, "Same or higher");
    assert.equal(levelLabels(140, true).within10, "Much the same");
  });

  it("fills a level of 120 to 92 per cent with the mark at 77, 20 better, and matches 90 with style 80", () => {
    const m = levelMeter(120);
    assert.equal(Math.round(m.fill), 92);
    assert.equal(Math.round(m.mark), 77);
    assert.deepEqual([m.shown, m.better], [120, 20]);
    assert.equal(matchOf(80, 120), 90);
    assert.equal(levelMeter(150).fill, 100);
    assert.equal(levelMeter(90).better, null);
  });

  it("sorts on the client with unknown ages and values last", () => {
    const rows = readSimilarPlayers([
      { uid: "a", age: null, fee: 5, level: 90, style: 70 },
      { uid: "b", age: 30, fee: null, level: 110, style: 60 },
      { uid: "c", age: 20, fee: 1, level: 80, style: 90 },
      null,
    ]);
    const order = (s: Parameters<typeof sortSimilar>[1]) => sortSimilar(rows, s).map((r) => r.uid).join("");
    assert.deepEqual([order("match"), order("level"), order("style"), order("age"), order("value")], ["abc", "bac", "cab", "cba", "cab"]);
    assert.equal(rows[0]!.name, "Unnamed");
  });

  it("says what to widen when no one matches", () => {
    assert.equal(noRowsText(75, "within10", false), "No one reaches a style of 75 in this CA range. Lower the minimum style, widen the CA range or pick another role.");
    assert.equal(noRowsText(60, "any", true), "No one reaches a style of 60. Lower the minimum style or pick another role.");
  });
});

describe("compare's radar", () => {
  it("takes up to eight stats evenly through the list", async () => {
    const { radarAxes, radarPoint, lastWord } = await import("../../src/lib/compare");
    const list = (n: number) => Array.from({ length: n }, (_, i) => i);
    assert.deepEqual(radarAxes(list(5)), [0, 1, 2, 3, 4]);
    assert.deepEqual(radarAxes(list(14)), [0, 1, 3, 5, 7, 8, 10, 12]);
    assert.deepEqual(radarAxes(list(16)), [0, 2, 4, 6, 8, 10, 12, 14]);
    const [x, y] = radarPoint(0, 4, 0);
    assert.ok(Math.abs(x) < 1e-9 && Math.abs(y + 4.2) < 1e-9, "a percentile of 0 still reaches 3 per cent, at the top");
    assert.equal(lastWord("Ana María Sousa"), "Sousa");
  });
});
