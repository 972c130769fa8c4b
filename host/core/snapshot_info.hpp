// SnapshotInfo: one snapshot of the catalog as its row gives it. The record
// lives in the host's core because the active-snapshot slot keeps the one it
// was filled from; the catalog reads and writes it (catalog::row_to_info and
// the JSON form are in host/catalog/snapshots.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "importer/snapshot/schema.hpp"

namespace qv::host::catalog {

// The schema version of the snapshots this host reads: the importer's own;
// any other is stale.
inline constexpr int64_t CURRENT_SCHEMA_VERSION = qv::importer::SCHEMA_VERSION;

struct SnapshotInfo {
  // The fourteen fields of the JSON form, in its order.
  std::string id;  // UUID text
  std::string source_name;
  std::string source_sha256;
  std::optional<std::string> game_date;  // ISO date
  std::optional<std::string> build;
  std::optional<bool> known_build;
  std::optional<nlohmann::ordered_json> manager;  // the importer's manager object
  std::optional<int64_t> players;
  std::optional<int64_t> clubs;
  std::vector<std::string> warnings;
  std::string imported_at;  // "%Y-%m-%dT%H:%M:%SZ"
  std::optional<int64_t> schema_version;
  bool stale = true;  // schema_version absent or not CURRENT_SCHEMA_VERSION
  std::optional<std::string> career_id;

  // Never sent to the page.
  std::string file;  // file name inside the data folder's "snapshots"
  std::optional<std::string> source_path;
  std::optional<int64_t> source_mtime_ns;
  int64_t source_size = 0;
};

inline bool is_stale(const std::optional<int64_t>& schema_version) {
  return schema_version != CURRENT_SCHEMA_VERSION;
}

}  // namespace qv::host::catalog
