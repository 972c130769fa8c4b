/*
 * Exercises opening, migrating and reading the catalog, mostly on real files in temporary folders,
 * since the WAL log and the stored level belong to a file. Older catalogs are made with
 * build_to_level or raw connections, then passed to open(), and the result is inspected through
 * plain SQL. The small helpers read the schema from SQLite itself, so the expectations do not lean
 * on the code under test.
 */
#include "host/catalog/catalog.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/snapshots.hpp"
#include "host/catalog/test_support.hpp"

namespace qv::host::catalog {
namespace {

using qv::sqlite::Connection;
using test::build_to_level;
using test::open_ok;
using test::quoted;
using test::scalar;
using test::TempDir;

int64_t level_of(Connection& db) {
  return scalar(db, "PRAGMA user_version");
}

// Looks the name up in SQLite's own schema table. step() is true only when a row comes back, so a
// missing table is a plain false and not an error.
bool table_exists(Connection& db, const std::string& name) {
  auto stmt = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  stmt.bind(1, name);
  return stmt.step();
}

std::vector<std::string> columns_of(Connection& db, const std::string& table) {
  std::vector<std::string> names;
  auto stmt = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  stmt.bind(1, table);
  while (stmt.step()) names.push_back(stmt.column_text(0));
  return names;
}

// Pins the whole schema that a fresh catalog ends with. A new migration must raise the level here
// and add its tables and columns.
TEST(CatalogOpen, MissingFileIsCreatedAtTheCurrentLevel) {
  TempDir dir;
  Connection db = open_ok(dir / "catalog.sqlite");
  EXPECT_EQ(level_of(db), 8);
  EXPECT_EQ(*setting(db, "update_first_check"), std::optional<std::string>("1"));
  for (const char* table :
       {"snapshots", "settings", "careers", "shortlists", "shortlist_members", "player_notes",
        "saved_searches", "player_history", "player_latest", "staff_list_members", "role_weights"})
    EXPECT_TRUE(table_exists(db, table)) << table;
  // Added columns are appended, so the physical order is the migrations' order.
  EXPECT_EQ(columns_of(db, "snapshots"),
            (std::vector<std::string>{"id", "file", "source_name", "source_sha256", "source_size",
                                      "game_date", "build", "known_build", "manager_json",
                                      "players", "clubs", "warnings_json", "importer_version",
                                      "imported_at", "schema_version", "source_path",
                                      "source_mtime_ns", "career_id", "history_recorded"}));
  // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have a NULL sql and are left out, so the
  // zero means that no index made by CREATE INDEX remains.
  EXPECT_EQ(
      scalar(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 0);
}

// The journal mode is stored in the file, but foreign_keys and busy_timeout belong to a
// connection. Checking the second one shows that open() sets them again on a catalog that needs no
// migration.
TEST(CatalogOpen, EveryConnectionHasWalForeignKeysAndTheBusyWait) {
  TempDir dir;
  Connection first = open_ok(dir / "catalog.sqlite");
  Connection second = open_ok(dir / "catalog.sqlite");
  for (Connection* db : {&first, &second}) {
    EXPECT_EQ(quoted(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(scalar(*db, "PRAGMA busy_timeout"), 5000);
  }
}

TEST(CatalogOpen, LevelFiveReceivesOnlyTheLaterMigrations) {
  TempDir dir;
  build_to_level(dir / "catalog.sqlite", 5);
  Connection db = open_ok(dir / "catalog.sqlite");
  EXPECT_EQ(level_of(db), 8);
  // The setting is written only for a catalog that starts at level 0, so one raised from level 5
  // to 8 has no such row.
  EXPECT_EQ(*setting(db, "update_first_check"), std::nullopt);
  EXPECT_TRUE(table_exists(db, "player_history"));
  EXPECT_TRUE(table_exists(db, "role_weights"));
}

TEST(CatalogOpen, ShortlistsMadeBeforeKindExistedAreLists) {
  TempDir dir;
  build_to_level(dir / "catalog.sqlite", 4);
  {
    // A raw connection keeps the file at level 4 while the rows go in; open() would have migrated
    // it first. It closes with the block, before the real open.
    Connection old((dir / "catalog.sqlite").string());
    old.exec(
        "INSERT INTO careers (id, name) VALUES ('c1', 'Career');"
        "INSERT INTO shortlists (id, career_id, name) VALUES ('s1', 'c1', 'Targets'),"
        " ('s2', 'c1', 'Loans');");
  }
  Connection db = open_ok(dir / "catalog.sqlite");
  // Both rows were inserted without a kind, so the value 'list' must come from the migration.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM shortlists WHERE kind = 'list'"), 2);
}

// Covers the edges of the rule that only levels 0 to 7 are migrated: 8 is current, 9 is later and
// -1 is negative.
TEST(CatalogOpen, CurrentLaterAndNegativeLevelsAreLeftAlone) {
  for (int level : {8, 9, -1}) {
    SCOPED_TRACE(level);
    TempDir dir;
    {
      Connection raw((dir / "catalog.sqlite").string());
      // The file holds nothing but this table, so a settings or snapshots table after open() would
      // show that a migration had run.
      raw.exec("CREATE TABLE marker (x);");
      raw.exec("PRAGMA user_version = " + std::to_string(level));
    }
    Connection db = open_ok(dir / "catalog.sqlite");
    EXPECT_EQ(level_of(db), level);
    EXPECT_FALSE(table_exists(db, "settings"));
    EXPECT_FALSE(table_exists(db, "snapshots"));
  }
}

// A migration and its level change must commit together or not at all. The failure is forced at
// the second statement, so the first one has already done work that the rollback has to undo.
TEST(CatalogOpen, AFailedMigrationKeepsThePreviousLevelWhole) {
  TempDir dir;
  build_to_level(dir / "catalog.sqlite", 5);
  {
    Connection raw((dir / "catalog.sqlite").string());
    raw.exec("CREATE TABLE player_latest (x);");  // migration 6's second statement fails
  }
  auto failed = open(dir / "catalog.sqlite");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
  EXPECT_NE(failed.error().text().find("player_latest"), std::string::npos)
      << failed.error().text();

  Connection raw((dir / "catalog.sqlite").string());
  EXPECT_EQ(level_of(raw), 5);
  // player_history is absent although the failure came only at player_latest, which shows that the
  // earlier part of the migration was undone.
  EXPECT_FALSE(table_exists(raw, "player_history"));
  const auto columns = columns_of(raw, "snapshots");
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "history_recorded"), 0);

  // The next open carries on from level 5 once the obstacle is gone.
  raw.exec("DROP TABLE player_latest;");
  Connection db = open_ok(dir / "catalog.sqlite");
  EXPECT_EQ(level_of(db), 8);
}

// SQLite creates a missing database file but not its folder, so this open fails and comes back as
// an error value, not an exception.
TEST(CatalogOpen, AFolderThatDoesNotExistIsAnError) {
  TempDir dir;
  auto db = open(dir / "missing" / "catalog.sqlite");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().code(), "DATABASE");
}

TEST(CatalogSchema, ForeignKeysAreEnforced) {
  TempDir dir;
  Connection db = open_ok(dir / "catalog.sqlite");
  // Career 'nobody' does not exist. SQLite would accept the row if foreign keys were off on this
  // connection.
  EXPECT_THROW(db.exec("INSERT INTO shortlists (id, career_id, name) VALUES ('s1', 'nobody', 'x')"),
               qv::sqlite::SqliteError);

  // Career c1 gets a row in every table that hangs on a career or a list. Career c2 has one list
  // with one player, as the part that must survive.
  db.exec(
      "INSERT INTO careers (id, name) VALUES ('c1', 'Career'), ('c2', 'Other');"
      "INSERT INTO shortlists (id, career_id, name) VALUES ('s1', 'c1', 'Targets'),"
      " ('s2', 'c2', 'Kept');"
      "INSERT INTO shortlist_members (shortlist_id, player_uid) VALUES ('s1', '7'), ('s2', '8');"
      "INSERT INTO staff_list_members (shortlist_id, staff_uid) VALUES ('s1', '9');"
      "INSERT INTO player_notes (career_id, player_uid, note) VALUES ('c1', '7', 'quick');"
      "INSERT INTO saved_searches (id, career_id, name, query_json) VALUES ('q1', 'c1', 'n', '{}');"
      "INSERT INTO player_history (career_id, player_uid, game_date) VALUES ('c1', '7', "
      "'2027-01-01');"
      "INSERT INTO player_latest (career_id, player_uid, game_date) VALUES ('c1', '7', "
      "'2027-01-01');"
      "INSERT INTO snapshots (id, file, source_name, source_sha256, source_size, career_id)"
      " VALUES ('snap', 'snap.sqlite', 'a.fm', 'h', 1, 'c1');");

  // A snapshot of the career blocks its delete: snapshots do not cascade.
  EXPECT_THROW(db.exec("DELETE FROM careers WHERE id = 'c1'"), qv::sqlite::SqliteError);

  // Clearing career_id removes the reference that blocked the delete. The members of s1 name only
  // the shortlist, so they go in two steps: the career takes the list, and the list takes its
  // members.
  db.exec("UPDATE snapshots SET career_id = NULL; DELETE FROM careers WHERE id = 'c1';");
  // Career c2 and its list stay.
  const std::pair<const char*, int64_t> left[] = {
      {"shortlists", 1},    {"shortlist_members", 1}, {"staff_list_members", 0},
      {"player_notes", 0},  {"saved_searches", 0},    {"player_history", 0},
      {"player_latest", 0},
  };
  for (const auto& [table, rows] : left)
    EXPECT_EQ(scalar(db, std::string("SELECT count(*) FROM ") + table), rows) << table;
  // The counts alone would also fit if the wrong list had survived, so the remaining id is checked
  // too.
  EXPECT_EQ(quoted(db, "SELECT id FROM shortlists"), "s2");
}

// An absent row and a row with empty text are different answers. The second write to a key must
// replace the row, which the count of 1 confirms.
TEST(CatalogSettings, ReadUpsertAndTheActiveSnapshot) {
  TempDir dir;
  Connection db = open_ok(dir / "catalog.sqlite");
  EXPECT_EQ(*setting(db, "saves_folder"), std::nullopt);
  ASSERT_TRUE(set_setting(db, "saves_folder", ""));
  EXPECT_EQ(*setting(db, "saves_folder"), std::optional<std::string>(""));  // a row, empty
  ASSERT_TRUE(set_setting(db, "saves_folder", "/home/me/saves"));
  EXPECT_EQ(*setting(db, "saves_folder"), std::optional<std::string>("/home/me/saves"));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM settings WHERE key = 'saves_folder'"), 1);

  EXPECT_EQ(*active_id(db), std::nullopt);
  EXPECT_TRUE(clear_active(db));  // nothing to clear
  ASSERT_TRUE(set_active(db, "a"));
  ASSERT_TRUE(set_active(db, "b"));
  EXPECT_EQ(*active_id(db), std::optional<std::string>("b"));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM settings WHERE key = 'active_snapshot'"), 1);
  ASSERT_TRUE(clear_active(db));
  EXPECT_EQ(*active_id(db), std::nullopt);
}

TEST(CatalogSettings, ErrorsComeBackAsDatabaseErrors) {
  // Without a settings table each statement below fails inside SQLite, and the failure must reach
  // the caller as a Result and not as an exception.
  Connection db(":memory:");  // no schema
  auto value = setting(db, "theme");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().code(), "DATABASE");
  EXPECT_FALSE(set_setting(db, "theme", "dark"));
  EXPECT_FALSE(active_id(db));
  EXPECT_FALSE(clear_active(db));
}

TEST(CatalogSnapshotFiles, NamesEveryRowsFileAndNothingElse) {
  TempDir dir;
  Connection db = open_ok(dir / "catalog.sqlite");
  // No rows gives a successful, empty list, which a caller can tell apart from a failed read.
  EXPECT_TRUE(snapshot_files(db)->empty());
  db.exec(
      "INSERT INTO snapshots (id, file, source_name, source_sha256, source_size) VALUES"
      " ('a', 'a.sqlite', 'x.fm', 'h1', 1), ('b', 'b.sqlite', 'x.fm', 'h2', 1),"
      " ('c', 'c.sqlite', 'y.fm', 'h3', 1);"
      "INSERT INTO settings (key, value) VALUES ('active_snapshot', 'z');");
  EXPECT_EQ(*snapshot_files(db), (std::vector<std::string>{"a.sqlite", "b.sqlite", "c.sqlite"}));
}

}  // namespace
}  // namespace qv::host::catalog
