// Sort indexes made on first use: a search whose order no index of the
// snapshot gives evaluates its sort key for every matching player and sorts
// them all, so the first search by such an order creates an index on exactly
// its ORDER BY terms (led by gender when the search's filters begin with the
// plain gender condition), in the snapshot file, where it stays. From then on
// SQLite reads the page in order and stops after it. The order and its
// results are the same with or without the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::query {

// The index for `order_by` (an ORDER BY text of query::order_by), its name
// and its CREATE statement; none when the order cannot be indexed: a
// bypassed order, one that calls a subquery or a function of the host.
struct SortIndex {
  std::string name;
  std::string create_sql;
};
std::optional<SortIndex> sort_index_for(std::string_view order_by, bool by_gender);

// A hash of an order text, for the names of the indexes made for it: one
// name per order, the same in every process.
uint64_t order_text_hash(std::string_view text);

// Whether the compiled WHERE text leads with the plain gender condition,
// which a gender-led index serves.
bool leads_with_gender(std::string_view where_sql);

// Makes the index of `order_by` unless the order cannot be indexed or the
// snapshot already gives it without a sort (its own or the finishing step's
// indexes). Through stars::build_index, analysed in full as it is made;
// reports nothing, and an index that could not be made is not tried again
// by this process for the same file.
void ensure_sort_index(qv::sqlite::Connection& db, std::string_view order_by, bool by_gender);

}  // namespace qv::host::query
