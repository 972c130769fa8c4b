// The depth reply as the Depth view reads it, the chip order while CA and PA
// are hidden, and the Players search a gap's warning starts.
import type { PlayerFilters } from "../../client/types";
import { defaultFilters } from "../filters";
import type { PlayersHandOff } from "../search";
import { halfStars } from "../stars";
import { formations, list, num, text, texts, type FormationOption } from "./read";

export type Tier = "starter" | "prospect" | "squad";

export interface DepthChip {
  uid: string;
  name: string | null;
  age: number | null;
  ca: number | null;
  tier: Tier;
}

export interface DepthCell {
  players: DepthChip[];
  warning: string | null;
}

export interface DepthRow {
  group: string;
  slots: number;
  starterLevel: number | null;
  positions: string[];
  cells: DepthCell[];
}

export interface ProfilePlayer {
  uid: string;
  name: string | null;
  age: number | null;
  ca: number | null;
  wage: number | null;
  share: number;
}

export interface HgPlayer {
  uid: string;
  name: string | null;
  age: number | null;
  ca: number | null;
  pa: number | null;
  team: string | null;
}

export interface HomeGrown {
  senior: number;
  nation: string | null;
  clubTrained: HgPlayer[];
  nationTrained: HgPlayer[];
  onTheWay: HgPlayer[];
}

export interface SquadAnalysisView {
  formations: FormationOption[];
  formation: string | null;
  seasons: string[];
  depth: DepthRow[];
  profile: ProfilePlayer[];
  homeGrown: HomeGrown;
}

const tierOf = (v: unknown): Tier => (v === "starter" || v === "prospect" ? v : "squad");

function hgPlayers(v: unknown): HgPlayer[] {
  return list(v).map((p) => ({
    uid: text(p.uid) ?? "",
    name: text(p.name),
    age: num(p.age),
    ca: num(p.ca),
    pa: num(p.pa),
    team: text(p.team),
  }));
}

export function readAnalysis(reply: unknown): SquadAnalysisView {
  const r = (reply && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
  const hg = (r.homeGrown && typeof r.homeGrown === "object" ? r.homeGrown : {}) as Record<string, unknown>;
  return {
    formations: formations(r.formations),
    formation: text(r.formation),
    seasons: texts(r.seasons),
    depth: list(r.depth).map((d) => ({
      group: text(d.group) ?? "",
      slots: num(d.slots) ?? 0,
      starterLevel: num(d.starterLevel),
      positions: texts(d.positions),
      cells: list(d.cells).map((c) => ({
        warning: text(c.warning),
        players: list(c.players).map((p) => ({
          uid: text(p.uid) ?? "",
          name: text(p.name),
          age: num(p.age),
          ca: num(p.ca),
          tier: tierOf(p.tier),
        })),
      })),
    })),
    profile: list(r.profile).map((p) => ({
      uid: text(p.uid) ?? "",
      name: text(p.name),
      age: num(p.age),
      ca: num(p.ca),
      wage: num(p.wage),
      share: Math.min(1, Math.max(0, num(p.share) ?? 0)),
    })),
    homeGrown: {
      senior: num(hg.senior) ?? 0,
      nation: text(hg.nation),
      clubTrained: hgPlayers(hg.clubTrained),
      nationTrained: hgPlayers(hg.nationTrained),
      onTheWay: hgPlayers(hg.onTheWay),
    },
  };
}

/** By the half-star count of a value, highest first, then by name. */
export function byStarsThenName<T extends { name: string | null }>(items: readonly T[], value: (t: T) => number | null): T[] {
  return [...items].sort(
    (a, b) => (halfStars(value(b)) ?? 0) - (halfStars(value(a)) ?? 0) || (a.name ?? "").localeCompare(b.name ?? ""),
  );
}

/** The chips of a cell as shown: the reply's order, or by stars while CA and PA are hidden. */
export function chipsShown(chips: readonly DepthChip[], hideAbility: boolean): DepthChip[] {
  return hideAbility ? byStarsThenName(chips, (c) => c.ca) : [...chips];
}

/** A cell drawn as empty: a warning and no starter-level player. */
export function cellEmpty(cell: DepthCell): boolean {
  return cell.warning !== null && !cell.players.some((p) => p.tier === "starter");
}

/**
 * The Players search for a gap: starters within 5 CA of the group's level,
 * recruiting for the club. A level under 5 asks for no minimum, as the host
 * refuses a negative bound.
 */
export function gapSearch(row: Pick<DepthRow, "positions" | "starterLevel">, clubUid: string): PlayersHandOff {
  const filters: PlayerFilters = {
    ...defaultFilters(),
    targetClubUid: clubUid,
    positions: [...row.positions],
    positionMinRating: 15,
  };
  if (row.starterLevel !== null && row.starterLevel - 5 >= 0) filters.caMin = row.starterLevel - 5;
  return {
    filters,
    sort: { field: "ca", direction: "desc", attribute: null, paOriginal: false },
    context: null,
  };
}
