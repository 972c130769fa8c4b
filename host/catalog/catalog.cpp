#include "host/catalog/catalog.hpp"

#include "host/base/first_column_texts.hpp"
#include "host/core/connection.hpp"

namespace qv::host::catalog {

// The timestamps that the database fills in itself: UTC to the second.
#define QV_UTC_DEFAULT "DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))"

// The entry at index n - 1 takes a database from level n - 1 to level n. A file past a level never
// runs that entry again, so a schema change needs a new entry and a higher SCHEMA_LEVEL; an edit
// to an old entry reaches only files still below it. Columns added as NOT NULL carry a default
// because SQLite needs a value for rows already stored. snapshots.career_id has no ON DELETE
// action, so with foreign keys on, a career cannot be deleted while a snapshot refers to it.
const std::array<std::string_view, SCHEMA_LEVEL> MIGRATIONS = {
    // 1
    "CREATE TABLE snapshots ("
    " id TEXT PRIMARY KEY,"
    " file TEXT NOT NULL,"
    " source_name TEXT NOT NULL,"
    " source_sha256 TEXT NOT NULL UNIQUE,"
    " source_size INTEGER NOT NULL,"
    " game_date TEXT,"
    " build TEXT,"
    " known_build INTEGER,"
    " manager_json TEXT,"
    " players INTEGER,"
    " clubs INTEGER,"
    " warnings_json TEXT,"
    " importer_version TEXT,"
    " imported_at TEXT NOT NULL " QV_UTC_DEFAULT
    ");"
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);",
    // 2
    "ALTER TABLE snapshots ADD COLUMN schema_version INTEGER;",
    // 3
    "ALTER TABLE snapshots ADD COLUMN source_path TEXT;"
    "ALTER TABLE snapshots ADD COLUMN source_mtime_ns INTEGER;",
    // 4
    "CREATE TABLE careers ("
    " id TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " identity_key TEXT UNIQUE,"
    " manager_name TEXT,"
    " club_uid TEXT,"
    " club_name TEXT,"
    " confirmed INTEGER NOT NULL DEFAULT 0,"
    " created_at TEXT NOT NULL " QV_UTC_DEFAULT
    ");"
    "ALTER TABLE snapshots ADD COLUMN career_id TEXT REFERENCES careers(id);"
    "CREATE TABLE shortlists ("
    " id TEXT PRIMARY KEY,"
    " career_id TEXT NOT NULL REFERENCES careers(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " created_at TEXT NOT NULL " QV_UTC_DEFAULT
    ");"
    "CREATE TABLE shortlist_members ("
    " shortlist_id TEXT NOT NULL REFERENCES shortlists(id) ON DELETE CASCADE,"
    " player_uid TEXT NOT NULL,"
    " player_name TEXT,"
    " unique_id TEXT,"
    " priority INTEGER NOT NULL DEFAULT 0,"
    " added_at TEXT NOT NULL " QV_UTC_DEFAULT
    ","
    " PRIMARY KEY (shortlist_id, player_uid)"
    ");"
    "CREATE TABLE player_notes ("
    " career_id TEXT NOT NULL REFERENCES careers(id) ON DELETE CASCADE,"
    " player_uid TEXT NOT NULL,"
    " player_name TEXT,"
    " note TEXT NOT NULL,"
    " updated_at TEXT NOT NULL " QV_UTC_DEFAULT
    ","
    " PRIMARY KEY (career_id, player_uid)"
    ");"
    "CREATE TABLE saved_searches ("
    " id TEXT PRIMARY KEY,"
    " career_id TEXT NOT NULL REFERENCES careers(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " query_json TEXT NOT NULL,"
    " created_at TEXT NOT NULL " QV_UTC_DEFAULT ");",
    // 5
    "ALTER TABLE shortlists ADD COLUMN kind TEXT NOT NULL DEFAULT 'list';",
    // 6
    "CREATE TABLE player_history ("
    " career_id TEXT NOT NULL REFERENCES careers(id) ON DELETE CASCADE,"
    " player_uid TEXT NOT NULL,"
    " game_date TEXT NOT NULL,"
    " ca INTEGER,"
    " pa INTEGER,"
    " value INTEGER,"
    " club_name TEXT,"
    " PRIMARY KEY (career_id, player_uid, game_date)"
    ") WITHOUT ROWID;"
    "CREATE TABLE player_latest ("
    " career_id TEXT NOT NULL REFERENCES careers(id) ON DELETE CASCADE,"
    " player_uid TEXT NOT NULL,"
    " game_date TEXT NOT NULL,"
    " ca INTEGER,"
    " pa INTEGER,"
    " value INTEGER,"
    " club_name TEXT,"
    " PRIMARY KEY (career_id, player_uid)"
    ") WITHOUT ROWID;"
    "ALTER TABLE snapshots ADD COLUMN history_recorded INTEGER NOT NULL DEFAULT 0;",
    // 7
    "CREATE TABLE staff_list_members ("
    " shortlist_id TEXT NOT NULL REFERENCES shortlists(id) ON DELETE CASCADE,"
    " staff_uid TEXT NOT NULL,"
    " staff_name TEXT,"
    " added_at TEXT NOT NULL " QV_UTC_DEFAULT
    ","
    " PRIMARY KEY (shortlist_id, staff_uid)"
    ");",
    // 8
    "CREATE TABLE role_weights ("
    " kind TEXT NOT NULL,"
    " role_id TEXT NOT NULL,"
    " weights_json TEXT NOT NULL,"
    " PRIMARY KEY (kind, role_id)"
    ");",
};

#undef QV_UTC_DEFAULT

Result<qv::sqlite::Connection> open(const std::filesystem::path& path) {
  return capture([&]() -> Result<qv::sqlite::Connection> {
    qv::sqlite::Connection db(path.string(), qv::sqlite::Connection::Mode::ReadWriteCreate,
                              qv::sqlite::Connection::Threads::OneThread);
    apply_busy_timeout(db);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");

    // A new database reports 0. Reading inside a lambda ends the statement's life before the
    // migrations change the schema.
    const int64_t level = [&] {
      auto stmt = db.prepare("PRAGMA user_version");
      stmt.step();
      return stmt.column_int(0);
    }();
    // A database at this level or a later one is returned with its schema untouched. So is one
    // with a negative level, which would otherwise index before the start of MIGRATIONS.
    if (level >= SCHEMA_LEVEL || level < 0) return db;

    // A file at level 5 starts with n = 6, the entry at index 5, which creates player_history.
    for (int64_t n = level + 1; n <= SCHEMA_LEVEL; ++n) {
      // Each level has its own transaction: if level 7 fails, level 6 stays committed and the next
      // open resumes at 7.
      qv::sqlite::Transaction migration(db);  // deferred BEGIN; rolled back on a throw
      db.exec(MIGRATIONS[static_cast<size_t>(n - 1)]);
      db.exec("PRAGMA user_version = " + std::to_string(n));
      migration.commit();
    }
    // level still holds what was read before the loop, so 0 means the whole schema was built in
    // this call.
    if (level == 0) {
      Result<void> stored = set_setting(db, "update_first_check", "1");
      // set_setting reports failure in its Result and not by a throw, so the error has to be
      // handed on here.
      if (!stored) return std::move(stored).error();
    }
    return db;
  });
}

// An empty optional means that the key has no row.
Result<std::optional<std::string>> setting(qv::sqlite::Connection& db, std::string_view key) {
  return capture([&] {
    auto stmt = db.prepare("SELECT value FROM settings WHERE key = ?1");
    stmt.bind(1, key);
    std::optional<std::string> value;
    // A row holding NULL reads as an empty text: the row is there.
    if (stmt.step()) value = stmt.column_text(0);
    return value;
  });
}

Result<void> set_setting(qv::sqlite::Connection& db, std::string_view key, std::string_view value) {
  return capture([&] {
    // key is the primary key, so a second write to the same key runs into the conflict clause and
    // replaces the value in place, leaving one row per key.
    auto stmt = db.prepare(
        "INSERT INTO settings (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bind(1, key).bind(2, value);
    stmt.run();
  });
}

// Gives nothing when no snapshot is active, the state that clear_active leaves.
Result<std::optional<std::string>> active_id(qv::sqlite::Connection& db) {
  return capture([&] {
    auto stmt = db.prepare("SELECT value FROM settings WHERE key = 'active_snapshot'");
    std::optional<std::string> id;
    if (stmt.step()) id = stmt.column_text(0);
    return id;
  });
}

// No foreign key ties the stored value to snapshots.id, so the id is written without a check that
// such a snapshot exists.
Result<void> set_active(qv::sqlite::Connection& db, std::string_view id) {
  return capture([&] {
    auto stmt = db.prepare(
        "INSERT INTO settings (key, value) VALUES ('active_snapshot', ?1) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bind(1, id);
    stmt.run();
  });
}

Result<void> clear_active(qv::sqlite::Connection& db) {
  // Removes the row instead of blanking it, because active_id would return an empty value as an
  // id. Deleting an absent row is no error.
  return capture([&] { db.exec("DELETE FROM settings WHERE key = 'active_snapshot'"); });
}

Result<std::vector<std::string>> snapshot_files(qv::sqlite::Connection& db) {
  return capture([&] {
    // A TEXT primary key leaves the table its implicit rowid, which gives the order here; a
    // WITHOUT ROWID table would not have one.
    auto stmt = db.prepare("SELECT file FROM snapshots ORDER BY rowid");
    return first_column_texts(stmt);
  });
}

}  // namespace qv::host::catalog
