// Strict reads of typed columns: a value of another storage class, or NULL
// where a value is required, raises the database error that a capture turns into
// "DATABASE".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::query {

// Valid until the next step or reset.
std::string_view required_text(const qv::sqlite::Statement& row, int column);
int64_t required_int(const qv::sqlite::Statement& row, int column);
// NULL is nothing; another storage class than text raises.
std::optional<std::string> optional_text(const qv::sqlite::Statement& row, int column);

}  // namespace qv::host::query
