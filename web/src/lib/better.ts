// The "Better than" search built from an upgrade record (./search.ts): the
// filters every such search shares and the Players hand-off. The squad's
// needs, Try in XI and the club page each fill the record and add filters of
// their own.
import type { FilterGender, PlayerFilters } from "../client/types";
import { defaultFilters } from "./filters";
import type { PlayersHandOff, UpgradeRecord } from "./search";

/** Default filters with the record's role, club, position and the starter's CA as the floor. */
export function betterFilters(record: UpgradeRecord, gender: FilterGender): PlayerFilters {
  const filters: PlayerFilters = {
    ...defaultFilters(),
    gender,
    role: { id: record.roleId, minScore: record.minScore ?? null },
    targetClubUid: record.clubUid,
    positions: [record.position],
    positionMinRating: 15,
  };
  if (typeof record.starterCa === "number") filters.caMin = record.starterCa;
  return filters;
}

export function betterHandOff(record: UpgradeRecord, filters: PlayerFilters): PlayersHandOff {
  return {
    filters,
    sort: { field: "roleScore", direction: "desc", attribute: null, paOriginal: false },
    context: { kind: "better", filters, record },
  };
}
