// The page of a search sorted by the change in ability, read from the
// baseline's side. The order's key is a subquery per player into the loaded
// baseline, so the plain page statement computes it for every matching
// player and sorts them all. While one baseline stays loaded, every player's
// change (NULL without a baseline row) is kept once in a temporary table and
// in memory (kept_ca_change_values): a search whose conditions are only a
// gender and a least change counts and pages from memory, and any other
// search sorted by the change reads its matches' rowids in one pass and
// orders them in memory. Where the copy in memory cannot be held, the page
// walks the table's index in the sort's direction and keeps the players who
// match the filters, so it stops after the page. The table goes whenever
// temp.ca_base is emptied or refilled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/player_query.hpp"
#include "host/query/scored_indexes.hpp"

namespace qv::host::query {

struct PageIds;

// A search's conditions when they are exactly those that `compile` gives
// for its gender and least change alone (`compiled` its own): the kept
// values answer them without SQL.
struct CaChangeInMemory {
  std::optional<std::string> gender;
  std::optional<int64_t> min;
};
std::optional<CaChangeInMemory> ca_change_in_memory(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile);

// The page by the kept changes when the sort is by the change in ability
// and not bypassed; none otherwise, and the caller pages as usual. The total
// is the search's count.
Result<std::optional<PageIds>> ca_change_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled, bool bypass,
                                                   const std::optional<CaChangeInMemory>& in_memory,
                                                   uint32_t limit, uint32_t offset);

// The page in the default order (CA high to low, then the uid as an
// integer) of a search with a least change whose conditions the kept values
// answer; none otherwise.
std::optional<PageIds> ca_change_default_page(qv::sqlite::Connection& db,
                                              const std::optional<CaChangeInMemory>& in_memory,
                                              uint32_t limit, uint32_t offset);

}  // namespace qv::host::query
