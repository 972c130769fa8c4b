// The star sort indexes: a search sorted by the star rating of ca, reachable
// potential or outlook is only fast with an index on the very expression it
// orders by, so the first such search creates the pair of indexes (with and
// without gender) in the snapshot file, where they stay.
#pragma once

#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::stars {

// Runs `batch` unless the index `index_name` exists: on `db` first, and when
// that fails (the search's connection is read-only) on a second, read-write
// connection to the same file, which is never created when missing. Reports
// nothing: without the indexes a search is slower but orders the same.
void build_index(qv::sqlite::Connection& db, std::string_view index_name, std::string_view batch);

}  // namespace qv::host::stars

namespace qv::host::query {

// The index pair that a star sort by `sort_field` ("ca", "pa" or "outlook",
// the sort field's names) orders from; any other field does nothing.
void star_sort_index(qv::sqlite::Connection& db, std::string_view sort_field);

}  // namespace qv::host::query
