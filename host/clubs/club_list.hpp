// The Clubs section's list: one page of clubs with their squad figures and
// finances, narrowed by a search text, a gender and known finances, sorted by
// one of nine keys. The squad figures come from the derived table
// club_squads, or inline from the text that table is built from.
#pragma once

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/club_query.hpp"

namespace qv::host::clubs {

// The reply {rows, total}; INVALID_QUERY for a page size outside 1 to 500.
Result<nlohmann::ordered_json> list(qv::sqlite::Connection& db, const ClubQuery& query);

}  // namespace qv::host::clubs
