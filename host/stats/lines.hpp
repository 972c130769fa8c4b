// Statistic lines: one player's season counts (this season's player_stats or
// last season's last_season_stats) with a few fields of his players row, read
// under any filter; a statistic's value computed over a line in memory, the
// twin of its SQL expression; the comparison pools of the statistics commands
// (the player's league, the strongest leagues of his gender, his squad) and
// the pool minutes floor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/types.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::stats {

using Pool = StatsPool;      // league, topLeagues, squad
using Season = StatsSeason;  // this, last

// The season's table: "player_stats" or "last_season_stats".
std::string_view season_table(bool last_season);

// The 36 count columns a line carries, in the order of Line::values.
inline constexpr std::array<std::string_view, 36> LINE_COLUMNS = {
    "goals",
    "assists",
    "expected_goals",
    "non_penalty_expected_goals",
    "expected_assists",
    "shots",
    "shots_on_target",
    "passes_attempted",
    "passes_completed",
    "progressive_passes",
    "key_passes",
    "clear_cut_chances_created",
    "crosses_attempted",
    "crosses_completed",
    "dribbles",
    "offsides",
    "high_intensity_sprints",
    "aerial_challenges_attempted",
    "headers_won",
    "tackles_attempted",
    "tackles_completed",
    "interceptions",
    "possession_won",
    "possession_lost",
    "blocks",
    "clearances",
    "fouls_made",
    "yellow_cards",
    "red_cards",
    "clean_sheets",
    "goals_allowed",
    "saves_held",
    "saves_parried",
    "saves_tipped",
    "shots_on_target_faced",
    "expected_goals_prevented",
};

struct Line {
  std::string uid;
  std::string name;  // empty when NULL
  std::optional<std::string> club_name;
  std::optional<int64_t> age;
  std::optional<int64_t> ca;
  std::optional<std::string> natural_positions;
  int64_t apps = 0;
  int64_t minutes = 0;
  std::optional<std::string> gender;
  std::optional<std::string> pos_group;
  bool partial = false;
  std::optional<int64_t> pa;
  std::array<std::optional<double>, LINE_COLUMNS.size()> values{};

  // The sum of the present values of the columns; none when none is present.
  std::optional<double> sum(std::span<const std::string_view> columns) const;
  // The statistic's value, none where it is undefined.
  std::optional<double> value(const StatKind& kind) const;
  std::optional<double> value(const StatDef& def) const { return value(def.kind); }
};

// One bound SQL value.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// The lines of the season's table under `filter` (SQL over alias s, with
// anonymous "?" markers bound in order to `params`). Only players with a
// players row are read. A statistic column holding text or a blob, or a
// parameter count that does not match, is a database error.
Result<std::vector<Line>> read_lines_from(qv::sqlite::Connection& db, bool last_season,
                                          std::string_view filter,
                                          const std::vector<SqlValue>& params);

// This season's lines of the given uids from the statistics table alone: the
// fields of the players row (name, club, ca, positions, pa) stay empty, and a
// uid is read whether or not it has a players row. For callers that already
// hold the players, such as a search page.
Result<std::vector<Line>> read_count_lines(qv::sqlite::Connection& db,
                                           const std::vector<std::string>& uids);

// The pool minutes floor over the lines' minutes (90 for none).
int64_t minutes_floor(std::span<const Line> lines);

// At most five leagues with ten or more clubs of the gender, by the clubs'
// mean reputation (NULL counting as 0).
Result<std::vector<std::string>> top_leagues(qv::sqlite::Connection& db, std::string_view gender);

inline constexpr std::string_view NO_LEAGUE_MESSAGE =
    "This player's club has no league in this save";
inline constexpr std::string_view NO_CLUB_MESSAGE = "This player has no club";

struct PoolLines {
  std::vector<Line> lines;
  std::string label;
};

// The pool's lines (the player's own among them when it matches) and label.
Result<PoolLines> pool_lines(qv::sqlite::Connection& db, bool last_season, std::string_view gender,
                             std::string_view position_group,
                             const std::optional<std::string>& league,
                             const std::optional<std::string>& club_uid, Pool pool);

// A JSON array text of texts: ["a", "b"].
std::string json_text_array(const std::vector<std::string>& texts);

}  // namespace qv::host::stats
