// The requests that act on a whole search (CSV export, results as a list, the
// value-for-money points): the effective filters after the scouting view and
// the sort in use, from the first row.
import type { PlayerFilters, PlayerQuery, Sort } from "../client/types";
import { shownAttributes, sortInUse } from "./columns";
import { display } from "./display";
import { scoutingQuery } from "./scouting";

export interface WholeSearchColumns {
  attributeColumns: readonly string[];
  statColumns: readonly string[];
}

export function wholeSearchQuery(filters: PlayerFilters, sort: Sort, limit: number, columns: WholeSearchColumns | null): PlayerQuery {
  const hideAbility = display.hideAbility;
  const hideHidden = display.hideHidden;
  const attributes = columns ? shownAttributes(columns.attributeColumns, hideHidden) : [];
  const stats = columns ? [...columns.statColumns] : [];
  const s = sortInUse(sort, attributes, stats, hideAbility);
  return scoutingQuery(
    {
      filters,
      sort: { field: s.field, direction: s.direction, attribute: s.attribute ?? null, paOriginal: s.paOriginal === true, stars: false },
      offset: 0,
      limit,
      attributes,
      stats,
    },
    { hideAbility, hideHidden },
  );
}
