// The role weights editor's model: the host's player and staff roles read as
// one shape, a role's rows with their shares and what shipped, the attributes
// it may add, and the rule that sends no list when the user's equals the
// shipped one.
import type { RoleKind, WeightPairs } from "../client/types";
import { playerAttributeGroups, STAFF_ATTRIBUTE_GROUPS, type AttributeGroup } from "./attributes";

export const WEIGHT_STEPS = 5;
export const NEW_WEIGHT = 1;
const KEY_WEIGHT = 3;
const PREFERABLE_WEIGHT = 2;

export interface EditorRole {
  id: string;
  name: string;
  section: string;
  weights: WeightPairs;
  shipped: WeightPairs;
  custom: boolean;
}

const PHASES: Readonly<Record<string, string>> = { inPossession: "In possession", outOfPossession: "Out of possession" };
export const STAFF_SECTION = "Staff roles";

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

function pairs(v: unknown): WeightPairs {
  if (!Array.isArray(v)) return [];
  return v.flatMap((p) =>
    Array.isArray(p) && typeof p[0] === "string" && typeof p[1] === "number" && Number.isFinite(p[1])
      ? [[p[0], p[1]] as [string, number]]
      : [],
  );
}

const records = (reply: unknown): Record<string, unknown>[] =>
  Array.isArray(reply) ? reply.filter((r): r is Record<string, unknown> => !!r && typeof r === "object") : [];

/** role_catalogue's roles: shipped is the key attributes at ×3, then the preferable ones at ×2. */
export function playerRoles(reply: unknown): EditorRole[] {
  return records(reply)
    .filter((r) => text(r.id))
    .map((r) => {
      const phase = PHASES[text(r.phase)] ?? text(r.phase);
      const shipped: WeightPairs = [
        ...texts(r.key).map((k) => [k, KEY_WEIGHT] as [string, number]),
        ...texts(r.preferable).map((k) => [k, PREFERABLE_WEIGHT] as [string, number]),
      ];
      return {
        id: text(r.id),
        name: text(r.role) || text(r.id),
        section: `${phase}: ${text(r.group)}`,
        weights: pairs(r.weights),
        shipped,
        custom: r.custom === true,
      };
    });
}

/** staff_roles' roles: shipped is the host's default weights. */
export function staffRoles(reply: unknown): EditorRole[] {
  return records(reply)
    .filter((r) => text(r.key))
    .map((r) => ({
      id: text(r.key),
      name: text(r.label) || text(r.key),
      section: STAFF_SECTION,
      weights: pairs(r.weights),
      shipped: pairs(r.defaultWeights),
      custom: r.custom === true,
    }));
}

export const customCount = (...lists: readonly EditorRole[][]): number =>
  lists.reduce((n, list) => n + list.filter((r) => r.custom).length, 0);

/** Same number of pairs, each found in the shipped list with the same weight; order ignored. */
export function sameAsShipped(list: WeightPairs, shipped: WeightPairs): boolean {
  if (list.length !== shipped.length) return false;
  return list.every(([k, w]) => shipped.some(([sk, sw]) => sk === k && sw === w));
}

/** The list set_role_weights gets: null gives the role back its shipped weights. */
export function weightsToSend(list: WeightPairs | null, shipped: WeightPairs): WeightPairs | null {
  return list === null || sameAsShipped(list, shipped) ? null : list;
}

export interface WeightRow {
  key: string;
  weight: number;
  /** Whole per cent of the role's score. */
  share: number;
  /** For a custom role: the shipped weight where it differs, "added" where nothing shipped. */
  was: number | "added" | null;
}

/** A role's rows: the shipped attributes in shipped order, then the others by key. */
export function weightRows(role: EditorRole): WeightRow[] {
  const total = role.weights.reduce((n, [, w]) => n + w, 0);
  const shippedOf = new Map(role.shipped);
  const order = new Map(role.shipped.map(([k], i) => [k, i]));
  const sorted = [...role.weights].sort(([a], [b]) => {
    const ia = order.get(a);
    const ib = order.get(b);
    if (ia !== undefined && ib !== undefined) return ia - ib;
    if (ia !== undefined) return -1;
    if (ib !== undefined) return 1;
    return a < b ? -1 : a > b ? 1 : 0;
  });
  return sorted.map(([key, weight]) => {
    const shipped = shippedOf.get(key);
    const was = !role.custom ? null : shipped === undefined ? "added" : shipped !== weight ? shipped : null;
    return { key, weight, share: total > 0 ? Math.round((weight / total) * 100) : 0, was };
  });
}

export const withWeight = (list: WeightPairs, key: string, weight: number): WeightPairs =>
  list.map(([k, w]) => [k, k === key ? weight : w]);

export const without = (list: WeightPairs, key: string): WeightPairs => list.filter(([k]) => k !== key);

export const withAdded = (list: WeightPairs, key: string): WeightPairs =>
  list.some(([k]) => k === key) ? list : [...list, [key, NEW_WEIGHT]];

/** The groups of attributes the role may still add; empty groups left out. */
export function addableGroups(role: EditorRole, kind: RoleKind, hideHidden: boolean): AttributeGroup[] {
  const groups = kind === "player" ? playerAttributeGroups({ hideHidden }) : STAFF_ATTRIBUTE_GROUPS;
  const used = new Set(role.weights.map(([k]) => k));
  return groups.map((g) => ({ name: g.name, keys: g.keys.filter((k) => !used.has(k)) })).filter((g) => g.keys.length > 0);
}

export interface RoleSection {
  section: string;
  roles: EditorRole[];
}

/** The roles whose name holds the search text (any case), by section in order of first appearance. */
export function roleSections(roles: readonly EditorRole[], search: string): RoleSection[] {
  const needle = search.trim().toLowerCase();
  const out: RoleSection[] = [];
  for (const r of roles) {
    if (needle && !r.name.toLowerCase().includes(needle)) continue;
    let s = out.find((x) => x.section === r.section);
    if (!s) out.push((s = { section: r.section, roles: [] }));
    s.roles.push(r);
  }
  return out;
}
