// The page of a search that asks only for a gender, a name and age or
// ability ranges, in the default order, picked from the kept interest
// inputs (interest::kept_inputs), which hold every player's gender, age and
// ability in that order. SQLite would otherwise read every player of a
// range (or of a name) from the table and sort them, or walk the ability
// order testing each row, slow for a range with few able players. The total
// is the number of players that pass, the page those that come first; a
// name's players are those the kept names found (compile_filters) and the
// players of the clubs it names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest_kept.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/player_query.hpp"

namespace qv::host::query {

struct PageIds;

struct RangesInMemory {
  std::optional<std::string> gender;
  std::optional<Compiled::NameMatches> name;
  std::optional<uint32_t> age_min, age_max, ca_min, ca_max;
};

// Whether the query could be answered so: a name, an age or an ability
// bound, in the default order.
bool wants_range_table(const PlayerQuery& query);
// Whether the filters are worth reading the table for: a bound, or a name
// that many players match. A name that few match finds them quickly
// enough in SQL, so it takes the table only once another search has read
// it.
bool range_reads_table(const RangesInMemory& ranges);

// The filters when the search's compiled conditions (`compiled`) equal
// those that `compile` gives for its gender, name, age and ability ranges
// alone, with a name the kept names matched or at least one bound; none
// otherwise.
std::optional<RangesInMemory> ranges_in_memory(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile);

// The page at `offset` of at most `limit` rowids, with the total; none (the
// caller pages as usual) when a name's player is not in the table (the file
// is not the one it was read from).
Result<std::optional<PageIds>> range_page(qv::sqlite::Connection& db, const RangesInMemory& ranges,
                                          const interest::KeptInputs& table, uint32_t limit,
                                          uint32_t offset);

}  // namespace qv::host::query
