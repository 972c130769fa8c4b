/*
 * Runs the backfill against a real SQLite catalog in a fresh folder, with the recording service
 * replaced by a stub that logs the ids it is given. Tests build the catalog with make_catalog and
 * add_row, call run() for the error text, and compare that text and the logged ids.
 */
#include "host/core/history_backfill.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/core/test_support.hpp"

namespace qv::host::history {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;

class BackfillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::fresh_test_root("qv_backfill_");
    fs::create_directories(root_ / "snapshots");
    services_.catalog_open = [this](const fs::path& file) -> Result<Connection> {
      opened_ = true;
      return capture([&] { return Connection(file.string()); });
    };
    services_.history_record = [this](Connection&, const std::string& id,
                                      const fs::path& file) -> Result<int64_t> {
      // The fixture names each snapshot file after its id, so the expected path follows from the
      // id alone.
      EXPECT_EQ(file, root_ / "snapshots" / (id + ".sqlite"));
      // Logged before the failure below, so a failing recording still shows as attempted.
      recorded_.push_back(id);
      if (id == "fails") return AppError::coded(codes::NO_CAREER, "no career here");
      return int64_t{3};
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  void make_catalog() {
    Connection db((root_ / "catalog.sqlite").string());
    db.exec(
        "CREATE TABLE snapshots (id TEXT, file TEXT, game_date TEXT, imported_at TEXT, "
        "history_recorded INTEGER, career_id TEXT)");
  }
  void add_row(const std::string& id, const char* game_date, const char* imported_at, int recorded,
               const char* career, bool with_file = true) {
    Connection db((root_ / "catalog.sqlite").string());
    // A null career is bound as SQL NULL, which the work list's IS NOT NULL condition filters out.
    db.prepare("INSERT INTO snapshots VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id)
        .bind(2, id + ".sqlite")
        .bind(3, game_date)
        .bind(4, imported_at)
        .bind(5, recorded)
        .bind(6, career ? std::optional<std::string>(career) : std::nullopt)
        .run();
    // The content is not a database; the backfill checks only that the file exists, and the stub
    // does not open it.
    if (with_file) std::ofstream(root_ / "snapshots" / (id + ".sqlite")) << "x";
  }
  std::string run() {
    std::ostringstream err;
    backfill(root_, services_, err);
    return err.str();
  }

  fs::path root_;
  BackfillServices services_;
  std::vector<std::string> recorded_;
  bool opened_ = false;
};

TEST_F(BackfillTest, RecordsInGameDateThenImportOrderAndGoesOnAfterAFailure) {
  make_catalog();
  // Insertion order differs from the expected order, so the result has to come from the ORDER BY:
  // "first" and "second" share 2026-07-01 and are separated by import time.
  add_row("late", "2026-09-01", "2026-01-01T00:00:00Z", 0, "k1");
  add_row("fails", "2026-08-01", "2026-01-01T00:00:00Z", 0, "k1");
  add_row("second", "2026-07-01", "2026-01-02T00:00:00Z", 0, "k1");
  add_row("first", "2026-07-01", "2026-01-01T00:00:00Z", 0, "k2");
  // This row and "done" have the earliest game date and would lead the list if the WHERE clause
  // let them through.
  add_row("no_career", "2026-06-01", "2026-01-01T00:00:00Z", 0, nullptr);
  add_row("done", "2026-06-01", "2026-01-01T00:00:00Z", 1, "k1");
  add_row("missing", "2026-08-15", "2026-01-01T00:00:00Z", 0, "k1", /*with_file=*/false);

  const std::string err = run();
  // "missing", dated 2026-08-15, belongs between "fails" and "late", but the existence check keeps
  // it from reaching the stub.
  EXPECT_EQ(recorded_, (std::vector<std::string>{"first", "second", "fails", "late"}));
  const std::string missing_text =
      std::make_error_code(std::errc::no_such_file_or_directory).message();
  // The lines follow the work list: the 2026-08-01 failure comes before the 2026-08-15 one.
  EXPECT_EQ(err,
            "quorvane history backfill fails: no career here\n"
            "quorvane history backfill missing: file error: " +
                missing_text + "\n");
  // Attaching a file that is not there would have created it empty.
  EXPECT_FALSE(fs::exists(root_ / "snapshots" / "missing.sqlite"));
}

TEST_F(BackfillTest, AnUnreadableWorkListRecordsNothing) {
  // The temporary connection closes at the end of the statement, before the backfill opens the
  // same file.
  Connection((root_ / "catalog.sqlite").string()).exec("CREATE TABLE other (x)");
  EXPECT_EQ(run(), "quorvane history backfill: database error: no such table: snapshots\n");
  EXPECT_TRUE(recorded_.empty());

  // The catalog file is kept from the first half, so the snapshots table is added beside "other".
  make_catalog();
  // The row with the NULL id sorts after the good row "a", yet "a" must not be recorded either,
  // because the list is read to its end first.
  Connection((root_ / "catalog.sqlite").string())
      .exec(
          "INSERT INTO snapshots VALUES ('a', 'a.sqlite', '2026-01-01', 'x', 0, 'k'),"
          " (NULL, 'b.sqlite', '2026-02-01', 'x', 0, 'k')");
  // rfind from position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(run().rfind("quorvane history backfill: database error: ", 0), 0u);
  EXPECT_TRUE(recorded_.empty());
}

TEST(SnapshotFileRow, TwoTextsOrTheDatabaseError) {
  Connection db(":memory:");
  auto read = [&](const char* sql) {
    auto stmt = db.prepare(sql);
    // Columns can be read only once a step has made a row current.
    stmt.step();
    return snapshot_file_row(stmt);
  };
  Result<SnapshotFileRow> row = read("SELECT 'id', 'id.sqlite'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, "id");
  EXPECT_EQ(row->file, "id.sqlite");
  // Each column is tried with NULL, then with another storage class: an integer for the id and a
  // blob for the file.
  for (const char* bad :
       {"SELECT NULL, 'f'", "SELECT 'i', NULL", "SELECT 7, 'f'", "SELECT 'i', x'00'"}) {
    Result<SnapshotFileRow> refused = read(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().code(), "DATABASE") << bad;
  }
}

TEST_F(BackfillTest, ACatalogThatCannotBeOpenedEndsSilently) {
  services_.catalog_open = [](const fs::path&) -> Result<Connection> {
    return AppError(qv::sqlite::SqliteError("unable to open database file"));
  };
  // The run ends before any list is read, so this test needs no catalog file.
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(recorded_.empty());
}

}  // namespace
}  // namespace qv::host::history
