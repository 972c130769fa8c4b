// The page of a search sorted by an attribute, picked from the kept
// attribute values (kept_attributes.hpp) instead of SQLite reading every
// matching row's attributes JSON. The order is the SQL order's own:
// json_extract's value high to low (low to high ascending) with NULLs last
// either way, ties by the uid as an integer, then the rowid, which is the
// order a sort index over the same terms gives. The matches of a search
// whose only condition is a gender (or none) come from the table too; any
// other search reads its matching rowids in one pass.
#pragma once

#include <cstdint>
#include <optional>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/kept_attributes.hpp"
#include "host/query/player_query.hpp"

namespace qv::host::query {

struct PageIds;

// Whether the sort is by one of PLAYER_ATTRIBUTES, which the table orders.
bool kept_attribute_sort(const Sort& sort);

// The page at `offset` of at most `limit` rowids, with the total; none
// (the caller pages as usual) when the sort is not by an attribute key or a
// matching row is not in the table (the file is not the one it was read
// from).
Result<std::optional<PageIds>> attribute_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled,
                                                   const KeptAttributes& table, uint32_t limit,
                                                   uint32_t offset);

}  // namespace qv::host::query
