/*
 * Reads the connection's own pattern limit and returns an INVALID_QUERY error for a pattern with
 * more bytes.
 */
#include "host/query/search_text.hpp"

#include <sqlite3.h>

namespace qv::host::query {

std::optional<AppError> refuse_long_pattern(qv::sqlite::Connection& db, std::string_view pattern) {
  // The -1 reads the limit without changing it.
  const int limit = sqlite3_limit(db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
  if (limit < 0 || pattern.size() <= static_cast<size_t>(limit)) return std::nullopt;
  return AppError::coded(codes::INVALID_QUERY, "The search text is too long");
}

}  // namespace qv::host::query
