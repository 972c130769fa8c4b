// Which career a newly imported snapshot belongs to. A career is one game
// world played by one human manager: snapshots whose summaries name the same
// manager uid share it, unless their generated players show another world.
// Runs inside the import's commit transaction, on its connection; every
// catalog statement is part of that transaction, and an error rolls the
// whole commit back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::userdata {

// Generated players (regens) have uids of at least this, read as integers;
// two saves of one world share most of theirs.
inline constexpr int64_t REGEN_UID_MIN = 2002000000;

struct SnapshotPaths {
  std::filesystem::path snapshot_file;     // the new snapshot, at its final name
  std::filesystem::path snapshots_folder;  // where the earlier snapshots' files are
};

// Attaches snapshot `snapshot_id` (its row inserted already) to a career,
// kept or new, and returns that career's id. `summary` is the importer's
// summary object: its human {uid, name} and manager {manager_uid,
// manager_name, club_uid, club_name}, each value counting only as a string.
Result<std::string> assign(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                           const nlohmann::ordered_json& summary, const SnapshotPaths& paths);

}  // namespace qv::host::userdata
