/*
 * Exercises the recording of player history end to end: a test writes small snapshot files, enters
 * them in a catalog on disk and compares the reply of the recording with the rows left in
 * player_history, player_latest and snapshots. The fixture owns the temporary folder, the snapshot
 * files and one catalog connection that serves set-up, recording and queries. A snapshot is added
 * before it is recorded, since adding writes both the file and the catalog row that the recording
 * looks for. Two tests go beyond that connection: the backfill gets its own way to open the
 * catalog, and the two-writer test records through a second connection on another thread.
 */
#include "host/userdata/history.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/history_backfill.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::history {
namespace {

namespace fs = std::filesystem;
using catalog::test::TempDir;
using qv::testing::Row;
using userdata::test::text_of;

struct Player {
  const char* uid;
  int64_t ca;
  const char* club;  // nullptr: no club
};

class HistoryTest : public ::testing::Test {
 protected:
  // Declared first because the two members below take their paths from it; destruction runs the
  // other way, so the connection is closed before the folder object goes.
  TempDir dir;
  fs::path snapshots = dir / "snapshots";
  qv::sqlite::Connection db = [&] {
    fs::create_directories(snapshots);
    auto opened = catalog::test::open_ok(dir / "catalog.sqlite");
    opened.exec("INSERT INTO careers (id, name) VALUES ('k', 'K'), ('other', 'O')");
    return opened;
  }();

  // A snapshot row of career `career` (none: no career) with its file.
  void add(const std::string& id, const char* game_date, std::initializer_list<Player> players,
           const char* career = "k") {
    {
      // The inner block ends the fixture's life before the catalog row is entered, so no fixture
      // object still holds the file when a test records it.
      qv::testing::SnapshotFixture fixture(snapshots / (id + ".sqlite"));
      for (const Player& p : players) {
        // PA and value are the same for everybody, so between two snapshots just CA and the club
        // name can make a player count as changed.
        Row row{{"uid", p.uid}, {"ca", p.ca}, {"pa", int64_t{150}}, {"value", int64_t{1000}}};
        row.set("club_name", p.club ? qv::testing::Cell(std::string(p.club)) : nullptr);
        fixture.player(row);
      }
    }
    // The id also supplies the file name and the source hash: 's1' gets the file 's1.sqlite' and
    // the hash 's1'. Distinct ids therefore keep both distinct.
    auto stmt = db.prepare(
        "INSERT INTO snapshots (id, file, source_name, source_sha256, source_size, game_date, "
        "career_id) VALUES (?1, ?1 || '.sqlite', 'S.fm', ?1, 0, ?2, ?3)");
    stmt.bind(1, id).bind(2, game_date ? std::optional<std::string>(game_date) : std::nullopt);
    stmt.bind(3, career ? std::optional<std::string>(career) : std::nullopt);
    stmt.run();
  }
  Result<std::optional<int64_t>> record(const std::string& id) {
    return history::record(db, id, snapshots / (id + ".sqlite"));
  }
  std::string marked(const std::string& id) {
    return text_of(db, "SELECT history_recorded FROM snapshots WHERE id = '" + id + "'");
  }
  std::string count(const std::string& sql) { return text_of(db, "SELECT count(*) FROM " + sql); }
};

TEST_F(HistoryTest, RecordsWhatChangedSinceTheCareersLatestValues) {
  add("s1", "2026-07-01", {{"1", 100, "A"}, {"2", 110, "B"}, {"3", 120, "C"}});
  EXPECT_EQ(record("s1").value(), 3);
  EXPECT_EQ(marked("s1"), "1");
  EXPECT_EQ(count("player_latest WHERE game_date = '2026-07-01'"), "3");

  // Released: club name to NULL is a change; the others only move on.
  add("s2", "2026-08-01", {{"1", 100, "A"}, {"2", 110, nullptr}, {"3", 120, "C"}});
  EXPECT_EQ(record("s2").value(), 1);
  EXPECT_EQ(count("player_history WHERE game_date = '2026-08-01' AND player_uid = '2' AND "
                  "club_name IS NULL"),
            "1");
  // Player 2 alone differs, so one row joins the three of July. In player_latest all three rows
  // move to the new date instead, whether or not their values changed.
  EXPECT_EQ(count("player_history"), "4");
  EXPECT_EQ(count("player_latest WHERE game_date = '2026-08-01'"), "3");

  // The same date again is recorded; unchanged, it adds nothing.
  add("s2again", "2026-08-01", {{"1", 100, "A"}, {"2", 110, nullptr}, {"3", 120, "C"}});
  EXPECT_EQ(record("s2again").value(), 0);
  EXPECT_EQ(marked("s2again"), "1");

  // A day older than the history: only marked.
  add("older", "2026-07-31", {{"1", 90, "Z"}});
  // No value is not the same as 0: s2again was compared and gave 0 rows, while this one was passed
  // over, being a day before the newest recorded date, 2026-08-01.
  EXPECT_EQ(record("older").value(), std::nullopt);
  EXPECT_EQ(marked("older"), "1");
  EXPECT_EQ(count("player_history"), "4");

  // Another career keeps its own history.
  add("o1", "2020-01-01", {{"1", 100, "A"}}, "other");
  EXPECT_EQ(record("o1").value(), 1);
}

TEST_F(HistoryTest, NothingWithoutCareerDateOrFile) {
  add("no_career", "2026-07-01", {{"1", 100, "A"}}, nullptr);
  add("no_date", nullptr, {{"1", 100, "A"}});
  // For no_row there is neither a catalog row nor a file. It still gives an empty reply and no
  // error, so the missing row is noticed before the missing file.
  for (const char* id : {"no_career", "no_date", "no_row"}) {
    EXPECT_EQ(record(id).value(), std::nullopt) << id;
    EXPECT_EQ(count("player_history"), "0") << id;
  }
  EXPECT_EQ(marked("no_career"), "0");
  EXPECT_EQ(marked("no_date"), "0");

  add("gone", "2026-07-01", {{"1", 100, "A"}});
  fs::remove(snapshots / "gone.sqlite");
  Result<std::optional<int64_t>> failed = record("gone");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
  EXPECT_EQ(marked("gone"), "0");
  EXPECT_FALSE(fs::exists(snapshots / "gone.sqlite"));
  // Nothing is left attached: the next recording attaches again.
  add("there", "2026-07-02", {{"1", 100, "A"}});
  EXPECT_EQ(record("there").value(), 1);
}

// A data folder's name need not be UTF-8: the snapshot is attached by its
// path's own bytes, not by a repaired text naming no file.
TEST_F(HistoryTest, ASnapshotInAFolderWhoseNameIsNotUtf8) {
  add("s1", "2026-07-01", {{"1", 100, "A"}, {"2", 110, "B"}});
  // Neither byte can be read as UTF-8: e9 would need two continuation bytes but a space follows,
  // and ff occurs in no UTF-8 text.
  const fs::path folder = dir / "caf\xe9 \xff";
  fs::create_directories(folder);
  fs::rename(snapshots / "s1.sqlite", folder / "s1.sqlite");
  Result<std::optional<int64_t>> recorded = history::record(db, "s1", folder / "s1.sqlite");
  ASSERT_TRUE(recorded) << recorded.error().text();
  EXPECT_EQ(recorded->value_or(-1), 2);
  EXPECT_EQ(marked("s1"), "1");
}

TEST_F(HistoryTest, TheBackfillRecordsInGameDateOrder) {
  // Imported newest first; the older one must not be skipped.
  add("later", "2026-09-01", {{"1", 105, "A"}});
  add("earlier", "2026-08-01", {{"1", 100, "A"}});
  // The backfill takes opening and recording as functions. The lambda flattens the optional count,
  // so a snapshot that was only marked counts as 0 rows.
  BackfillServices services{catalog::open,
                            [](qv::sqlite::Connection& c, const std::string& id,
                               const fs::path& file) -> Result<int64_t> {
                              Result<std::optional<int64_t>> n = history::record(c, id, file);
                              if (!n) return std::move(n).error();
                              return n->value_or(0);
                            }};
  std::ostringstream err;
  backfill(dir.path(), services, err);
  EXPECT_EQ(err.str(), "");
  // Had September been recorded first, August would have been older than the newest date and left
  // without a point; two points show that the order held.
  EXPECT_EQ(text_of(db,
                    "SELECT group_concat(game_date || ':' || ca, ' ') FROM (SELECT * FROM "
                    "player_history ORDER BY game_date)"),
            "2026-08-01:100 2026-09-01:105");
  EXPECT_EQ(count("snapshots WHERE history_recorded = 0"), "0");
}

TEST_F(HistoryTest, TwoWritersBothKeepTheirWork) {
  // A large snapshot for the backfill's own connection, a small one for the
  // shared connection, recorded at the same time.
  add("large", "2026-07-01", {{"1", 100, "A"}});
  {
    // Counting starts at 2 because add already wrote player 1; the last row is 60000, which makes
    // 60,000 players in the file.
    qv::sqlite::Connection snap((snapshots / "large.sqlite").string());
    snap.exec(
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO players (uid, name, name_key, gender, club_state, future_move, ca) "
        "SELECT i, 'P' || i, 'p' || i, 'Male', 'resolved', 0, i % 200 FROM n");
  }
  add("small", "2026-07-01", {{"1", 100, "A"}, {"2", 100, "A"}}, "other");

  std::optional<Result<std::optional<int64_t>>> large, small;
  std::thread backfill_thread([&] {
    // A connection of its own keeps the two threads apart up to the database file, where SQLite
    // lets one writer in at a time and the other has to wait.
    auto own = catalog::test::open_ok(dir / "catalog.sqlite");
    large = history::record(own, "large", snapshots / "large.sqlite");
  });
  small = record("small");
  backfill_thread.join();
  ASSERT_TRUE(*large) << large->error();
  ASSERT_TRUE(*small) << small->error();
  EXPECT_EQ(large->value(), 60000);
  EXPECT_EQ(small->value(), 2);
  EXPECT_EQ(count("player_history WHERE career_id = 'k'"), "60000");
  EXPECT_EQ(count("player_latest WHERE career_id = 'other'"), "2");
  EXPECT_EQ(count("snapshots WHERE history_recorded = 1"), "2");
}

}  // namespace
}  // namespace qv::host::history
