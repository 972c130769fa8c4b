// The "Better than" search: the upgrade record that says whom to beat, and
// the Players hand-off built from it. The squad's needs, Try in XI and the
// club page each fill the record and add filters of their own.
import type { FilterGender, PlayerFilters } from "../client/types";
import { defaultFilters } from "./filters";
import type { PlayersHandOff } from "./search";

export interface UpgradeRecord {
  clubUid: string;
  clubName: string | null;
  gender: FilterGender;
  roleId: string;
  role: string;
  /** Upper case, as the position filter takes it. */
  position: string;
  minScore: number;
  starterName: string | null;
  starterCa: number | null;
}

/** Default filters with the record's role, club, position and the starter's CA as the floor. */
export function betterFilters(record: UpgradeRecord, gender: FilterGender = record.gender): PlayerFilters {
  const filters: PlayerFilters = {
    ...defaultFilters(),
    gender,
    role: { id: record.roleId, minScore: record.minScore },
    targetClubUid: record.clubUid,
    positions: [record.position],
    positionMinRating: 15,
  };
  if (record.starterCa !== null) filters.caMin = record.starterCa;
  return filters;
}

export function betterHandOff(record: UpgradeRecord, filters: PlayerFilters): PlayersHandOff {
  return {
    filters,
    sort: { field: "roleScore", direction: "desc", attribute: null, paOriginal: false },
    context: { kind: "better", filters, record },
  };
}
