// The order of a player search: the text after ORDER BY for each of the 21
// sort fields. Every order ends with the uid read as an integer, so pages
// never overlap. The expressions come from the shared fragments, so that the
// default orders match the snapshot's sort indexes (the importer's, the
// finishing step's and those made on first use) character for character and SQLite
// reads the order from them; the bypass form wraps each expression in a unary
// plus, which no index matches, for searches better served by the index of a
// selective ability range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/player_query.hpp"

namespace qv::host::query {

// The sort's key checks, which every caller runs before order_by: outside
// the stat field an attribute key must be one of PLAYER_ATTRIBUTES ("Unknown
// attribute …"); with the stat field it must be a statistic key ("Unknown
// stat …"); the attribute and stat fields need their key. INVALID_QUERY.
Result<void> check_sort_key(const Sort& sort);
// The first of those checks alone, for the search's own order of checks.
Result<void> check_sort_attribute(const Sort& sort);

// The ORDER BY text. `role_sql` is the search's role column, `release_sql`
// its release-fee expression; `no_nulls` says the sort column holds no NULL
// (sort_column_has_nulls), which allows the plain ascending form. Keys are
// written only from the host's own lists: an attribute or statistic key that
// is not in them orders by current ability instead.
std::string order_by(const Sort& sort, const std::optional<std::string>& role_sql,
                     std::string_view release_sql, bool bypass, bool no_nulls);

// The order of a money expression: free agents, then missing amounts, then
// known amounts low to high ascending; all three reversed descending.
std::string money_order(std::string_view money, Direction direction, bool bypass);

// Whether the sort column of age, ca, pa (stored with pa_original, else
// reachable) or position may be NULL in this snapshot; true for every other
// field and when the question fails.
bool sort_column_has_nulls(qv::sqlite::Connection& db, bool pa_original, SortField field);

}  // namespace qv::host::query
