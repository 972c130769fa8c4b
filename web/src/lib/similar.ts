// "Players like": the query sent for the chosen role, level and style, and the
// rows' level meter, match and client sorts.

export type SimilarLevel = "any" | "within10" | "within20" | "atLeast";
export type SimilarSort = "match" | "age" | "value" | "level" | "style";

export interface SimilarChoice {
  role: string | null;
  minStyle: number;
  level: SimilarLevel;
  maxAge: number | null;
  excludeSameClub: boolean;
  atPotential: boolean;
}

export const FIRST_CHOICE: SimilarChoice = { role: null, minStyle: 75, level: "within10", maxAge: null, excludeSameClub: true, atPotential: false };

/** The query for the host: one level key at most; at potential only while ability is shown. */
export function similarQuery(uid: string, c: SimilarChoice, hideAbility: boolean): Record<string, unknown> & { uid: string } {
  return {
    uid,
    ...(c.role ? { role: c.role } : {}),
    minStyle: c.minStyle,
    ...(c.maxAge !== null ? { maxAge: c.maxAge } : {}),
    excludeSameClub: c.excludeSameClub,
    atPotential: hideAbility ? false : c.atPotential,
    ...(c.level === "within10" ? { caWithin: 10 } : c.level === "within20" ? { caWithin: 20 } : c.level === "atLeast" ? { caAtLeast: true } : {}),
  };
}

/** The level buttons' labels, with the reference CA's range once it is known. */
export function levelLabels(referenceCa: number | null, hideAbility: boolean): Record<SimilarLevel, string> {
  if (hideAbility) return { any: "Any", within10: "Much the same", within20: "Close", atLeast: "As good or better" };
  const known = referenceCa !== null;
  return {
    any: "Any",
    within10: known ? `Within 10 · ${referenceCa - 10}–${referenceCa + 10}` : "Within 10",
    within20: "Within 20",
    atLeast: known ? `${referenceCa} or higher` : "Same or higher",
  };
}

/** The level meter: filled to the level (up to 130) with the mark at 100, in per cent. */
export function levelMeter(level: number): { fill: number; mark: number; shown: number; better: number | null } {
  const shown = Math.round(level);
  return { fill: Math.min(level, 130) / 1.3, mark: 100 / 1.3, shown, better: level > 100 ? Math.round(level - 100) : null };
}

/** Style and level averaged, the level counted up to 100. */
export function matchOf(style: number, level: number): number {
  return Math.round((style + Math.min(level, 100)) / 2);
}

export interface SimilarPlayerRow {
  uid: string;
  name: string;
  positions: string;
  clubName: string | null;
  age: number | null;
  ca: number | null;
  pa: number | null;
  fee: number | null;
  level: number;
  style: number;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function readSimilarPlayers(raw: unknown): SimilarPlayerRow[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((r): r is Record<string, unknown> => !!r && typeof r === "object" && (typeof r.uid === "string" || typeof r.uid === "number"))
    .map((r) => ({
      uid: String(r.uid),
      name: typeof r.name === "string" && r.name ? r.name : "Unnamed",
      positions: typeof r.positions === "string" ? r.positions : "",
      clubName: typeof r.clubName === "string" && r.clubName ? r.clubName : null,
      age: num(r.age) ? r.age : null,
      ca: num(r.ca) ? r.ca : null,
      pa: num(r.pa) ? r.pa : null,
      fee: num(r.fee) ? r.fee : null,
      level: num(r.level) ? r.level : 0,
      style: num(r.style) ? r.style : 0,
    }));
}

/** The client sorts: level and style highest first, age youngest and value cheapest first (unknown last); match keeps the host's order. */
export function sortSimilar(rows: readonly SimilarPlayerRow[], sort: SimilarSort): SimilarPlayerRow[] {
  const out = [...rows];
  const last = (v: number | null) => (v === null ? Number.POSITIVE_INFINITY : v);
  if (sort === "level") out.sort((a, b) => b.level - a.level);
  else if (sort === "style") out.sort((a, b) => b.style - a.style);
  else if (sort === "age") out.sort((a, b) => last(a.age) - last(b.age));
  else if (sort === "value") out.sort((a, b) => last(a.fee) - last(b.fee));
  return out;
}

export function noRowsText(minStyle: number, level: SimilarLevel, hideAbility: boolean): string {
  const range = hideAbility ? "ability" : "CA";
  return (
    `No one reaches a style of ${minStyle}` +
    (level === "any" ? "" : ` in this ${range} range`) +
    ". Lower the minimum style" +
    (level === "any" ? "" : `, widen the ${range} range`) +
    " or pick another role."
  );
}
