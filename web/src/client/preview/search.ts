// The preview's player search, done in the page over the generated rows: the
// filters, the interest levels against a fixed reference ability, the sort
// with missing values last, the page cut and the rows in the host's shape.
import type { PlayerFilters, PlayerQuery, PlayerRow, Sort } from "../types";
import { SmallRandom } from "./random";
import { STATS, statDisplay, statValueAt } from "./replies/tables";
import { playerRole, shippedWeights, weightedScore } from "./roles";
import { hasNote, isFavourite, isShortlisted, PreviewError, roleWeightKey, type PreviewUserData } from "./userData";
import { POSITION_CODES, PREVIEW_GAME_DATE, type PreviewPlayer, type PreviewWorld } from "./world";

/** The ability a club's interest is measured against. */
export const REFERENCE_CA = 120;
/** How much easier a loan of a player up to 23 comes. */
export const YOUNG_LOAN_BONUS = 12;
export const YOUNG_LOAN_MAX_AGE = 23;
export const MAX_PAGE = 500;
/** The most players a search may put on a list. */
export const MAX_SAVED_RESULTS = 5000;

export type Interest = "likely" | "uncertain" | "unlikely" | "own" | "notApplicable";

/** CA minus the reference: at most 5 likely, above 25 unlikely, else uncertain. */
export function levelFor(gap: number): "likely" | "uncertain" | "unlikely" {
  if (gap <= 5) return "likely";
  if (gap > 25) return "unlikely";
  return "uncertain";
}

/** The player's interest in joining the target club, on a transfer and on loan. */
export function interestLevels(p: PreviewPlayer, targetUid: string): { transfer: Interest; loan: Interest } {
  if (p.clubUid === targetUid) return { transfer: "own", loan: "own" };
  const gap = p.ca - REFERENCE_CA;
  const transfer = levelFor(gap);
  if (p.clubUid === null) return { transfer, loan: "notApplicable" };
  return { transfer, loan: levelFor(gap - (p.age <= YOUNG_LOAN_MAX_AGE ? YOUNG_LOAN_BONUS : 0)) };
}

function meets(level: Interest, wanted: string): boolean {
  return level === "likely" || (wanted === "possible" && level === "uncertain");
}

/** A text folded for matching: lower case without accents. */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

/** The position codes of a filter, as the host reads them: "st" is "stc", "dmc" is "dm". */
function positionCodes(entries: readonly unknown[]): string[] {
  return entries.map((entry) => {
    const code = typeof entry === "string" ? entry.trim().toLowerCase() : "";
    const read = code === "st" ? "stc" : code === "dmc" ? "dm" : code;
    if (!(POSITION_CODES as readonly string[]).includes(read)) throw new PreviewError("INVALID_QUERY", `Unknown position ${String(entry)}`);
    return read;
  });
}

/** The weights a role scores with: the user's where set, else the shipped ones. */
export function playerRoleWeights(user: PreviewUserData, roleId: string): [string, number][] | null {
  const role = playerRole(roleId);
  if (!role) return null;
  return user.roleWeights.get(roleWeightKey("player", roleId)) ?? shippedWeights(role);
}

/** The player's score for a role, 0 to 100, rounded. */
export function playerRoleScore(user: PreviewUserData, p: PreviewPlayer, roleId: string): number | null {
  const weights = playerRoleWeights(user, roleId);
  return weights ? Math.round(weightedScore(p.attributes, weights)) : null;
}

/** A CA change over the window: fixed by the index, falling for players past 29. */
export function caChange(p: PreviewPlayer): number {
  return p.age >= 30 ? -(p.index % 5) : (p.index * 7) % 13 - 3;
}

/** The potential a player can still reach: his CA once he is past 29. */
function reachablePa(p: PreviewPlayer): number {
  if (p.age >= 30) return p.ca;
  return Math.max(p.ca, p.pa - Math.max(0, p.age - 24) * 3);
}

function addMonths(iso: string, months: number): string {
  const [y, m, d] = iso.split("-").map(Number) as [number, number, number];
  const total = y * 12 + (m - 1) + months;
  return `${Math.floor(total / 12)}-${String((total % 12) + 1).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}

/** The end of the pre-contract window: 183 days after the game date. */
const PRE_CONTRACT_UNTIL = new Date(Date.parse(`${PREVIEW_GAME_DATE}T00:00:00Z`) + 183 * 86_400_000).toISOString().slice(0, 10);

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** One test per filter in force; compiled once per search so a bad filter fails before any row. */
function compile(world: PreviewWorld, f: PlayerFilters): ((p: PreviewPlayer) => boolean)[] {
  const tests: ((p: PreviewPlayer) => boolean)[] = [];
  const user = world.user;
  const target = typeof f.targetClubUid === "string" && f.targetClubUid ? f.targetClubUid : null;

  if (f.gender && f.gender !== "All") tests.push((p) => p.gender === f.gender);
  const text = typeof f.text === "string" ? fold(f.text.trim()) : "";
  if (text) tests.push((p) => fold(p.name).includes(text) || (p.clubName !== null && fold(p.clubName).includes(text)));
  const outlookMin = num(f.outlookMin);
  if (outlookMin !== null) tests.push((p) => p.ca24 !== null && p.ca24 >= outlookMin);
  for (const [lo, hi, get] of [
    [f.ageMin, f.ageMax, (p: PreviewPlayer) => p.age],
    [f.caMin, f.caMax, (p: PreviewPlayer) => p.ca],
    [f.paMin, f.paMax, (p: PreviewPlayer) => p.pa],
  ] as const) {
    const min = num(lo);
    const max = num(hi);
    if (min !== null) tests.push((p) => get(p) >= min);
    if (max !== null) tests.push((p) => get(p) <= max);
  }
  if (f.feeKnownOnly) tests.push((p) => p.fee !== null);
  const feeMin = num(f.feeMin);
  const feeMax = num(f.feeMax);
  if (feeMin !== null && feeMin > 0) tests.push((p) => p.fee !== null && p.fee >= feeMin);
  if (feeMax !== null) tests.push((p) => p.fee === null ? !(feeMin !== null && feeMin > 0) : p.fee <= feeMax);
  if (f.freeAgentsOnly) tests.push((p) => p.clubUid === null);
  if (f.regens === "only") tests.push((p) => p.regen);
  if (f.regens === "exclude") tests.push((p) => !p.regen);
  if (f.wonderkids) {
    const { maxAge, minPa } = f.wonderkids;
    tests.push((p) => p.age <= maxAge && p.pa >= minPa);
  }
  for (const rule of f.attributes ?? []) {
    const min = num(rule?.min);
    const max = num(rule?.max);
    const value = (p: PreviewPlayer) => p.attributes[rule.key] ?? p.personality[rule.key];
    if (min !== null) tests.push((p) => (value(p) ?? 0) >= min);
    if (max !== null) tests.push((p) => (value(p) ?? 0) <= max);
  }
  if (f.caChange) {
    const months = num(f.caChange.months);
    if (months === null || months < 1 || months > 60) {
      throw new PreviewError("INVALID_QUERY", "The CA change window must be 1 to 60 months");
    }
    const min = num(f.caChange.min);
    if (min !== null) tests.push((p) => caChange(p) >= min);
  }
  if (f.role) {
    const role = playerRole(f.role.id);
    if (!role) throw new PreviewError("INVALID_QUERY", `Unknown role ${String(f.role.id)}`);
    tests.push((p) => role.positions.some((code) => (p.positionRatings[code as keyof PreviewPlayer["positionRatings"]] ?? 0) >= 15));
    const minScore = num(f.role.minScore);
    if (minScore !== null) tests.push((p) => (playerRoleScore(user, p, role.id) ?? 0) >= minScore);
  }
  if (f.availability === "fit") tests.push((p) => p.injuryUntil === null);
  if (f.availability === "injured") tests.push((p) => p.injuryUntil !== null);
  if (f.availability === "suspended") tests.push((p) => p.banCount > 0);
  if (f.hasRelease) tests.push((p) => p.releaseFee !== null);
  if (f.foot === "left") tests.push((p) => p.leftFoot >= p.rightFoot);
  if (f.foot === "right") tests.push((p) => p.rightFoot >= p.leftFoot);
  if (f.foot === "both") tests.push((p) => Math.min(p.leftFoot, p.rightFoot) >= 15);
  if (f.transferListed && f.loanListed) tests.push((p) => p.transferListed || p.loanListed);
  else if (f.transferListed) tests.push((p) => p.transferListed);
  else if (f.loanListed) tests.push((p) => p.loanListed);
  if (f.nations && f.nations.length > 0) {
    const nations = new Set(f.nations);
    tests.push((p) => nations.has(p.nation));
  }
  const expiring = num(f.expiringWithinMonths);
  if (expiring !== null) {
    const until = addMonths(PREVIEW_GAME_DATE, expiring);
    tests.push((p) => p.contractEnd !== null && p.contractEnd >= PREVIEW_GAME_DATE && p.contractEnd <= until);
  }
  if (f.positions && f.positions.length > 0) {
    const rating = num(f.positionMinRating) ?? 15;
    if (rating < 1 || rating > 20) throw new PreviewError("INVALID_QUERY", "Position rating threshold must be 1 to 20");
    const codes = positionCodes(f.positions) as (keyof PreviewPlayer["positionRatings"])[];
    tests.push((p) => codes.some((code) => p.positionRatings[code] >= rating));
  }
  if (target && f.excludeTargetPlayers) {
    const keepLoanedOut = f.includeTargetLoanedOut === true;
    tests.push((p) => {
      const linked = p.clubUid === target || p.loanParentUid === target;
      if (!linked) return true;
      return keepLoanedOut && p.loanParentUid === target && p.onLoan && p.clubUid !== target;
    });
  }
  if (f.interest) {
    if (!target) throw new PreviewError("INVALID_QUERY", "Choose a club before filtering by interest");
    const { mode, level } = f.interest;
    tests.push((p) => {
      const levels = interestLevels(p, target);
      const transfer = meets(levels.transfer, level);
      const loan = meets(levels.loan, level);
      return mode === "transfer" ? transfer : mode === "loan" ? loan : transfer || loan;
    });
  }
  if (f.fmInterestOnly) {
    if (!target) throw new PreviewError("INVALID_QUERY", "Choose a club before filtering by FM interest");
    tests.push((p) => p.fmInterest.some(([uid]) => uid === target));
  }
  if (typeof f.shortlistId === "string" && f.shortlistId) {
    const list = user.lists.find((l) => l.id === f.shortlistId);
    if (!list) throw new PreviewError("NOT_FOUND", "That list is not available for this career");
    tests.push((p) => list.players.has(p.uid));
  }
  if (f.inFmShortlist) tests.push((p) => p.inFmShortlist);
  if (f.approach) {
    const a = f.approach;
    tests.push((p) => {
      if (p.clubUid === null || p.futureStatus === "joins") return false;
      return (
        (a.youth && p.contractType === "youth") ||
        (a.amateur && p.contractType === "amateur") ||
        (a.nonContract && p.contractType === "non_contract") ||
        (a.preContract && p.contractEnd !== null && p.contractEnd <= PRE_CONTRACT_UNTIL)
      );
    });
  }
  if (f.squad) {
    const { clubUid, own, loanedIn, loanedOut, team } = f.squad;
    tests.push(
      (p) =>
        (own === true && p.clubUid === clubUid && !p.onLoan) ||
        (loanedIn === true && p.clubUid === clubUid && p.onLoan) ||
        (loanedOut === true && p.loanParentUid === clubUid && p.onLoan),
    );
    if (typeof team === "string" && team) tests.push((p) => p.team === team);
  }
  return tests;
}

/** Every generated player that passes the filters, in row order. */
export function matchingPlayers(world: PreviewWorld, filters: PlayerFilters): PreviewPlayer[] {
  const tests = compile(world, filters ?? {});
  return world.players.filter((p) => tests.every((t) => t(p)));
}

const INTEREST_ORDER: Record<string, number> = { own: 4, likely: 3, uncertain: 2, unlikely: 1, notApplicable: 0 };

type SortValue = number | string | null;

function sortValue(world: PreviewWorld, p: PreviewPlayer, sort: Sort, filters: PlayerFilters): SortValue {
  const target = filters.targetClubUid || null;
  switch (sort.field) {
    case "name": return p.name;
    case "age": return p.age;
    case "ca": return p.ca;
    case "pa": return p.pa;
    case "club": return p.clubName;
    case "nation": return p.nation;
    case "fee": return p.fee;
    case "wage": return p.wage;
    case "contractEnd": return p.contractEnd;
    case "releaseFee": return p.releaseFee;
    case "value": return p.valueEstimate;
    case "position": return p.positions;
    case "team": return p.team;
    case "outlook": return p.ca24;
    case "caChange": return caChange(p);
    case "foot": return Math.min(p.leftFoot, p.rightFoot);
    case "attribute": return sort.attribute ? p.attributes[sort.attribute] ?? p.personality[sort.attribute] ?? null : null;
    case "roleScore": return filters.role ? playerRoleScore(world.user, p, filters.role.id) : null;
    case "transferInterest": return target ? INTEREST_ORDER[interestLevels(p, target).transfer]! : null;
    case "loanInterest": return target ? INTEREST_ORDER[interestLevels(p, target).loan]! : null;
    default: return null;
  }
}

const collator = new Intl.Collator("en", { sensitivity: "base" });

/** Sorted by the query's field and direction, missing values last either way; ties by uid. */
export function sortPlayers(world: PreviewWorld, players: readonly PreviewPlayer[], sort: Sort, filters: PlayerFilters): PreviewPlayer[] {
  const keyed = players.map((p) => ({ p, v: sortValue(world, p, sort, filters) }));
  const sign = sort.direction === "asc" ? 1 : -1;
  keyed.sort((a, b) => {
    if (a.v === null || b.v === null) {
      if (a.v !== b.v) return a.v === null ? 1 : -1;
    } else if (a.v !== b.v) {
      const c = typeof a.v === "string" && typeof b.v === "string" ? collator.compare(a.v, b.v) : (a.v as number) - (b.v as number);
      if (c !== 0) return sign * c;
    }
    return a.p.index - b.p.index;
  });
  return keyed.map((k) => k.p);
}

/** The 34 statistic keys, in the host's table order. */
export const STAT_KEYS: readonly string[] = STATS.map((s) => s.key);

/**
 * A player's statistics cells: per key a per-90 figure and a percentile, from
 * the uid's own generator, two draws per statistic in table order (the card's
 * cells take the same draws, so both read alike).
 */
export function statCells(uid: string, keys: readonly string[]): Record<string, { display: string | null; percentile: number | null } | null> {
  const g = SmallRandom.forUid(uid);
  const drawn = new Map<string, { display: string; percentile: number }>();
  for (const stat of STATS) {
    g.next();
    const percentile = Math.round(g.next() * 100);
    drawn.set(stat.key, { display: statDisplay(stat, statValueAt(stat, percentile)), percentile });
  }
  return Object.fromEntries(keys.map((k) => [k, drawn.get(k) ?? null]));
}

/** One row in the host's key order. */
export function playerRow(world: PreviewWorld, p: PreviewPlayer, query: PlayerQuery): PlayerRow {
  const f = query.filters ?? {};
  const target = typeof f.targetClubUid === "string" && f.targetClubUid ? f.targetClubUid : null;
  const levels = target ? interestLevels(p, target) : null;
  const user = world.user;
  const attributeKeys = Array.isArray(query.attributes) ? query.attributes : [];
  const statKeys = Array.isArray(query.stats) ? query.stats : [];
  return {
    uid: p.uid,
    name: p.name,
    age: p.age,
    positions: p.positions,
    clubName: p.clubName,
    clubUid: p.clubUid,
    clubState: p.clubUid === null ? "no_registration" : "resolved",
    nation: p.nation,
    ca: p.ca,
    pa: p.pa,
    reachablePa: reachablePa(p),
    growthStopped: p.age >= 30,
    peakCa: p.ca,
    outlookCa24: p.ca24,
    fee: p.fee,
    valueEstimate: p.valueEstimate,
    wage: p.wage,
    releaseFee: p.releaseFee,
    contractEnd: p.contractEnd,
    contractType: f.approach ? p.contractType : null,
    caChange: f.caChange ? caChange(p) : null,
    roleScore: f.role ? playerRoleScore(user, p, f.role.id) : null,
    leftFoot: p.leftFoot,
    rightFoot: p.rightFoot,
    favourite: isFavourite(user, p.uid),
    shortlisted: isShortlisted(user, p.uid),
    hasNote: hasNote(user, p.uid),
    inFmShortlist: p.inFmShortlist,
    team: p.team,
    attributes: Object.fromEntries(
      attributeKeys.filter((k) => k in p.attributes || k in p.personality).map((k) => [k, p.attributes[k] ?? p.personality[k]!]),
    ),
    stats: statCells(p.uid, statKeys),
    fmInterested: target ? p.fmInterest.some(([uid]) => uid === target) : false,
    transferInterest: levels?.transfer ?? null,
    loanInterest: levels?.loan ?? null,
    injuredUntil: p.injuryUntil,
    banCount: p.banCount,
    retiringOn: p.retiringOn,
    retiringAnnounced: p.retiringAnnounced,
    futureStatus: p.futureStatus,
    futureOfferCount: p.futureOfferCount,
    futureOfferClubs: p.futureOfferClubs,
    futureDate: p.futureDate,
    onLoan: p.onLoan,
    loanParentUid: p.loanParentUid,
    loanParentName: p.loanParentName,
    transferListed: p.transferListed,
    loanListed: p.loanListed,
  };
}

/** One page of a search: the rows from the query's offset, and the number of matches. */
export function searchPlayers(world: PreviewWorld, query: PlayerQuery): { rows: PlayerRow[]; total: number; offset: number } {
  const limit = num(query?.limit);
  if (limit === null || limit < 1 || limit > MAX_PAGE || !Number.isInteger(limit)) {
    throw new PreviewError("INVALID_QUERY", "Page size must be 1 to 500");
  }
  const offset = Math.max(0, Math.trunc(num(query.offset) ?? 0));
  const filters = query.filters ?? {};
  const found = sortPlayers(world, matchingPlayers(world, filters), query.sort ?? { field: "ca", direction: "desc" }, filters);
  return { rows: found.slice(offset, offset + limit).map((p) => playerRow(world, p, query)), total: found.length, offset };
}
