// The Stats tab's pure rules: stored choices, grouping, the pizza's slices,
// the scatter's axes and medians, and the spread list and its tracks.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  defaultAxes, groupRows, median, orderedKeys, pizzaSlices, pronouns, readStatRows, scatterPlot, singularGroup,
  sliceOuter, spreadRows, spreadTrack, storedPool, storedSet, storedView, writeStored, type StoreLike,
} from "../../src/lib/statsCharts";

function store(values: Record<string, string> = {}): StoreLike & { values: Record<string, string> } {
  return {
    values,
    getItem: (k) => values[k] ?? null,
    setItem: (k, v) => void (values[k] = v),
    removeItem: (k) => void delete values[k],
  };
}
const throwing: StoreLike = {
  getItem: () => { throw new Error("denied"); },
  setItem: () => { throw new Error("denied"); },
  removeItem: () => { throw new Error("denied"); },
};

const row = (key: string, percentile: number | null, over: Record<string, unknown> = {}) =>
  readStatRows([{ key, label: key, group: "shooting", groupLabel: "Shooting", value: percentile === null ? null : percentile / 10, display: "x", percentile, spread: [], ...over }])[0]!;

describe("stored choices", () => {
  it("reads allowed values, and defaults for values outside their list or a storage that throws", () => {
    assert.equal(storedPool(store({ "quorvane.stats.pool": "squad" })), "squad");
    assert.equal(storedPool(store({ "quorvane.stats.pool": "everyone" })), "league");
    assert.equal(storedPool(throwing), "league");
    assert.equal(storedView(store({ "quorvane.stats.view": "scatter" })), "scatter");
    assert.equal(storedView(store({ "quorvane.stats.view": "radar" })), "pizza");
    assert.equal(storedView(throwing), "pizza");
    assert.doesNotThrow(() => writeStored(throwing, "quorvane.stats.pool", "squad"));
  });

  it("keeps a hand-edited set of two keys as stored and ignores sets that are not lists of keys", () => {
    assert.deepEqual(storedSet(store({ "quorvane.stats.set.ST": '["goals","shots"]' }), "ST"), ["goals", "shots"]);
    for (const bad of ["not json", '{"a":1}', "[1,2]", "[]"]) assert.equal(storedSet(store({ "quorvane.stats.set.ST": bad }), "ST"), null, bad);
    assert.equal(storedSet(throwing, "ST"), null);
    assert.deepEqual(orderedKeys(["tackles", "goals", "xa"]), ["goals", "xa", "tackles"]);
  });
});

describe("grouping", () => {
  it("orders the groups by the table, keeps the host's order within one and averages known percentiles", () => {
    const rows = [row("tackles", 40, { group: "defending" }), row("shots", 81), row("goals", null), row("npxg", 70)];
    const groups = groupRows(rows);
    assert.deepEqual(groups.map((g) => [g.group, g.rows.map((r) => r.key), g.average]), [
      ["shooting", ["shots", "goals", "npxg"], 76],
      ["defending", ["tackles"], 40],
    ]);
  });

  it("reads missing or broken fields as no value", () => {
    assert.deepEqual(readStatRows([null, { label: "no key" }, { key: "goals", value: "1", percentile: NaN, spread: [1, "x", 2] }]), [
      { key: "goals", label: "goals", group: "", groupLabel: "", lowerIsBetter: false, value: null, display: null, percentile: null, spread: [1, 2] },
    ]);
  });
});

describe("the pizza", () => {
  const slices = (n: number) => pizzaSlices(Array.from({ length: n }, (_, i) => ({ key: `s${i}`, percentile: 50 })));
  it("leaves 0.035 radians at each side of 14 slices and 0.05 of 12, clockwise from the top", () => {
    for (const [n, gap] of [[14, 0.035], [12, 0.05], [13, 0.035]] as const) {
      const s = slices(n);
      const span = (2 * Math.PI) / n;
      assert.ok(Math.abs(s[0]!.start - gap) < 1e-12, `${n} start`);
      assert.ok(Math.abs(s[0]!.end - (span - gap)) < 1e-12, `${n} end`);
      assert.ok(Math.abs(s[1]!.start - (span + gap)) < 1e-12);
    }
    const first = slices(4)[0]!;
    assert.ok(first.labelX > 0 && first.labelY < 0, "the first label sits right of the top");
  });

  it("reaches at least 28.68 for a percentile of 0 or none, and 180 for 100", () => {
    assert.ok(Math.abs(sliceOuter(0) - 28.68) < 1e-9);
    assert.ok(Math.abs(sliceOuter(null) - 28.68) < 1e-9);
    assert.equal(sliceOuter(100), 180);
    assert.match(pizzaSlices([{ key: "a", percentile: 0 }])[0]!.path, /^M/);
  });
});

describe("the scatter", () => {
  it("picks the group's axes, falling back to the first and second shown stats", () => {
    assert.deepEqual(defaultAxes("ST", ["goals", "shots", "npxg"]), { x: "shots", y: "npxg" });
    assert.deepEqual(defaultAxes("CM", ["key_passes", "xa"]), { x: "key_passes", y: "xa" });
    assert.deepEqual(defaultAxes("GK", ["goals", "xa"]), { x: "goals", y: "xa" });
    assert.deepEqual(defaultAxes("GK", ["goals"]), { x: "goals", y: "goals" });
    assert.equal(defaultAxes("GK", []), null);
  });

  it("stretches an axis whose values are all equal to one less and one more", () => {
    const plot = scatterPlot([{ uid: "1", name: "A", x: 2, y: 0 }, { uid: "2", name: "B", x: 2, y: 10 }]);
    assert.deepEqual(plot.dots.map((d) => [d.left, d.top]), [[50, 96], [50, 4]]);
    assert.equal(plot.medianLeft, 50);
    assert.equal(plot.medianTop, 4, "the upper of two middle values");
  });

  it("draws no dot and no median without points whose values are numbers", () => {
    for (const raw of [[], null, "x", [{ uid: "1", x: NaN, y: 1 }, { uid: "2", x: "1", y: 2 }]])
      assert.deepEqual(scatterPlot(raw), { dots: [], medianLeft: null, medianTop: null });
    assert.equal(median([3, 1, 2]), 2);
    assert.equal(median([]), null);
  });
});

describe("the spread", () => {
  it("shows the best three and the worst three of nine ranked stats, best first", () => {
    const rows = [10, 90, 50, 30, 70, 20, 80, 60, 40].map((p, i) => row(`s${i}`, p));
    rows.push(row("none", null));
    assert.deepEqual(spreadRows(rows).map((r) => r.percentile), [90, 80, 70, 30, 20, 10]);
    assert.equal(spreadRows(rows.slice(0, 6)).length, 6);
  });

  it("places dots by the range over the spread and the player, and all in the middle when every value is equal", () => {
    const t = spreadTrack([0, 5], 10);
    assert.deepEqual(t.dots, [{ left: 3, top: 20 }, { left: 50, top: 57 }]);
    assert.equal(t.mark, 97);
    const flat = spreadTrack([4, 4, 4], 4);
    assert.ok(flat.dots.every((d) => d.left === 50) && flat.mark === 50);
  });
});

describe("words", () => {
  it("reads a women's player with her and she, and group labels in the singular", () => {
    assert.deepEqual(pronouns("Female"), { him: "her", his: "her", he: "she", hers: "hers" });
    assert.equal(pronouns(null).he, "he");
    assert.equal(singularGroup("Full backs and wing backs"), "Full back and wing back");
    assert.equal(singularGroup("strikers"), "striker");
  });
});
