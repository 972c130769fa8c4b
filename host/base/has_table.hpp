// Whether a snapshot holds an ordinary table of a given name: readers of the
// optional and derived tables ask this and fall back when the answer is no.
#pragma once

#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::clubs {

// True only for a table of the main database named exactly `name` (letter
// case counts; views, indexes, temporary and attached tables do not). Never
// fails: a database error reads as false.
bool has_table(qv::sqlite::Connection& db, std::string_view name) noexcept;

}  // namespace qv::host::clubs
