// The catalog's snapshot rows: one per distinct save content, written from the
// importer's summary by the import's commit, read back as SnapshotInfo, found
// again by content hash, refreshed when the same save turns up again, and
// pruned per source save. None of these lock anything: the caller holds the
// catalog lock for its whole sequence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/snapshot_info.hpp"

namespace qv::host::catalog {

// The game builds this host knows.
inline constexpr std::array<std::string_view, 7> KNOWN_BUILDS = {
    "27.0.0+2486695", "27.0.0+2493426", "27.0.1+2494687", "27.0.1+2503222",
    "27.1.0+2505117", "27.1.1+2511875", "27.2.0+2531741",
};

// A new row, as the import pipeline builds it.
struct NewSnapshot {
  std::string id;
  std::string file;
  std::string source_name;
  std::string source_sha256;
  std::string source_path;
  nlohmann::ordered_json summary;  // the worker's "done" summary
  int64_t source_size = 0;
  int64_t source_mtime_ns = 0;
};

// Inserts one row. Only a summary that is a JSON object is read, each value
// by key and only when of its own type (an integer that fits in 64 bits, a
// text, a boolean); anything else stores NULL. manager and warnings are stored
// as compact JSON text, "null" when missing. A source_sha256 that another row
// has fails with the unique-constraint error.
Result<void> insert(qv::sqlite::Connection& db, const NewSnapshot& row);

// The row with that content hash; nothing when there is none.
Result<std::optional<SnapshotInfo>> find_by_hash(qv::sqlite::Connection& db,
                                                 std::string_view sha256);
// The row with that id; nothing when there is none.
Result<std::optional<SnapshotInfo>> find_by_id(qv::sqlite::Connection& db, std::string_view id);

// Where the row's content was last seen.
Result<void> touch_source(qv::sqlite::Connection& db, std::string_view id,
                          std::string_view source_path, int64_t mtime_ns, int64_t size);

// Deletes the row with that id (a stale snapshot that a new import replaces).
Result<void> remove(qv::sqlite::Connection& db, std::string_view id);

// The file of the newest other snapshot of the same career as row `id`
// (newest by imported_at, then by rowid); nothing when that row has no career
// or no other row shares it.
Result<std::optional<std::string>> previous_of_career(qv::sqlite::Connection& db,
                                                      std::string_view id);

// One row of a query that selects every column of snapshots, columns read by
// name. A NULL id, file, source_name, source_sha256, imported_at or
// source_size fails the read; manager and warnings that do not parse read as
// none and an empty list.
Result<SnapshotInfo> row_to_info(const qv::sqlite::Statement& row);

// True for a build among KNOWN_BUILDS (exact bytes); otherwise what the
// importer reported, which may be nothing.
std::optional<bool> build_is_known(const std::optional<std::string>& build,
                                   std::optional<bool> stored);

// Deletes the rows of `source_path` beyond the newest `kept` (newest by
// imported_at, a later insert first among equal times), never the active
// snapshot, and returns their file names in deletion order. Rows only: the
// caller deletes the files once its transaction has committed. A failing
// delete returns at once; the rows deleted before it stay deleted unless the
// caller rolls back.
Result<std::vector<std::string>> prune(qv::sqlite::Connection& db, std::string_view source_path,
                                       uint32_t kept);

// The JSON form the page receives: the fourteen keys in order, nulls written;
// file, source path, modification time and size stay in the host.
nlohmann::ordered_json to_json(const SnapshotInfo& info);
void to_json(nlohmann::ordered_json& out, const SnapshotInfo& info);

}  // namespace qv::host::catalog
