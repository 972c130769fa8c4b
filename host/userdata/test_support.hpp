// What the user-data tests share: a harness whose snapshots can be given a
// career and a game date, and single-value catalog queries.
#pragma once

#include <filesystem>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/state.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::userdata::test {

// The first column of the first row as text, "" without a row, "NULL" for NULL.
inline std::string text_of(qv::sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt.step()) return "";
  return stmt.is_null(0) ? "NULL" : stmt.column_text(0);
}

inline std::string catalog_text(AppState& state, const std::string& sql) {
  auto db = state.catalog.lock();
  return text_of(*db, sql);
}

inline void catalog_exec(AppState& state, const std::string& sql) {
  auto db = state.catalog.lock();
  db->exec(sql);
}

// A career row (name "Career <id>") and no snapshot.
inline void add_career(AppState& state, const std::string& id) {
  catalog_exec(state, "INSERT INTO careers (id, name) VALUES ('" + id + "', 'Career " + id + "')");
}

// Sets a snapshot's career (created when missing) and game date.
inline void place(AppState& state, const std::string& snapshot_id, const std::string& career_id,
                  const std::string& game_date) {
  catalog_exec(state, "INSERT OR IGNORE INTO careers (id, name) VALUES ('" + career_id +
                          "', 'Career " + career_id + "')");
  catalog_exec(state, "UPDATE snapshots SET career_id = '" + career_id + "', game_date = '" +
                          game_date + "' WHERE id = '" + snapshot_id + "'");
  state.reset_active();
}

// A command's error object as JSON text, or what it answered instead.
inline std::string error_of(const qv::testing::CommandOutcome& out) {
  return out.kind == qv::testing::CommandOutcome::Kind::error ? out.error.dump()
                                                              : "not an error: " + out.reply;
}

// An empty snapshot file (the schema, no rows) at `file`.
inline std::filesystem::path empty_snapshot(const std::filesystem::path& file) {
  { qv::testing::SnapshotFixture fixture(file); }
  return file;
}

}  // namespace qv::host::userdata::test
