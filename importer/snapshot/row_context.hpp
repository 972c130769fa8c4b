// What the player row builder hands the entry point and, through it, the
// snapshot writer: the open snapshot, the club rows, the builder's warnings
// and the context the writer reads (counts, per-player basis of the season
// statistics, interest lists and the background jobs still to collect).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/sqlite.hpp"
#include "importer/modules/background/background.hpp"
#include "importer/readers/season_stats.hpp"

namespace qv::importer {

// The 21 values of one clubs row, in column order.
using ClubRow = json::List;

// One player's basis of the player_stats row, in the order players were read.
struct StatBasis {
  std::string uid;
  std::optional<std::string> gender;
  std::optional<int64_t> age;
  std::optional<std::string> positions_json;
  std::optional<std::string> club_uid;
};

// A player whose interest list is not empty: uid and the list's JSON text.
using InterestRow = std::pair<std::string, std::string>;

struct RowContext {
  // Holds the jobs "human_staff" and "staff", not yet collected.
  std::unique_ptr<background::Background> background;
  int64_t players = 0;
  // Nothing once the writer has written the statistics (its memory is freed).
  std::optional<std::vector<StatBasis>> stat_basis;
  std::vector<InterestRow> interest_rows;
  // This season's record by player uid; club uid to league text. Either may
  // be absent.
  std::optional<SeasonByPlayer> season_stats;
  std::optional<std::unordered_map<std::string, std::string>> leagues;
  // What the builder no longer needs. The writer frees it beside the index
  // build, which runs on one thread, so large frees stay off the import's
  // path.
  std::vector<std::shared_ptr<void>> spent;
};

struct BuildRowsResult {
  sqlite::Connection db;  // inside its transaction, players inserted, not committed
  std::vector<ClubRow> club_rows;
  std::vector<std::string> warnings_out;
  RowContext context;
};

}  // namespace qv::importer
