// The catalog: the host's own database "catalog.sqlite" in the data folder.
// It records every imported snapshot (snapshots.hpp), keeps the host's
// settings as text rows, and holds each career's user data and the role-weight
// overrides; the snapshot files themselves live beside it in "snapshots".
//
// Every operation takes an open catalog connection and returns its result or
// the Database variant of AppError carrying SQLite's text. A connection is
// opened without SQLite's per-call mutex: the shared one is reached only
// through AppState's catalog lock, and the history backfill opens its own.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::catalog {

// The schema migrations in order: MIGRATIONS[n - 1] raises the schema from
// level n - 1 to n. The level is kept in the header field user_version.
inline constexpr int SCHEMA_LEVEL = 8;
extern const std::array<std::string_view, SCHEMA_LEVEL> MIGRATIONS;

// Opens (creating when missing) the catalog at `path`: WAL journal, foreign
// keys on, the host's busy wait; then brings the schema to SCHEMA_LEVEL, one
// committed migration at a time. A catalog at SCHEMA_LEVEL or above (written
// by a later version), or at a negative level, is used unchanged. A catalog
// created from level 0 gets the setting update_first_check "1". A failed
// migration is rolled back and returned; the level stays at the last one
// committed. The path is always a plain file name, never read as a URI.
Result<qv::sqlite::Connection> open(const std::filesystem::path& path);

// One setting's value; nothing when it has no row.
Result<std::optional<std::string>> setting(qv::sqlite::Connection& db, std::string_view key);
// Inserts the setting or replaces its value.
Result<void> set_setting(qv::sqlite::Connection& db, std::string_view key, std::string_view value);

inline constexpr std::string_view ACTIVE_SNAPSHOT_KEY = "active_snapshot";
// The active snapshot's id; nothing when none is active. The id need not name
// a snapshots row.
Result<std::optional<std::string>> active_id(qv::sqlite::Connection& db);
// Makes `id` the active snapshot (the import's commit, select_snapshot).
Result<void> set_active(qv::sqlite::Connection& db, std::string_view id);
// No snapshot active; succeeds when none was.
Result<void> clear_active(qv::sqlite::Connection& db);

// The file name of every snapshots row, in rowid order. Start-up sets aside the
// snapshot files that none of them names.
Result<std::vector<std::string>> snapshot_files(qv::sqlite::Connection& db);

}  // namespace qv::host::catalog
