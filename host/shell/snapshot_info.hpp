// SnapshotInfo: one snapshot of the catalog as the catalog's row gives it. The
// record lives in the host's core because the active-snapshot slot keeps the
// one it was filled from; the catalog reads and writes it (row_to_info and the
// JSON form are the catalog's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::host::catalog {

// The schema version of the snapshots this host reads; any other is stale.
inline constexpr int64_t CURRENT_SCHEMA_VERSION = 34;

struct ManagerRecord {
  std::string club_uid;
  std::string club_name;
  std::string manager_name;
};

struct SnapshotInfo {
  std::string id;    // UUID text
  std::string file;  // file name inside the data folder's "snapshots"; never sent to the page
  std::string source_name;
  std::string source_sha256;
  std::optional<std::string> game_date;  // ISO date
  std::optional<std::string> build;
  bool known_build = false;
  std::optional<ManagerRecord> manager;
  int64_t players = 0;
  int64_t clubs = 0;
  std::vector<std::string> warnings;
  std::string imported_at;  // "%Y-%m-%dT%H:%M:%SZ"
  std::optional<int64_t> schema_version;
  bool stale = true;  // schema_version absent or not CURRENT_SCHEMA_VERSION
  std::optional<std::string> career_id;
};

inline bool is_stale(const std::optional<int64_t>& schema_version) {
  return schema_version != CURRENT_SCHEMA_VERSION;
}

}  // namespace qv::host::catalog
