// This season's statistics per player: the save's "overall" rows (one per
// team a player played for this season) summed into one record per player,
// and the six season totals of the players table taken from those records.
//
// `season_stats` runs as a background job, so its result converts to and
// from a plain value: player uid to a keyed record of apps, starts, minutes,
// rated, rating and every STAT_FIELDS figure some row carried.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "importer/worker/schema.hpp"

namespace qv::importer {

// A sum that leaves the 64-bit integers (a damaged save).
QV_DEFINE_ERROR(OverflowError, qv::Error);

inline constexpr std::string_view SEASON_STATS_UNAVAILABLE = "Season stats unavailable: ";

// Figures stored to 3 decimals once summed.
inline constexpr std::array<std::string_view, 5> THREE_DECIMAL_FIGURES = {
    "expected_goals", "non_penalty_expected_goals", "expected_assists", "distance_km",
    "expected_goals_prevented"};

// A figure keeps the kind the save gives it: integers stay exact.
using Figure = std::variant<int64_t, double>;

struct SeasonRecord {
  int64_t apps = 0;
  int64_t starts = 0;
  int64_t minutes = 0;
  int64_t rated = 0;             // rated appearances of the rows that carry a rating
  std::optional<double> rating;  // weighted by rated appearances, 2 decimals
  // By STAT_FIELDS position; nothing when every row had none.
  std::array<std::optional<Figure>, STAT_FIELDS.size()> figures{};

  // The figure named by a STAT_FIELDS name; nothing for an absent figure or
  // an unknown name.
  std::optional<Figure> figure(std::string_view name) const;
  bool operator==(const SeasonRecord&) const = default;
};

// Player uid to record, in the order players first appear in the rows.
using SeasonStats = std::vector<std::pair<int64_t, SeasonRecord>>;

// Reads the save's season rows once. Errors of the save reader pass to the
// caller; OverflowError for a sum out of range.
SeasonStats season_stats(gamesave::Save& save);
SeasonStats season_stats(gamesave::Records<gamesave::SeasonStatsRow> rows);

json::Value to_value(const SeasonStats& stats);
// qv::TypeError or qv::ValueError for a value of another shape.
SeasonStats season_stats_from_value(const json::Value& value);

// The players columns season_apps .. season_rating of one player.
struct SeasonTotals {
  int64_t apps = 0;
  int64_t starts = 0;
  int64_t minutes = 0;
  Figure goals = int64_t{0};
  Figure assists = int64_t{0};
  std::optional<double> rating;
  bool operator==(const SeasonTotals&) const = default;
};

std::vector<std::pair<int64_t, SeasonTotals>> season_totals_from(const SeasonStats& stats);

// The double nearest to `value` taken to `decimals` places from its exact
// binary value, an exact half going to the even digit (2.675 -> 2.67,
// 0.125 -> 0.12). Not-a-number and the infinities are returned unchanged.
double round_decimals(double value, int decimals);

}  // namespace qv::importer
