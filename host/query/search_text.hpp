// The bound on a search text typed into a search box: SQLite refuses a LIKE
// pattern longer than its limit on patterns (50,000 bytes by default) with a
// database error, so a search whose pattern would pass it is refused first,
// in plain words.
#pragma once

#include <optional>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::query {

// The refusal of a search whose LIKE pattern `db` would not take.
std::optional<AppError> refuse_long_pattern(qv::sqlite::Connection& db, std::string_view pattern);

}  // namespace qv::host::query
