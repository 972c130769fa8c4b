// Every player a search matches, without paging, in the search's order: what
// a search saved as a player list holds. Searches that match more than
// MATCHING_LIMIT players are refused before any row is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_query.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

inline constexpr int64_t MATCHING_LIMIT = 5000;

struct MatchingPlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<std::string> unique_id;
};

// The query's sort is used as given (no team or star adjustment, no star
// index), after the same key checks as the page search, so no key outside
// the host's lists reaches the ORDER BY. TOO_MANY above MATCHING_LIMIT.
Result<std::vector<MatchingPlayer>> matching_players(qv::sqlite::Connection& db,
                                                     const PlayerQuery& query,
                                                     const std::optional<std::string>& game_date,
                                                     const std::optional<interest::Target>& target,
                                                     const userdata::UserSets& user_sets);

}  // namespace qv::host::query
