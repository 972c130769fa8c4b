// Player history: for every career, a dated point per player whenever his CA,
// PA, market value or club name differs from what the career last knew.
// Recording attaches a snapshot to the catalog connection and does the whole
// work in two INSERT … SELECT statements; no player row passes through here.
// A snapshot is recorded once (history_recorded), after its import and by the
// start-up backfill, in game-date order per career: one older than the
// career's newest recorded date is only marked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::history {

// The number of history rows written; none when the snapshot was only
// marked or has no career or game date. A snapshot file that is not there
// fails as a database error before anything is attached, so no empty file is
// ever created in its place; the snapshot then stays unmarked.
Result<std::optional<int64_t>> record(qv::sqlite::Connection& catalog,
                                      const std::string& snapshot_id,
                                      const std::filesystem::path& snapshot_file);

struct HistoryPoint {
  std::string game_date;
  std::optional<int64_t> ca;
  std::optional<int64_t> pa;
  std::optional<int64_t> value;
  std::optional<std::string> club_name;
};

void to_json(nlohmann::ordered_json& out, const HistoryPoint& point);

// The points of one player in a career, game dates ascending.
Result<std::vector<HistoryPoint>> points(qv::sqlite::Connection& catalog,
                                         const std::string& career_id, const std::string& uid);

}  // namespace qv::host::history
