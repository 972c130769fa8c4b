// The page of a search sorted by the change in ability, read from the
// baseline's side. The order's key is a subquery per player into the loaded
// baseline, so the plain page statement computes it for every matching
// player and sorts them all. While one baseline stays loaded, every player's
// change (NULL without a baseline row) is kept once in a temporary table with
// an index in each direction's order; the page walks that index and keeps
// the players who match the filters, so it stops after the page. The table
// goes whenever temp.ca_base is emptied or refilled.
#pragma once

#include <cstdint>
#include <optional>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/player_query.hpp"
#include "host/query/scored_indexes.hpp"

namespace qv::host::query {

struct PageIds;

// The page by the kept changes when the sort is by the change in ability
// and not bypassed; none otherwise, and the caller pages as usual. The total
// is the search's count.
Result<std::optional<PageIds>> ca_change_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled, bool bypass,
                                                   uint32_t limit, uint32_t offset);

}  // namespace qv::host::query
