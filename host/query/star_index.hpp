// How a search makes an index on first use: on its own connection when it
// can write, else on a second, read-write connection to the same file. The
// sort indexes of query/sort_index.hpp (star orders among them), the
// statistics' order indexes and the staff's star index are made this way.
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
