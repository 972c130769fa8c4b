// Season totals and last season's statistics. A snapshot's player_stats
// restarts from zero when the game starts a new season, so right after each
// import the finished seasons are carried into the snapshot's own
// last_season_stats from the career's previous snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::stats {

struct SeasonTotals {
  int64_t apps = 0;
  int64_t starts = 0;
  int64_t minutes = 0;
  int64_t goals = 0;
  int64_t assists = 0;
  std::optional<double> xg;
  std::optional<double> xa;
  int64_t yellow_cards = 0;
  int64_t red_cards = 0;
  int64_t player_of_the_match = 0;
  std::optional<int64_t> clean_sheets;  // goalkeepers only
  std::optional<double> rating;
};
void to_json(nlohmann::ordered_json& out, const SeasonTotals& totals);

// One player's totals from player_stats, or last_season_stats when
// `last_season`; zeros and nulls when he has no row.
Result<SeasonTotals> totals(qv::sqlite::Connection& db, const std::string& uid, bool last_season);

// The season_totals reply: [["this", totals], ["last", totals]], each season
// only when the player has a row in its table.
Result<nlohmann::ordered_json> season_totals(qv::sqlite::Connection& db, const std::string& uid);

// The import stage: gives the new snapshot its last_season_stats (with the
// columns of its own player_stats) and index, hands the previous snapshot's
// finished seasons on, and when the game date moved on adds the seasons that
// ended since (players with fewer minutes now than then, or gone). Returns
// how many of those were added.
Result<int64_t> carry_last_season(const std::filesystem::path& snapshot_file,
                                  const std::optional<std::filesystem::path>& previous_file);

}  // namespace qv::host::stats
