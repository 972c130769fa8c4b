// The squad analysis of one club: its light best eleven (injured players
// kept), a depth chart of every position group the XI uses over four
// seasons, with who covers it each season and where starters will be
// missing, the senior squad's wage and minutes profile, and the home-grown
// status. It only reads the snapshot; the reply is complete or absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/home_grown.hpp"
#include "host/core/error.hpp"
#include "host/core/services/club_query.hpp"

namespace qv::host::squad {

// At most this many players in a depth cell.
inline constexpr size_t CELL_PLAYERS = 7;
inline constexpr std::string_view NO_ONE_UNDER_CONTRACT = "No one under contract";

struct DepthChip {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca;  // the age in that season
  std::string tier;                // "starter", "prospect" or "squad"
};

struct DepthCell {
  std::vector<DepthChip> players;
  std::optional<std::string> warning;
};

struct DepthRow {
  std::string group;
  int64_t slots = 0;
  std::optional<int64_t> starter_level;
  std::vector<std::string> positions;
  std::vector<DepthCell> cells;  // one per season
};

struct ProfilePlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, wage;
  int64_t minutes = 0;
  double share = 0;
};

struct SquadAnalysis {
  std::vector<clubs::FormationId> formations;
  std::string formation;
  std::vector<std::string> seasons;
  std::vector<DepthRow> depth;
  std::vector<ProfilePlayer> profile;
  HomeGrown home_grown;
};

void to_json(nlohmann::ordered_json& out, const DepthChip& chip);
void to_json(nlohmann::ordered_json& out, const DepthCell& cell);
void to_json(nlohmann::ordered_json& out, const DepthRow& row);
void to_json(nlohmann::ordered_json& out, const ProfilePlayer& player);
void to_json(nlohmann::ordered_json& out, const SquadAnalysis& analysis);

// The calendar year the current season began in: the year of the season's
// end minus one, 0 when the game date gives no season end that reads.
int64_t first_year(std::string_view game_date);
// "2026/27" for 2026: the year, "/", the next year's last two digits.
std::string season_label(int64_t year);

// Errors of the club detail pass unchanged (NOT_FOUND, INVALID_QUERY); a
// missing or NULL game date and every failing statement are DATABASE.
Result<SquadAnalysis> analysis(qv::sqlite::Connection& db, const SquadAnalysisQuery& query);

}  // namespace qv::host::squad
