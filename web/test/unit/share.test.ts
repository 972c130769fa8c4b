// The share picture's layout: the name's fitting, the facts, the best
// attributes with and without a role, where the stats column starts, the
// ability tiles, the contract line, the footer and the saved file's name.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import type { PlayerRoles, RoleWeights } from "../../src/client/types";
import { resetDisplay } from "../../src/lib/display";
import {
  DEFAULT_SHARE_OPTIONS, bestAttributes, shareFacts, shareFileName, shareLayout, shareRole, type Measure, type ShareInput,
  type ShareLayout, type ShareOptions, type ShareShape, type TextPaint,
} from "../../src/lib/share";

resetDisplay();

type Detail = Record<string, unknown>;
const sizeOf = (font: string) => Number(/(\d+(?:\.\d+)?)px/.exec(font)![1]);
/** Every character half the font size wide. */
const halfEm: Measure = (text, font) => text.length * sizeOf(font) * 0.5;

const ATTRIBUTES = {
  passing: 17, vision: 16, technique: 15, first_touch: 14, composure: 13, decisions: 12, finishing: 11, pace: 10,
  consistency: 20, important_matches: 19, versatility: 18,
};
const DETAIL: Detail = {
  uid: "2001", name: "Tomás Reyes", age: 22, natural_positions: "AM (RC), ST (C)", nation: "Spain", club_name: "Real Ostia",
  club_state: "resolved", ca: 141, pa: 168, reachable_pa: 162, fee: 18_500_000, value_estimate: 17_200_000, wage: 45_000,
  contract_end: "2030-06-30", season_apps: 24, season_goals: 9, season_assists: 4, season_rating: 7.12, attributes: ATTRIBUTES,
};
const ROLES: PlayerRoles = {
  roles: [
    { id: "PressingForward", role: "Pressing Forward", phase: "outOfPossession", score: 90 },
    { id: "AdvancedPlaymaker", role: "Advanced Playmaker", phase: "inPossession", score: 78.5 },
  ],
  projected: {},
  atPotential: false,
};
const CATALOGUE: RoleWeights[] = [
  { id: "AdvancedPlaymaker", weights: [["passing", 3], ["vision", 3], ["technique", 2], ["composure", 2], ["finishing", 1], ["consistency", 2]] },
];

function layout(over: { detail?: Detail; input?: Partial<ShareInput>; options?: Partial<ShareOptions>; shape?: ShareShape; measure?: Measure } = {}) {
  const input: ShareInput = { detail: { ...DETAIL, ...over.detail }, role: null, siteHost: null, hideAbility: false, hideHidden: false, ...over.input };
  return shareLayout(input, { ...DEFAULT_SHARE_OPTIONS, ...over.options }, over.shape ?? "square", over.measure ?? halfEm);
}
const texts = (l: ShareLayout, part: string) => l.paints.filter((p): p is TextPaint => p.kind === "text" && p.part === part);
const textOf = (l: ShareLayout, part: string) => texts(l, part)[0];

describe("share picture: the name", () => {
  // The name's width at 80 px (square) or 72 px (wide), scaling with the font size.
  const at = (width: number, start: number): Measure => (_t, font) => (width * sizeOf(font)) / start;
  const cases: { what: string; shape: ShareShape; ability: boolean; width: number; size: number }[] = [
    { what: "ability off: the full W − 136 before shrinking", shape: "square", ability: false, width: 1080 - 136, size: 80 },
    { what: "ability off: one pixel over shrinks one step", shape: "square", ability: false, width: 1080 - 135, size: 78 },
    { what: "ability on: W − 112 − 238 − 24", shape: "square", ability: true, width: 1080 - 136, size: 58 },
    { what: "wide, ability off", shape: "wide", ability: false, width: 1200 - 136, size: 72 },
    { what: "wide, ability on", shape: "wide", ability: true, width: 1200 - 374, size: 72 },
    { what: "wide, ability on, a pixel over", shape: "wide", ability: true, width: 1200 - 373, size: 70 },
    { what: "too long at any size: stops at 32", shape: "square", ability: true, width: 100_000, size: 32 },
  ];
  for (const c of cases) {
    it(c.what, () => {
      const l = layout({ shape: c.shape, options: { ability: c.ability }, measure: at(c.width, c.shape === "wide" ? 72 : 80) });
      const name = textOf(l, "name")!;
      assert.equal(sizeOf(name.font), c.size);
      assert.deepEqual([name.x, name.y], [56, c.shape === "wide" ? 104 : 124]);
    });
  }

  it("shrinks a long square name in 2-px steps, measuring each size, and reads Unnamed player without a name", () => {
    const sizes: number[] = [];
    const measure: Measure = (t, font) => {
      if (t === "A very long name indeed") sizes.push(sizeOf(font));
      return 10_000;
    };
    layout({ detail: { name: "A very long name indeed" }, measure });
    assert.deepEqual(sizes, Array.from({ length: 24 }, (_, i) => 80 - 2 * i), "80, 78, … 34; 32 is not measured again");
    assert.equal(textOf(layout({ detail: { name: null } }), "name")!.text, "Unnamed player");
  });
});

describe("share picture: the facts", () => {
  it("joins age, positions, nation, club and value, and reads Free agent with no value for a player without a club", () => {
    const table: [Detail, string][] = [
      [{}, "22 years old  ·  AM (RC), ST (C)  ·  Spain  ·  Real Ostia  ·  £18.5m"],
      [{ fee: null }, "22 years old  ·  AM (RC), ST (C)  ·  Spain  ·  Real Ostia  ·  £17.2m"],
      [{ fee: 0, value_estimate: null }, "22 years old  ·  AM (RC), ST (C)  ·  Spain  ·  Real Ostia"],
      [{ club_state: "no_registration", club_name: null, fee: 0 }, "22 years old  ·  AM (RC), ST (C)  ·  Spain  ·  Free agent"],
      [{ age: null, natural_positions: "", nation: null, club_name: null }, "£18.5m"],
    ];
    for (const [over, want] of table) assert.equal(shareFacts({ ...DETAIL, ...over }), want, JSON.stringify(over));
  });

  it("sits 54 px (square) or 46 px (wide) below the name, no wider than beside the ability tiles", () => {
    const square = textOf(layout(), "facts")!;
    assert.deepEqual([square.x, square.y, sizeOf(square.font), square.maxWidth], [56, 178, 27, 1080 - 112 - 238]);
    const wide = textOf(layout({ shape: "wide", options: { ability: false } }), "facts")!;
    assert.deepEqual([wide.x, wide.y, sizeOf(wide.font), wide.maxWidth], [56, 150, 24, 1200 - 112]);
  });
});

describe("share picture: best attributes", () => {
  it("without a roles reply: the six highest attributes that are not hidden ones, under Best attributes", () => {
    const l = layout();
    assert.equal(textOf(l, "caption")!.text, "Best attributes");
    assert.deepEqual(texts(l, "attribute-name").map((t) => t.text), ["Passing", "Vision", "Technique", "First Touch", "Composure", "Decisions"]);
    assert.deepEqual(texts(l, "attribute-value").map((t) => t.text), ["17", "16", "15", "14", "13", "12"]);
  });

  it("with a role and its weights: only attributes weighted 2 or more, the hidden ones left out only while hidden", () => {
    const role = shareRole(ROLES, CATALOGUE)!;
    assert.deepEqual(role, { name: "Advanced Playmaker", score: 78.5, weights: CATALOGUE[0]!.weights });
    assert.deepEqual(bestAttributes(DETAIL, role, false).map((a) => a.key), ["consistency", "passing", "vision", "technique", "composure"]);
    assert.deepEqual(bestAttributes(DETAIL, role, true).map((a) => a.key), ["passing", "vision", "technique", "composure"]);
    // A role the catalogue lacks: every attribute but the hidden five.
    const unweighted = shareRole(ROLES, [])!;
    assert.equal(unweighted.weights, null);
    assert.equal(bestAttributes(DETAIL, unweighted, false).length, 6);
    assert.equal(shareRole({ roles: [ROLES.roles[0]!], projected: {}, atPotential: false }, CATALOGUE), null, "no in-possession role");
    assert.equal(shareRole(null, CATALOGUE), null);
  });

  it("captions the role with its rounded score, or the stars of the doubled score while CA and PA are hidden", () => {
    const role = shareRole(ROLES, CATALOGUE);
    assert.equal(textOf(layout({ input: { role } }), "caption")!.text, "Best role: Advanced Playmaker  ·  79");
    assert.equal(textOf(layout({ input: { role, hideAbility: true } }), "caption")!.text, "Best role: Advanced Playmaker  ·  ★★★★");
    assert.equal(textOf(layout({ input: { role: { ...role!, score: null } } }), "caption")!.text, "Best role: Advanced Playmaker");
  });

  it("lays the tiles in two columns by the shape's scale and colours them by value", () => {
    const l = layout();
    const k = 1.4;
    const tiles = l.paints.filter((p) => p.part === "attribute-tile") as Extract<ShareLayout["paints"][number], { kind: "rect" }>[];
    const w = (968 - 12 * k) / 2;
    const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;
    tiles.forEach((t, i) => {
      assert.ok(near(t.x, 56 + (i % 2) * (w + 12 * k)) && near(t.w, w) && near(t.h, 56 * k), `tile ${i} x`);
      assert.ok(near(t.y, 250 + 70 + 22 * k + Math.floor(i / 2) * (56 * k + 12 * k)), `tile ${i} y`);
    });
    assert.deepEqual(tiles.map((t) => t.fill), ["#2f8a55", "#2f8a55", "#3d7a4f", "#3d7a4f", "#3d7a4f", "#4d6b54"]);
    assert.equal(layout({ detail: { attributes: {} } }).paints.some((p) => p.part === "caption"), false, "no attributes, no block");
  });
});

describe("share picture: the stats column", () => {
  const k = { wide: 1.18, square: 1.4 };
  const cases: { what: string; shape: ShareShape; attributes: boolean; x: number; top: number }[] = [
    { what: "wide with attributes: beside them", shape: "wide", attributes: true, x: 56 + 520 + 48, top: 196 + 62 },
    { what: "wide with attributes off: at x 56 next to nothing", shape: "wide", attributes: false, x: 56, top: 196 + 62 },
    { what: "square with attributes: below them", shape: "square", attributes: true, x: 56, top: 320 + 22 * k.square + 3 * (56 * k.square + 12 * k.square) + 56 },
    { what: "square with attributes off: at the body's top", shape: "square", attributes: false, x: 56, top: 320 },
  ];
  for (const c of cases) {
    it(c.what, () => {
      const l = layout({ shape: c.shape, options: { attributes: c.attributes } });
      const caption = textOf(l, "stats-caption")!;
      assert.equal(caption.text, "This season");
      assert.equal(caption.x, c.x);
      assert.ok(Math.abs(caption.y - c.top) < 1e-9, `${caption.y} ≈ ${c.top}`);
      assert.equal(texts(l, "stat-figure")[0]!.x, c.x);
    });
  }

  it("puts each figure 40k after the wider of it and its caption, with the rating only when known", () => {
    const l = layout({ shape: "wide", options: { attributes: false } });
    const k1 = 1.18;
    const figures = texts(l, "stat-figure");
    assert.deepEqual(figures.map((f) => f.text), ["24", "9", "4", "7.12"]);
    assert.deepEqual(texts(l, "stat-label").map((f) => f.text), ["apps", "goals", "assists", "rating"]);
    const fig = 52 * k1 * 0.5;
    const cap = 19 * k1 * 0.5;
    const want = [56];
    for (const [f, c] of [["24", "apps"], ["9", "goals"], ["4", "assists"]] as const) {
      want.push(want.at(-1)! + Math.max(f.length * fig, c.length * cap) + 40 * k1);
    }
    figures.forEach((f, i) => assert.ok(Math.abs(f.x - want[i]!) < 1e-9, `figure ${i}`));
    const none = layout({ detail: { season_goals: null, season_assists: undefined, season_rating: null } });
    assert.deepEqual(texts(none, "stat-figure").map((f) => f.text), ["24", "0", "0"]);
    assert.equal(layout({ detail: { season_apps: null } }).paints.some((p) => p.part === "stats-caption"), false, "no season, no block");
  });
});

describe("share picture: tiles, contract and footer", () => {
  it("draws the CA and PA tiles at the right, as numbers or as stars", () => {
    const l = layout();
    const ca = l.paints.find((p) => p.part === "ca-tile")!;
    const pa = l.paints.find((p) => p.part === "pa-tile")!;
    assert.deepEqual([ca.kind === "rect" && ca.x, pa.kind === "rect" && pa.x], [1080 - 294, 1080 - 168]);
    assert.deepEqual([textOf(l, "ca-label")!.text, textOf(l, "ca-value")!.text, textOf(l, "pa-value")!.text], ["CA", "141", "168"]);
    const missing = layout({ detail: { ca: null, pa: null, pa_range_code: -8 } });
    assert.deepEqual([textOf(missing, "ca-value")!.text, textOf(missing, "pa-value")!.text], ["–", "130–160"]);
    const stars = layout({ input: { hideAbility: true } });
    assert.deepEqual(
      ["ca-label", "ca-value", "pa-label", "pa-value"].map((p) => textOf(stars, p)!.text),
      ["Ability", "★★★½", "Potential", "★★★★½"],
    );
    assert.equal(textOf(stars, "ca-value")!.y, 56 + 76);
    assert.equal(layout({ options: { ability: false } }).paints.some((p) => p.part === "ca-tile"), false);
  });

  it("writes the wage and contract end below the stats when asked, in the stats column", () => {
    const l = layout({ shape: "wide", options: { contract: true } });
    const line = textOf(l, "contract")!;
    assert.equal(line.text, "£45k / wk  ·  contract to 30 Jun 2030");
    assert.equal(line.x, 624);
    assert.ok(Math.abs(line.y - (258 + 140 * 1.18 + 6)) < 1e-9);
    assert.equal(textOf(layout({ options: { contract: true }, detail: { wage: null } }), "contract")!.text, "contract to 30 Jun 2030");
    assert.equal(textOf(layout({ options: { contract: true }, detail: { wage: null, contract_end: null } }), "contract"), undefined);
    assert.equal(textOf(layout(), "contract"), undefined, "off by default");
  });

  it("closes with the product's name and address, or the name alone, and the game on the right", () => {
    const l = layout({ input: { siteHost: "quorvane.example" }, shape: "wide" });
    assert.deepEqual([textOf(l, "footer")!.text, textOf(l, "footer")!.x, textOf(l, "footer")!.y], ["Quorvane  ·  quorvane.example", 88, 631]);
    assert.deepEqual([textOf(l, "footer-game")!.text, textOf(l, "footer-game")!.align, textOf(l, "footer-game")!.x], ["Football Manager 27 save", "right", 1144]);
    assert.equal(textOf(layout(), "footer")!.text, "Quorvane");
    const diamond = layout().paints.find((p) => p.part === "diamond")!;
    assert.deepEqual(diamond.kind === "polygon" && diamond.points, [[66, 1018], [76, 1029], [66, 1043], [56, 1029]]);
  });

  it("stripes the header every 300 px across the whole width", () => {
    const l = layout({ shape: "wide" });
    const stripes = l.paints.filter((p) => p.part === "stripe").map((p) => (p.kind === "rect" ? [p.x, p.w, p.h, p.fill] : null));
    assert.deepEqual(stripes.slice(0, 2), [[0, 150, 196, "#1d5a3c"], [150, 150, 196, "#22653f"]]);
    assert.equal(stripes.length, 8);
    assert.deepEqual([l.width, l.height], [1200, 675]);
  });

  it("names the saved file after the player, else Player", () => {
    assert.equal(shareFileName(DETAIL), "Tomás Reyes - Quorvane");
    assert.equal(shareFileName({ name: "" }), "Player - Quorvane");
    assert.equal(shareFileName(null), "Player - Quorvane");
  });
});
