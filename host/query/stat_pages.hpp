// The page of a search sorted by a statistic, read from the statistics
// table's side. The order's key is a subquery per player (his season row,
// when it counts), so the plain page statement computes it for every
// matching player and sorts them all. The same page comes from walking the
// season rows in the key's order (through an index on the key made on first
// use, with the snapshot's minutes floor written into it) and keeping those
// whose player matches the filters; the players without a counting value
// follow in uid order, as NULLs come last in the sort either way.
#pragma once

#include <cstdint>
#include <optional>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/player_query.hpp"

namespace qv::host::query {

struct PageIds;

// The page by the statistics table when the sort can be read that way (a
// known statistic, no costly filter, no bypass, a snapshot with season
// rows); none otherwise, and the caller pages as usual. The total is the
// search's count.
Result<std::optional<PageIds>> stat_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                              const Compiled& compiled, bool bypass, uint32_t limit,
                                              uint32_t offset);

}  // namespace qv::host::query
