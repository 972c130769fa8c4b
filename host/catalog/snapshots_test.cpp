/*
 * Checks how snapshot rows get into the catalog, how they read back and which of them pruning
 * deletes. Tests build a NewSnapshot with row(), store it with add(), then look at it from two
 * sides: stored() shows the raw column as SQL text, info() the SnapshotInfo that callers get. To
 * try many stored values on one row, tests overwrite its columns with UPDATE statements and read
 * again. The fixture opens a catalog in its own temporary folder, so no rows carry over between
 * tests. Prune extends it with series of rows whose import times are set by hand.
 */
#include "host/catalog/snapshots.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"

namespace qv::host::catalog {
namespace {

using Json = nlohmann::ordered_json;
using qv::sqlite::Connection;
using test::open_ok;
using test::quoted;
using test::scalar;
using test::TempDir;

class SnapshotRows : public ::testing::Test {
 protected:
  SnapshotRows() : db(open_ok(dir / "catalog.sqlite")) {}

  // Derives the file name and hash from the id: "a" gives "a.sqlite" and "sha-a". Rows with
  // different ids therefore do not clash on the unique content hash, while they share one source
  // path unless the caller passes another.
  NewSnapshot row(const std::string& id, Json summary = Json::object(),
                  const std::string& path = "/saves/career.fm") {
    NewSnapshot r;
    r.id = id;
    r.file = id + ".sqlite";
    r.source_name = "career.fm";
    r.source_sha256 = "sha-" + id;
    r.source_path = path;
    r.summary = std::move(summary);
    r.source_size = 4096;
    // Larger than 2^53, so a trip through a double would lose digits and the comparison after
    // reading back would fail.
    r.source_mtime_ns = 1700000000123456789;
    return r;
  }

  // A failed ASSERT ends this helper, not the test that called it; the test is marked as failed
  // and runs on.
  void add(const NewSnapshot& r) {
    auto inserted = insert(db, r);
    ASSERT_TRUE(inserted) << inserted.error().text();
  }

  // quote() turns the value into an SQL literal, which keeps the stored type visible: the integer
  // 812 gives 812, the text gives '812' and a null gives NULL. An empty result means no row has
  // that id. The arguments go into the SQL unescaped, so pass plain literals.
  std::string stored(const std::string& id, const std::string& column) {
    return quoted(db, "SELECT quote(" + column + ") FROM snapshots WHERE id = '" + id + "'");
  }

  // Throws on a failed lookup as well as on a missing row, so a test can use the returned value
  // directly; GoogleTest reports the exception as a failure.
  SnapshotInfo info(const std::string& id) {
    auto found = find_by_id(db, id);
    if (!found || !*found) throw std::runtime_error("no row " + id);
    return std::move(**found);
  }

  // Must stay declared before db. Members are built in this order, so the folder exists when the
  // catalog opens, and destroyed in reverse, so the connection goes before its folder is deleted.
  TempDir dir;
  Connection db;
};

// Types count as well as values. A number written as 812.0 or 8.12e2 parses as a float and is
// stored as NULL although it is whole, and 9223372036854775808 is one past the largest signed
// 64-bit integer, so it gives NULL instead of wrapping. A missing manager or warnings key differs
// from the other columns: it stores the JSON text null, which quote() shows as 'null'.
TEST_F(SnapshotRows, InsertReadsTheSummaryByKeyAndType) {
  struct Case {
    const char* summary;
    const char* column;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"players": 812.0})", "players", "NULL"},
      {R"({"players": 812})", "players", "812"},
      {R"({"players": 8.12e2})", "players", "NULL"},
      {R"({"players": "812"})", "players", "NULL"},
      {R"({"clubs": 9223372036854775807})", "clubs", "9223372036854775807"},
      {R"({"clubs": 9223372036854775808})", "clubs", "NULL"},
      {R"({"schema_version": 34})", "schema_version", "34"},
      {R"({"known_build": "true"})", "known_build", "NULL"},
      {R"({"known_build": true})", "known_build", "1"},
      {R"({"known_build": false})", "known_build", "0"},
      {R"({"game_date": "2027-08-15"})", "game_date", "'2027-08-15'"},
      {R"({"game_date": 20270815})", "game_date", "NULL"},
      {R"({"build": "27.2.0+2531741"})", "build", "'27.2.0+2531741'"},
      {R"({"importer_version": null})", "importer_version", "NULL"},
      {R"({})", "manager_json", "'null'"},
      {R"({"manager": {"club_uid": "12", "name": "A B"}})", "manager_json",
       R"('{"club_uid":"12","name":"A B"}')"},
      {R"({})", "warnings_json", "'null'"},
      {R"({"warnings": ["one", "two"]})", "warnings_json", R"('["one","two"]')"},
      // A summary that is not an object is read as holding no key.
      {R"([1, 2])", "players", "NULL"},
      {R"("text")", "game_date", "NULL"},
      {R"(null)", "manager_json", "'null'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    // A fresh id per case, s0, s1 and so on, also gives a fresh hash, so the inserts do not
    // collide.
    const std::string id = "s" + std::to_string(n++);
    add(row(id, Json::parse(c.summary)));
    EXPECT_EQ(stored(id, c.column), c.stored);
  }
}

TEST_F(SnapshotRows, ANonObjectSummaryStoresNoSummaryValue) {
  add(row("a", Json::array({1, 2})));
  for (const char* column : {"game_date", "build", "known_build", "players", "clubs",
                             "importer_version", "schema_version"})
    EXPECT_EQ(stored("a", column), "NULL") << column;
  // Manager and warnings hold the JSON text null at this point, which must come out as no manager
  // and an empty list.
  const SnapshotInfo read = info("a");
  EXPECT_EQ(read.manager, std::nullopt);
  EXPECT_TRUE(read.warnings.empty());
}

TEST_F(SnapshotRows, TheOtherColumnsComeFromTheNewRow) {
  add(row("a"));
  const SnapshotInfo read = info("a");
  EXPECT_EQ(read.file, "a.sqlite");
  EXPECT_EQ(read.source_name, "career.fm");
  EXPECT_EQ(read.source_sha256, "sha-a");
  EXPECT_EQ(read.source_path, std::optional<std::string>("/saves/career.fm"));
  EXPECT_EQ(read.source_size, 4096);
  EXPECT_EQ(read.source_mtime_ns, std::optional<int64_t>(1700000000123456789));
  EXPECT_EQ(read.career_id, std::nullopt);
  // row() sets no value for this column; the insert leaves it at 0.
  EXPECT_EQ(stored("a", "history_recorded"), "0");
  EXPECT_EQ(read.imported_at.size(), 20u);  // 2026-03-01T18:04:55Z
  EXPECT_EQ(read.imported_at.back(), 'Z');

  // Same source path but its own hash: accepted, so one save file may have several snapshots. The
  // insert after it has a new id but reuses the hash sha-a, and the UNIQUE constraint refuses it.
  auto again = insert(db, row("a2", Json::object()));
  ASSERT_TRUE(again);
  NewSnapshot same_content = row("b");
  same_content.source_sha256 = "sha-a";
  auto duplicate = insert(db, same_content);
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().text().find("UNIQUE"), std::string::npos) << duplicate.error().text();
}

// A build on the known list reads as true even where the row says 0. Off the list the stored flag
// decides: NULL stays unset, 0 is false and a nonzero number such as 7 is true. The match is
// exact, so a trailing space or a missing last digit takes a build off the list.
TEST_F(SnapshotRows, KnownBuildIsTheListFirstThenWhatWasStored) {
  struct Case {
    const char* build;  // nullptr: NULL
    const char* known_build;
    std::optional<bool> read;
  };
  const Case cases[] = {
      {"27.2.0+2531741", "0", true},
      {"27.0.0+2486695", "NULL", true},
      {"27.3.0+2600412", "NULL", std::nullopt},
      {"27.3.0+2600412", "1", true},
      {"27.3.0+2600412", "0", false},
      {"27.2.0+2531741 ", "NULL", std::nullopt},  // another length
      {"27.2.0+253174", "0", false},
      {nullptr, "NULL", std::nullopt},
      {nullptr, "7", true},
  };
  add(row("a"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build ? c.build : "(none)");
    // known_build is spliced in as SQL text, which lets a case say NULL; the build is bound
    // because it may be absent.
    auto stmt =
        db.prepare("UPDATE snapshots SET build = ?1, known_build = " + std::string(c.known_build) +
                   " WHERE id = 'a'");
    if (c.build)
      stmt.bind(1, c.build);
    else
      stmt.bind_null(1);
    stmt.run();
    EXPECT_EQ(info("a").known_build, c.read);
  }
  // With neither a build nor a stored flag the answer is unset, not false.
  EXPECT_EQ(build_is_known(std::nullopt, std::nullopt), std::nullopt);
}

// Equality decides, not order: 33 and 35 are both stale, and so is a row with no version.
TEST_F(SnapshotRows, OnlyTheImportersSchemaVersionIsCurrent) {
  add(row("a"));
  for (const auto& [version, stale] : std::vector<std::pair<std::string, bool>>{
           {"33", true}, {"NULL", true}, {"34", false}, {"35", true}}) {
    db.exec("UPDATE snapshots SET schema_version = " + version);
    EXPECT_EQ(info("a").stale, stale) << version;
  }
}

// Bad JSON does not fail the read. Manager is present when the text parses as one value other than
// null, so '[]' counts, while '{} {}' does not because more text follows the first value. Warnings
// are all or nothing: in '["a", 1]' the number drops the "a" too, and an object gives an empty
// list.
TEST_F(SnapshotRows, ManagerAndWarningsThatDoNotParseReadAsNothing) {
  struct Case {
    const char* manager_json;  // SQL literal
    bool has_manager;
    const char* warnings_json;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"'{\"club_uid\": \"5\"}'", true, "'[\"a\", \"b\"]'", {"a", "b"}},
      {"'null'", false, "'null'", {}},
      {"NULL", false, "NULL", {}},
      {"'{\"club_uid\": '", false, "'[\"a\", 1]'", {}},
      {"'[]'", true, "'{\"a\": \"b\"}'", {}},
      {"'{} {}'", false, "'[\"a\"] x'", {}},
  };
  add(row("a"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manager_json);
    db.exec(std::string("UPDATE snapshots SET manager_json = ") + c.manager_json +
            ", warnings_json = " + c.warnings_json);
    const SnapshotInfo read = info("a");
    EXPECT_EQ(read.manager.has_value(), c.has_manager);
    EXPECT_EQ(read.warnings, c.warnings);
  }
}

TEST_F(SnapshotRows, ARowWithoutARequiredValueFailsTheRead) {
  // Literals make up the result row, so row_to_info meets a NULL file without the table having to
  // accept one.
  auto stmt = db.prepare(
      "SELECT 'a' AS id, NULL AS file, 'n' AS source_name, 'h' AS source_sha256, "
      "'2026-01-01T00:00:00Z' AS imported_at, 1 AS source_size");
  ASSERT_TRUE(stmt.step());
  auto read = row_to_info(stmt);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code(), "DATABASE");
}

TEST_F(SnapshotRows, FindByHashAndTouchSource) {
  add(row("a"));
  // No match is a successful result that holds nothing, which is why the outer value can be
  // dereferenced.
  EXPECT_EQ(*find_by_hash(db, "sha-unknown"), std::nullopt);
  auto found = find_by_hash(db, "sha-a");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, "a");

  // The path is followed by the modification time, then the size; 42 and 8192 differ, so a swap
  // would show in the checks below.
  ASSERT_TRUE(touch_source(db, "a", "/elsewhere/career.fm", 42, 8192));
  ASSERT_TRUE(touch_source(db, "missing", "/x", 1, 1));  // no row: nothing happens
  const SnapshotInfo read = info("a");
  EXPECT_EQ(read.source_path, std::optional<std::string>("/elsewhere/career.fm"));
  EXPECT_EQ(read.source_mtime_ns, std::optional<int64_t>(42));
  EXPECT_EQ(read.source_size, 8192);
}

// Compares the whole dumped text. ordered_json keeps insertion order, so renaming, moving or
// adding a key breaks this test.
TEST(SnapshotInfoJson, FourteenKeysInOrderWithNullsWritten) {
  SnapshotInfo info;
  info.id = "0b7c4a44-5f7e-4f1e-9b3c-3a6f3c1d2e10";
  info.source_name = "career.fm";
  info.source_sha256 = std::string(64, 'a');
  info.game_date = "2027-08-15";
  info.build = "27.2.0+2531741";
  info.known_build = true;
  info.manager = Json::parse(R"({"club_uid": "12", "name": "A B"})");
  info.players = 812;
  info.warnings = {"one"};
  info.imported_at = "2026-03-01T18:04:55Z";
  info.schema_version = 34;
  info.stale = false;
  // This and the next three fields stay out of the JSON: they are set here, yet the expected text
  // has none of them.
  info.file = "x.sqlite";
  info.source_path = "/saves/career.fm";
  info.source_mtime_ns = 5;
  info.source_size = 6;
  EXPECT_EQ(to_json(info).dump(),
            R"({"id":"0b7c4a44-5f7e-4f1e-9b3c-3a6f3c1d2e10","sourceName":"career.fm",)"
            R"("sourceSha256":")" +
                std::string(64, 'a') +
                R"(","gameDate":"2027-08-15","build":"27.2.0+2531741","knownBuild":true,)"
                R"("manager":{"club_uid":"12","name":"A B"},"players":812,"clubs":null,)"
                R"("warnings":["one"],"importedAt":"2026-03-01T18:04:55Z","schemaVersion":34,)"
                R"("stale":false,"careerId":null})");

  // A default record still writes its keys, with null for unset values and [] for warnings, and it
  // counts as stale.
  const SnapshotInfo empty;
  const Json blank = empty;
  EXPECT_EQ(blank.size(), 14u);
  EXPECT_EQ(blank.dump(),
            R"({"id":"","sourceName":"","sourceSha256":"","gameDate":null,"build":null,)"
            R"("knownBuild":null,"manager":null,"players":null,"clubs":null,"warnings":[],)"
            R"("importedAt":"","schemaVersion":null,"stale":true,"careerId":null})");
}

// The "done" line of a real worker run, kept as it was written: a world from
// "quorvane-savegen --players 60 --seed 22" with its language database under
// HOME, imported by run_import.
TEST_F(SnapshotRows, TheSummaryOfARealDoneLineMakesACurrentRow) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/host/catalog/testdata/done_line.json");
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream text;
  text << in.rdbuf();
  const Json done = Json::parse(text.str());
  // Stops here if the fixture holds another kind of line, since the summary checks below would
  // mean nothing.
  ASSERT_EQ(done["type"], "done");
  const Json& summary = done["summary"];
  add(row("real", summary));

  const SnapshotInfo read = info("real");
  EXPECT_EQ(read.players, std::optional<int64_t>(60));
  EXPECT_EQ(read.clubs, std::optional<int64_t>(2));
  EXPECT_EQ(read.game_date, std::optional<std::string>("2026-11-14"));
  EXPECT_EQ(read.build, std::optional<std::string>("27.0.0+2493426"));
  EXPECT_EQ(read.known_build, std::optional<bool>(true));
  ASSERT_TRUE(read.manager);
  EXPECT_EQ((*read.manager)["club_uid"], "1208");
  EXPECT_EQ(*read.manager, summary["manager"]);
  EXPECT_EQ(read.warnings,
            std::vector<std::string>{"Club finances skipped for 1 clubs whose sponsor lists failed "
                                     "checks: Wichita Republic"});
  EXPECT_EQ(read.schema_version, std::optional<int64_t>(34));
  // Holds while the importer's schema version is 34, as in the fixture; raising it makes this row
  // stale.
  EXPECT_FALSE(read.stale);
}

// Gives rows known ages, because import times are stored in whole seconds and rows inserted in one
// run could share one.
class Prune : public SnapshotRows {
 protected:
  // Rows of `path` imported one minute apart, oldest first: "<prefix>1" is
  // the oldest.
  void add_series(const std::string& prefix, int count, const std::optional<std::string>& path) {
    for (int i = 1; i <= count; ++i) {
      const std::string id = prefix + std::to_string(i);
      // The path goes in as "" first because row() takes a plain string; the UPDATE then sets the
      // real path, or NULL when there is none.
      add(row(id, Json::object(), path.value_or("")));
      auto stmt = db.prepare(
          "UPDATE snapshots SET source_path = ?2, "
          "imported_at = strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', ?3) WHERE id = ?1");
      // With i = 2 the modifier is "+2 minutes", which gives 2026-01-01T00:02:00Z.
      stmt.bind(1, id).bind(2, path).bind(3, "+" + std::to_string(i) + " minutes");
      stmt.run();
    }
  }
  // An SQL = does not match NULL, so rows without a path are not counted here.
  int64_t rows_of(const std::string& path) {
    return scalar(db, "SELECT count(*) FROM snapshots WHERE source_path = '" + path + "'");
  }
};

// Seven rows with five kept leaves p2 and p1 for deletion; p2 is active and spared, so six remain.
// The active row is kept on top of the count and does not push out p3.
TEST_F(Prune, KeepsTheNewestAndTheActiveSnapshot) {
  add_series("p", 7, "/saves/a.fm");
  ASSERT_TRUE(set_active(db, "p2"));  // the sixth newest
  auto deleted = prune(db, "/saves/a.fm", 5);
  ASSERT_TRUE(deleted) << deleted.error().text();
  EXPECT_EQ(*deleted, std::vector<std::string>{"p1.sqlite"});
  EXPECT_EQ(rows_of("/saves/a.fm"), 6);
  EXPECT_TRUE(info("p2").id == "p2");
}

// Keeping as many rows as exist, or more, deletes nothing. Keeping three of five then returns p2
// before p1: deleted files are listed from newest to oldest.
TEST_F(Prune, DeletesNothingWithinTheKeptCount) {
  add_series("p", 5, "/saves/a.fm");
  EXPECT_TRUE(prune(db, "/saves/a.fm", 5)->empty());
  EXPECT_TRUE(prune(db, "/saves/a.fm", 9)->empty());
  EXPECT_EQ(rows_of("/saves/a.fm"), 5);
  auto older_first = prune(db, "/saves/a.fm", 3);
  EXPECT_EQ(*older_first, (std::vector<std::string>{"p2.sqlite", "p1.sqlite"}));
}

TEST_F(Prune, NeverTouchesOtherPathsOrRowsWithoutAPath) {
  add_series("a", 3, "/saves/a.fm");
  add_series("b", 3, "/saves/b.fm");
  add_series("n", 3, std::nullopt);
  EXPECT_EQ(*prune(db, "/saves/a.fm", 1), (std::vector<std::string>{"a2.sqlite", "a1.sqlite"}));
  EXPECT_EQ(rows_of("/saves/b.fm"), 3);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM snapshots WHERE source_path IS NULL"), 3);
  // Even with a kept count of 0, a path without rows gives an empty list, not an error.
  EXPECT_TRUE(prune(db, "/saves/none.fm", 0)->empty());
}

// Both rows are forced to one import time, so insertion order breaks the tie and "first" goes.
TEST_F(Prune, OfTwoEqualImportTimesTheLaterInsertIsNewer) {
  add(row("first"));
  add(row("second"));
  db.exec("UPDATE snapshots SET imported_at = '2026-01-01T00:00:00Z'");
  EXPECT_EQ(*prune(db, "/saves/career.fm", 1), std::vector<std::string>{"first.sqlite"});
}

}  // namespace
}  // namespace qv::host::catalog
