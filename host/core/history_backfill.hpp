// The history backfill: at start-up, on a thread of its own and a catalog
// connection of its own, records player history for every catalog snapshot
// that has a career but no recorded history yet, oldest game date first. It
// takes none of AppState's locks. Problems are one line each on the error
// stream; nothing stops the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::history {

// What the backfill calls: catalog::open and history::record.
struct BackfillServices {
  std::function<Result<qv::sqlite::Connection>(const std::filesystem::path& catalog_file)>
      catalog_open;
  std::function<Result<int64_t>(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                                const std::filesystem::path& snapshot_file)>
      history_record;
};

// One (id, file) row of a snapshots query: the backfill's work items, and
// the rows the catalog's pruning reads.
struct SnapshotFileRow {
  std::string id;
  std::string file;
};

// The row step: columns 0 and 1 as non-null texts; a NULL or another kind of
// value is the database error that ends the iteration.
Result<SnapshotFileRow> snapshot_file_row(const qv::sqlite::Statement& row);

inline constexpr std::string_view WORK_LIST_SQL =
    "SELECT id, file FROM snapshots WHERE history_recorded = 0 AND career_id IS NOT NULL "
    "ORDER BY game_date, imported_at";

// The backfill thread's body, for the data folder's catalog and snapshots.
void backfill(const std::filesystem::path& data_folder, const BackfillServices& services,
              std::ostream& err);

}  // namespace qv::host::history
