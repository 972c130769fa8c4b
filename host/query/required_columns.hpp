// Strict reads of a column that must hold a value: NULL, or a value of another
// storage class, raises the database error that a capture turns into
// "DATABASE".
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::query {

// Valid until the next step or reset.
std::string_view required_text(const qv::sqlite::Statement& row, int column);
int64_t required_int(const qv::sqlite::Statement& row, int column);

}  // namespace qv::host::query
