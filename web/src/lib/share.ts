// The player's picture to post or send: its geometry for the square and the
// wide shape worked out as a list of paints (filled shapes and texts), which
// the dialog draws on a canvas at the shape's full size. Text widths come
// from the caller's measure, so the fitting rules run without a canvas.
import type { PlayerRoles, RoleWeights } from "../client/types";
import { HIDDEN_KEYS } from "./attributes";
import { gameDate } from "./dates";
import { money, wage } from "./money";
import { cardPa, isFreeAgent, numAt, objectAt, textAt, type Detail } from "./playerCard";
import { halfStars, paText, roleHalfStars, starSymbols } from "./stars";
import { keyWords } from "./words";

export type ShareShape = "square" | "wide";

export const SHARE_SIZES: Readonly<Record<ShareShape, { width: number; height: number }>> = Object.freeze({
  square: { width: 1080, height: 1080 },
  wide: { width: 1200, height: 675 },
});

export interface ShareOptions {
  ability: boolean;
  attributes: boolean;
  stats: boolean;
  contract: boolean;
}

export const DEFAULT_SHARE_OPTIONS: Readonly<ShareOptions> = Object.freeze({
  ability: true,
  attributes: true,
  stats: true,
  contract: false,
});

export const SHARE_COLOURS = Object.freeze({
  background: "#13301f",
  stripeA: "#1d5a3c",
  stripeB: "#22653f",
  headerLine: "rgba(255,255,255,0.82)",
  footerLine: "rgba(255,255,255,0.12)",
  text: "#f3f1e6",
  secondary: "#c9d4cc",
  gold: "#f2b632",
  onGold: "#2b1d00",
  caTile: "#2f8a55",
  tileHigh: "#2f8a55",
  tileMid: "#3d7a4f",
  tileLow: "#4d6b54",
});

// "Arial Narrow" is drawn with the metric-compatible Liberation face where it is missing.
export const DISPLAY_FONT = "'Avenir Next Condensed', 'Avenir Next', 'Arial Narrow', 'Liberation Sans Narrow', system-ui, sans-serif";
export const TEXT_FONT = "-apple-system, 'SF Pro Text', system-ui, sans-serif";

export const font = (weight: number, size: number, family: string) => `${weight} ${size}px ${family}`;

/** The width of `text` drawn in the CSS font `font`. */
export type Measure = (text: string, font: string) => number;

export type Paint =
  | { kind: "rect"; x: number; y: number; w: number; h: number; fill: string; radius?: number; part?: string }
  | { kind: "polygon"; points: [number, number][]; fill: string; part?: string }
  | {
      kind: "text";
      text: string;
      x: number;
      y: number;
      font: string;
      fill: string;
      align: "left" | "center" | "right";
      maxWidth?: number;
      /** What the text is, for whoever reads the layout: name, facts, caption, … */
      part: string;
    };

export type TextPaint = Extract<Paint, { kind: "text" }>;

export interface ShareLayout {
  width: number;
  height: number;
  paints: Paint[];
}

/** The best in-possession role with its weights from the catalogue, when known. */
export interface ShareRole {
  name: string;
  score: number | null;
  weights: [string, number][] | null;
}

export interface ShareInput {
  detail: Detail;
  role: ShareRole | null;
  /** The product's web address for the footer, or null for none. */
  siteHost: string | null;
  hideAbility: boolean;
  hideHidden: boolean;
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The first in-possession role of a player_roles reply, with that role's weights from the catalogue. */
export function shareRole(roles: PlayerRoles | null | undefined, catalogue: readonly RoleWeights[] | null | undefined): ShareRole | null {
  const list = roles && Array.isArray(roles.roles) ? roles.roles : [];
  const best = list.find((r) => !!r && typeof r === "object" && r.phase === "inPossession");
  if (!best) return null;
  const entry = Array.isArray(catalogue) ? catalogue.find((r) => !!r && r.id === best.id) : undefined;
  const pairs = entry && Array.isArray(entry.weights) ? entry.weights : null;
  const weights = pairs
    ? (pairs as unknown[]).filter((p): p is [string, number] => Array.isArray(p) && typeof p[0] === "string" && isNumber(p[1]))
    : null;
  return {
    name: typeof best.role === "string" && best.role ? best.role : keyWords(String(best.id ?? "")),
    score: isNumber(best.score) ? best.score : null,
    weights,
  };
}

const HIDDEN: ReadonlySet<string> = new Set(HIDDEN_KEYS);

/**
 * Up to six attributes, highest first: those the role weights 2 or more when
 * its weights are known (the hidden five left out while they are hidden),
 * else every attribute but the hidden five.
 */
export function bestAttributes(detail: Detail, role: ShareRole | null, hideHidden: boolean): { key: string; value: number }[] {
  const values = objectAt(detail, "attributes") ?? {};
  const weighted = role?.weights ? new Set(role.weights.filter(([, w]) => w >= 2).map(([k]) => k)) : null;
  const keep = (key: string) => (weighted ? weighted.has(key) && !(hideHidden && HIDDEN.has(key)) : !HIDDEN.has(key));
  return Object.entries(values)
    .filter((e): e is [string, number] => isNumber(e[1]) && keep(e[0]))
    .map(([key, value]) => ({ key, value }))
    .sort((a, b) => b.value - a.value)
    .slice(0, 6);
}

const JOIN = "  ·  ";

/** Age, positions, nation, club (or "Free agent") and, for a player at a club, his value. */
export function shareFacts(detail: Detail): string {
  const facts: string[] = [];
  const age = numAt(detail, "age");
  if (age !== null) facts.push(`${age} years old`);
  const positions = textAt(detail, "natural_positions");
  if (positions) facts.push(positions);
  const nation = textAt(detail, "nation");
  if (nation) facts.push(nation);
  if (isFreeAgent(detail)) {
    facts.push("Free agent");
  } else {
    const club = textAt(detail, "club_name");
    if (club) facts.push(club);
    // The stored value (the fee get_player gives for a usable one), else the estimate.
    const value = numAt(detail, "fee") ?? numAt(detail, "value_estimate");
    if (value) facts.push(money(value));
  }
  return facts.join(JOIN);
}

function tileColour(value: number): string {
  if (value >= 16) return SHARE_COLOURS.tileHigh;
  if (value >= 13) return SHARE_COLOURS.tileMid;
  return SHARE_COLOURS.tileLow;
}

/** The picture's paints in drawing order. */
export function shareLayout(input: ShareInput, options: ShareOptions, shape: ShareShape, measure: Measure): ShareLayout {
  const { width: W, height: H } = SHARE_SIZES[shape];
  const wide = shape === "wide";
  const d = input.detail;
  const C = SHARE_COLOURS;
  const paints: Paint[] = [];
  const text = (part: string, t: string, x: number, y: number, f: string, fill: string, align: TextPaint["align"] = "left", maxWidth?: number) =>
    paints.push({ kind: "text", part, text: t, x, y, font: f, fill, align, ...(maxWidth !== undefined ? { maxWidth } : {}) });

  // Background and the striped header band.
  paints.push({ kind: "rect", x: 0, y: 0, w: W, h: H, fill: C.background, part: "background" });
  const h = wide ? 196 : 250;
  for (let x = 0; x < W; x += 300) {
    paints.push({ kind: "rect", x, y: 0, w: 150, h, fill: C.stripeA, part: "stripe" });
    paints.push({ kind: "rect", x: x + 150, y: 0, w: 150, h, fill: C.stripeB, part: "stripe" });
  }
  paints.push({ kind: "rect", x: 0, y: h - 3, w: W, h: 3, fill: C.headerLine, part: "header-line" });

  // The name shrinks in 2-px steps to fit beside the ability tiles, but never below 32 px.
  const t = options.ability ? 238 : 0;
  const name = textAt(d, "name") ?? "Unnamed player";
  let size = wide ? 72 : 80;
  while (size - 2 >= 32 && measure(name, font(700, size, DISPLAY_FONT)) > W - 112 - t - 24) size -= 2;
  const nameY = wide ? 104 : 124;
  text("name", name, 56, nameY, font(700, size, DISPLAY_FONT), C.text);
  const facts = shareFacts(d);
  if (facts) text("facts", facts, 56, nameY + (wide ? 46 : 54), font(500, wide ? 24 : 27, TEXT_FONT), C.secondary, "left", W - 112 - t);

  if (options.ability) {
    const top = wide ? 44 : 56;
    const ca = numAt(d, "ca");
    const pa = cardPa(d);
    const tiles = [
      {
        x: W - 56 - 224 - 14,
        fill: C.caTile,
        ink: C.text,
        label: input.hideAbility ? "Ability" : "CA",
        value: input.hideAbility ? starSymbols(halfStars(ca)) : ca !== null ? String(ca) : "–",
      },
      {
        x: W - 56 - 112,
        fill: C.gold,
        ink: C.onGold,
        label: input.hideAbility ? "Potential" : "PA",
        value: input.hideAbility ? starSymbols(halfStars(numAt(d, "reachable_pa") ?? pa)) : paText(pa),
      },
    ];
    for (const [i, tile] of tiles.entries()) {
      const part = i === 0 ? "ca" : "pa";
      paints.push({ kind: "rect", x: tile.x, y: top, w: 112, h: 108, radius: 14, fill: tile.fill, part: `${part}-tile` });
      const middle = tile.x + 56;
      text(`${part}-label`, tile.label, middle, top + 32, font(600, 20, TEXT_FONT), tile.ink, "center");
      if (input.hideAbility) text(`${part}-value`, tile.value, middle, top + 76, font(700, 21, TEXT_FONT), tile.ink, "center", 100);
      else text(`${part}-value`, tile.value, middle, top + 88, font(700, 52, DISPLAY_FONT), tile.ink, "center", 100);
    }
  }

  const k = wide ? 1.18 : 1.4;
  const y0 = h + (wide ? 62 : 70);
  const c = wide ? (W - 112 - 48) / 2 : W - 112;
  let cursor = y0;

  const best = options.attributes ? bestAttributes(d, input.role, input.hideHidden) : [];
  const attributesDrawn = best.length > 0;
  if (attributesDrawn) {
    const role = input.role;
    let caption = "Best attributes";
    if (role) {
      const score = role.score === null ? null : input.hideAbility ? starSymbols(roleHalfStars(role.score)) : String(Math.round(role.score));
      caption = `Best role: ${role.name}${score === null ? "" : `${JOIN}${score}`}`;
    }
    text("caption", caption, 56, y0, font(500, 22 * k, TEXT_FONT), C.secondary);
    const g = 12 * k;
    const tw = (c - g) / 2;
    const th = 56 * k;
    for (const [i, a] of best.entries()) {
      const x = 56 + (i % 2) * (tw + g);
      const y = y0 + 22 * k + Math.floor(i / 2) * (th + g);
      const middle = y + th / 2;
      paints.push({ kind: "rect", x, y, w: tw, h: th, radius: 10, fill: tileColour(a.value), part: "attribute-tile" });
      text("attribute-name", keyWords(a.key), x + 14 * k, middle + 7 * k, font(500, 20 * k, TEXT_FONT), C.text, "left", tw - 62 * k);
      text("attribute-value", String(a.value), x + tw - 16 * k, middle + 10 * k, font(700, 30 * k, DISPLAY_FONT), C.text, "right");
    }
    if (!wide) cursor += 22 * k + Math.ceil(Math.min(6, best.length) / 2) * (th + g) + 56;
  }

  const columnX = wide && attributesDrawn ? 56 + c + 48 : 56;
  const apps = numAt(d, "season_apps");
  if (options.stats && apps !== null) {
    const top = cursor;
    text("stats-caption", "This season", columnX, top, font(500, 22 * k, TEXT_FONT), C.secondary);
    const figures: [string, string][] = [
      [String(apps), "apps"],
      [String(numAt(d, "season_goals") ?? 0), "goals"],
      [String(numAt(d, "season_assists") ?? 0), "assists"],
    ];
    const rating = numAt(d, "season_rating");
    if (rating !== null) figures.push([rating.toFixed(2), "rating"]);
    let x = columnX;
    for (const [figure, label] of figures) {
      const figureFont = font(700, 52 * k, DISPLAY_FONT);
      const labelFont = font(500, 19 * k, TEXT_FONT);
      text("stat-figure", figure, x, top + 70 * k, figureFont, C.text);
      text("stat-label", label, x, top + 98 * k, labelFont, C.secondary);
      x += Math.max(measure(figure, figureFont), measure(label, labelFont)) + 40 * k;
    }
    cursor += 140 * k;
  }

  if (options.contract) {
    const weekly = numAt(d, "wage");
    const end = textAt(d, "contract_end");
    const terms = [...(weekly !== null ? [wage(weekly)] : []), ...(end ? [`contract to ${gameDate(end)}`] : [])];
    if (terms.length) text("contract", terms.join(JOIN), columnX, cursor + 6, font(500, 21 * k, TEXT_FONT), C.secondary, "left", W - 56 - columnX);
  }

  // The footer: a faint rule, the gold diamond, the product and the game.
  const f = H - 40;
  paints.push({ kind: "rect", x: 0, y: f - 40, w: W, h: 1, fill: C.footerLine, part: "footer-line" });
  paints.push({ kind: "polygon", points: [[66, f - 22], [76, f - 11], [66, f + 3], [56, f - 11]], fill: C.gold, part: "diamond" });
  const footerFont = font(500, 20, TEXT_FONT);
  text("footer", input.siteHost ? `Quorvane${JOIN}${input.siteHost}` : "Quorvane", 88, f - 4, footerFont, C.secondary);
  text("footer-game", "Football Manager 27 save", W - 56, f - 4, footerFont, C.secondary, "right");

  return { width: W, height: H, paints };
}

/** The file name save_image suggests, without its extension. */
export function shareFileName(detail: Detail | null): string {
  return `${(detail && textAt(detail, "name")) || "Player"} - Quorvane`;
}
