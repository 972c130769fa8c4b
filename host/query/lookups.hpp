// The choices of the page's pickers, read from a snapshot: the players'
// nationalities with their counts, clubs found by a typed text (best matches
// first) and a club's teams (first team first). Read only; a database failure
// gives the host's database error and no partial list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::query {

struct NationCount {
  std::string name;
  int64_t players = 0;
};

struct ClubHit {
  std::string uid;
  std::string name;
  std::optional<std::string> gender;
  std::optional<int64_t> reputation;
  int64_t players = 0;  // players rows of this club
};

// The most held nationality first, ties in byte order; players of every gender.
Result<std::vector<NationCount>> nations(qv::sqlite::Connection& db);

// At most SEARCH_CLUBS_LIMIT clubs whose name key contains the trimmed text's
// search key, or whose short name clubs_matching finds: an exact name key or
// lower-cased short name first, then clubs with players, then by reputation
// (none last). A matching club whose name is NULL fails the search.
inline constexpr int64_t SEARCH_CLUBS_LIMIT = 30;
Result<std::vector<ClubHit>> search_clubs(qv::sqlite::Connection& db, std::string_view text);

// The distinct team labels of the club's players, by the lowest team slot
// among each label's players (none counts as 99), then by label; empty for a
// snapshot without team labels, with no query run.
Result<std::vector<std::string>> squad_teams(qv::sqlite::Connection& db, std::string_view club_uid);

nlohmann::ordered_json to_json(const NationCount& nation);
nlohmann::ordered_json to_json(const ClubHit& club);

}  // namespace qv::host::query
