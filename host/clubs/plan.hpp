// The squad plan of one club for the end of the season: who leaves and who
// arrives within the season window and why, and the accomplished players at
// each position of the chosen formation now and once the season has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

struct PlanPlayer {
  std::string uid;
  std::optional<std::string> name, positions;
  std::optional<int64_t> ca;
  std::string detail;
};

struct CoverLine {
  std::string position;
  int64_t slots = 0, now = 0, next = 0;
};

struct SquadPlan {
  std::string season_end;
  std::vector<PlanPlayer> leaving, arriving;
  std::vector<CoverLine> cover;
};

void to_json(nlohmann::ordered_json& out, const SquadPlan& plan);

// meta game_date as text; none when the row is missing or NULL. Throws the
// database error on any other failure.
std::optional<std::string> game_date(qv::sqlite::Connection& db);

// Whether a player with these familiarities is accomplished at `code`.
bool accomplished(const std::map<std::string, double, std::less<>>& positions,
                  std::string_view code);

// The codes in order of first appearance.
std::vector<std::string> distinct_codes(const std::vector<std::string>& slot_codes);

// A position code as the club views show it: in capitals, stc as "ST".
std::string shown_position(std::string_view code);

// None when the snapshot has no readable game date; DATABASE when a query
// or a row fails.
Result<std::optional<SquadPlan>> plan(qv::sqlite::Connection& db, const std::string& club_uid,
                                      const std::vector<std::string>& slot_codes);

}  // namespace qv::host::clubs
