/*
 * Runs the finishing step on small snapshot files and reads back what it left: the stats floor,
 * the derived tables, the progress events and the planner's statistics. The file-based tests fill
 * a snapshot through a fixture in a scope of its own, so the fixture is gone before the step opens
 * the same file, and then query the result on a new connection. The split form is checked by
 * filling two files with the same rows, finishing one whole and the other in parts, and comparing
 * them query by query. The last test asks SQLite's planner whether the sort indexes serve the
 * search orders.
 */
#include "host/import/finishing.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/import/snapshot_test_support.hpp"
#include "host/stats/minutes_floor.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::finishing {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// The helpers open a connection per call and drop it on return, so none of them holds the file
// while a later finish works on it.
class Finishing : public import::SnapshotFileTest {
 protected:
  // A failed ASSERT leaves only this helper, not the calling test, so the checks after it still
  // run and may fail as a consequence.
  void finish_ok() {
    Result<void> done = finish(context, open());
    ASSERT_TRUE(done.ok()) << done.error().text();
  }
  // Tells a missing meta row (nullopt) from a stored one, and returns the value as text, which is
  // why the tests compare it with strings such as "360".
  std::optional<std::string> stats_floor() {
    qv::sqlite::Connection db = open();
    qv::sqlite::Statement stmt = db.prepare("SELECT value FROM meta WHERE key = 'stats_floor'");
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  }
  // Reads the first column of the first row. ASSERT needs a void function, so a query that yields
  // no row is only recorded as a failure here.
  int64_t count(const std::string& sql) {
    qv::sqlite::Connection db = open();
    qv::sqlite::Statement stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.step());
    return stmt.column_int(0);
  }
};

// The expected floors are 40% of the upper-quartile minutes, rounded to the nearest whole number
// and kept within 90 to 900. 226 gives 90.4 and so 90, 227 gives 90.8 and so 91, and 2500 gives
// 1000, which is cut to 900. With no positive minutes the floor is 90.
TEST_F(Finishing, StatsFloorFromTheUpperQuartileOfPositiveMinutes) {
  const struct {
    std::vector<int64_t> minutes;
    const char* floor;
  } cases[] = {
      {{0, 0}, "90"},
      {{900}, "360"},
      {{226}, "90"},
      {{227}, "91"},
      {{2500}, "900"},
      {{40, 10, 30, 20}, "90"},                 // position 3 of the ascending list
      {{0, 0, 0, 1000, 1000, 1000, 5}, "400"},  // zeros do not count
  };
  for (const auto& c : cases) {
    {
      // The inner scope destroys the fixture before finish_ok opens the same file. The uids start
      // again at 1 for each case, and the player and stats rows of one entry share theirs.
      SnapshotFixture fixture(file);
      int uid = 1;
      for (int64_t m : c.minutes) {
        const std::string id = std::to_string(uid++);
        fixture.player({{"uid", id}}).player_stats({{"uid", id}, {"minutes", m}});
      }
    }
    finish_ok();
    EXPECT_EQ(stats_floor(), c.floor) << c.minutes.size();
  }
}

// A missing table differs from one without positive minutes: the step must still succeed, but it
// writes no stats_floor row instead of the minimum of 90.
TEST_F(Finishing, NoStatsFloorWithoutPlayerStats) {
  {
    SnapshotFixture fixture(file);
    fixture.player({}).commit().db().exec("DROP TABLE player_stats");
  }
  finish_ok();
  EXPECT_EQ(stats_floor(), std::nullopt);
}

// Calls the rule directly, without a database. In {0, 200, 1000, 3000} the zero is dropped and
// 3000 is picked, so 1200 is cut to 900; picking 1000 would have given 400. {500, 800, 1000} picks
// 1000 and gives 400, and {100} gives 40, which is raised to 90.
TEST(MinutesFloor, OneRuleForEveryPool) {
  const struct {
    std::vector<int64_t> minutes;
    int64_t floor;
  } cases[] = {{{}, 90},      {{100}, 90}, {{0, 200, 1000, 3000}, 900}, {{500, 800, 1000}, 400},
               {{3000}, 900}, {{250}, 100}};
  for (const auto& c : cases) EXPECT_EQ(stats::minutes_floor_of(c.minutes), c.floor);
}

TEST_F(Finishing, ClubFiguresNationNamesAndEvents) {
  {
    SnapshotFixture fixture(file);
    fixture.club({{"uid", "A"}, {"name", "A"}}).club({{"uid", "C"}, {"name", "No players"}});
    // Nullopt leaves the value unset while 0 is stored as such; neither adds to the squad value,
    // so the sum is 500 + 600 + 700 + 800 + 900 + 1000 = 4500.
    const std::optional<int64_t> values_a[] = {0, std::nullopt, 500, 600, 700, 800, 900, 1000};
    for (int i = 0; i < 8; ++i) {
      Row row{{"club_uid", "A"}, {"ca", 100 + 10 * i}, {"age", 20 + i}};
      // The first player's wage is an explicit NULL, which must be skipped without making the
      // whole sum NULL: seven wages of 1000 give 7000.
      row.set("wage", i == 0 ? qv::testing::Cell(nullptr) : qv::testing::Cell(int64_t{1000}));
      if (values_a[i]) row.set("value", *values_a[i]);
      if (i < 2) row.set("injury_until", "2026-08-01");
      fixture.player(row);
    }
    // Twelve players, one more than strength counts. Their ca runs from 50 to 160, so leaving out
    // the weakest gives a mean of 110, where all twelve would give 105.
    for (int i = 0; i < 12; ++i) {
      Row row{{"club_uid", "B"}, {"ca", 50 + 10 * i}, {"age", 30}};
      if (i % 2) row.set("value", int64_t{0});
      fixture.player(row);
    }
    fixture.player({{"ca", 150}, {"wage", 99}});  // no club
    // Nation 7 appears under two names and must end up as one row. A NULL id or a NULL name gives
    // no row, so "Nowhere" and nation 9 are left out.
    fixture.player({{"nation_id", 7}, {"nation", "Norway"}})
        .player({{"nation_id", 7}, {"nation", "Norge"}})
        .player({{"nation_id", 8}, {"nation", "Spain"}})
        .player({{"nation_id", nullptr}, {"nation", "Nowhere"}})
        .player({{"nation_id", 9}, {"nation", nullptr}});
  }
  finish_ok();

  qv::sqlite::Connection db = open();
  qv::sqlite::Statement clubs = db.prepare(
      "SELECT club_uid, players, average_age, strength, wage_bill, squad_value, injured "
      "FROM club_squads ORDER BY club_uid");
  ASSERT_TRUE(clubs.step());
  EXPECT_EQ(clubs.column_text(0), "A");
  EXPECT_EQ(clubs.column_int(1), 8);
  EXPECT_DOUBLE_EQ(clubs.column_double(2), 23.5);
  EXPECT_DOUBLE_EQ(clubs.column_double(3), 135.0);  // fewer than eleven: all of them
  EXPECT_EQ(clubs.column_int(4), 7000);
  EXPECT_EQ(clubs.column_int(5), 4500);
  EXPECT_EQ(clubs.column_int(6), 2);
  ASSERT_TRUE(clubs.step());
  EXPECT_EQ(clubs.column_text(0), "B");
  EXPECT_EQ(clubs.column_int(1), 12);
  EXPECT_DOUBLE_EQ(clubs.column_double(3), 110.0);  // the eleven best of twelve
  EXPECT_TRUE(clubs.is_null(4));
  EXPECT_TRUE(clubs.is_null(5));  // values all 0 or NULL
  EXPECT_EQ(clubs.column_int(6), 0);
  EXPECT_FALSE(clubs.step());  // neither club C nor the clubless players

  qv::sqlite::Statement nations =
      db.prepare("SELECT nation_id, nation FROM nation_names ORDER BY nation_id");
  std::vector<int64_t> ids;
  while (nations.step()) {
    ids.push_back(nations.column_int(0));
    // Either name is accepted, because the test fixes only that one row per id remains, not which
    // spelling wins.
    if (ids.back() == 7) {
      EXPECT_TRUE(nations.column_text(1) == "Norway" || nations.column_text(1) == "Norge");
    }
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{7, 8}));

  // Each pair is an event's fraction and the next one it leads to. Every event starts where the
  // previous one ended, and the last ends at 1.0.
  std::vector<std::pair<double, double>> events;
  for (const auto& e : app.events_named("import")) {
    EXPECT_EQ(e.payload["phase"], "finishing");
    events.emplace_back(e.payload["fraction"].get<double>(), e.payload["next"].get<double>());
  }
  EXPECT_EQ(events,
            (std::vector<std::pair<double, double>>{{0.0, 0.55}, {0.55, 0.95}, {0.95, 1.0}}));
  EXPECT_GT(count("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'players'"), 0);
}

// What the derived step writes, by hand: labels, outlooks and their two
// indexes, then estimates and the report.
void write_labels(qv::sqlite::Connection& db) {
  // Values depend on rowid alone, so two files filled in the same order get the same ones. Odd
  // rowids become 'Balanced', even multiples of 5 such as 10 become 'Driven', and the rest stay
  // NULL. Rowid 3 gets an outlook of 103 and rowid 4 gets NULL.
  db.exec(
      "UPDATE players SET "
      "personality_label = CASE WHEN rowid % 2 = 1 THEN 'Balanced' WHEN rowid % 5 = 0 THEN "
      "'Driven' END, outlook_ca24 = CASE WHEN rowid % 3 = 0 THEN 100 + rowid END;"
      "CREATE INDEX IF NOT EXISTS players_personality ON players(personality_label);"
      "CREATE INDEX IF NOT EXISTS players_outlook ON players(gender, outlook_ca24);");
}
// Every fourth row keeps a NULL estimate: rowid 3 gets 3000, rowid 4 nothing. The value_model row
// goes into both files, since their meta tables are compared in full.
void write_estimates(qv::sqlite::Connection& db) {
  db.exec(
      "UPDATE players SET value_estimate = CASE WHEN rowid % 4 THEN 1000 * rowid END;"
      "INSERT OR REPLACE INTO meta (key, value) VALUES ('value_model', '{}');");
}
void write_derived(qv::sqlite::Connection& db) {
  write_labels(db);
  write_estimates(db);
}

using qv::testing::rows_as_text;

// The step in two parts (or three, the labels' part on their own writer
// between), the first before the derived columns are written
// and the second after, leaves the file as the whole step after them: the
// same indexes, tables, meta and planner statistics (an index of the first
// part that read a derived column would carry the statistics of its empty
// state). Only the second part tells the page it is finishing.
// Each run with the labels written before the estimates or with them, and
// the derived tables' rows read beforehand or worked out by the writer.
class FinishingInParts : public Finishing,
                         public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// `file` gets the derived columns first and then the whole step; `parts` gets finish_beside first
// and the derived columns afterwards. The rows must be the same in both, or the comparison at the
// end would show differences that do not come from the split.
TEST_P(FinishingInParts, AroundTheDerivedColumnsLeaveWhatTheWholeStepLeaves) {
  const std::filesystem::path parts = dir / "parts.sqlite";
  for (const std::filesystem::path& path : {file, parts}) {
    SnapshotFixture fixture(path);
    for (int i = 0; i < 40; ++i) {
      Row row{{"uid", std::to_string(100 + i)},
              {"gender", i % 3 ? "Male" : "Female"},
              {"ca", 60 + (i * 7) % 90},
              {"pa", 120 + i % 50},
              {"age", 17 + i % 15},
              {"club_uid", i % 5 ? "C" + std::to_string(i % 4) : "F"},
              {"nation_id", i % 6},
              {"nation", "N" + std::to_string(i % 6)}};
      if (i % 2) row.set("value", int64_t{100000 * i});
      if (i % 2) row.set("value_state", "ok");
      fixture.player(row).player_stats({{"uid", std::to_string(100 + i)}, {"minutes", 90 * i}});
    }
  }
  {
    qv::sqlite::Connection db = open();
    write_derived(db);
  }
  finish_ok();

  // The app keeps the events of every run in this test, so silence is checked by the count staying
  // at this number.
  const size_t whole = app.events_named("import").size();
  const auto [labels_apart, tables_read] = GetParam();
  if (tables_read) {
    // Read on a connection of their own before the writer's part.
    qv::sqlite::Connection reader(parts.string(), qv::sqlite::Connection::Mode::ReadOnly);
    Result<DerivedRows> rows = read_derived_tables(reader);
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    ASSERT_EQ(rows->tables.size(), 3u);
    EXPECT_FALSE(rows->tables[0].empty());
    reader.close();
    // The rows are handed over by pointer, so `rows` must outlive the call. The reader is closed
    // before the writer opens the file.
    ASSERT_TRUE(finish_beside(qv::sqlite::Connection(parts.string()), {}, &*rows).ok());
  } else {
    ASSERT_TRUE(finish_beside(qv::sqlite::Connection(parts.string())).ok());
  }
  EXPECT_EQ(app.events_named("import").size(), whole);
  // The labels' part on their own writer, before the estimates, when asked.
  {
    // This scope closes the connection before finish_after opens its own on the same file.
    qv::sqlite::Connection db(parts.string());
    if (labels_apart) {
      write_labels(db);
      // Runs after the labels it reads are written and before the estimates exist. The connection
      // must still be usable afterwards, because write_estimates goes on with it.
      ASSERT_TRUE(finish_labels(db).ok());
      EXPECT_EQ(app.events_named("import").size(), whole);
      write_estimates(db);
    } else {
      write_derived(db);
    }
  }
  const size_t before = app.events_named("import").size();
  // labels_apart is passed as labels_finished, so finish_after leaves out the part that
  // finish_labels has already done. The three events are expected either way.
  ASSERT_TRUE(finish_after(context, qv::sqlite::Connection(parts.string()), {}, labels_apart).ok());
  std::vector<double> fractions;
  const auto events = app.events_named("import");
  for (size_t i = before; i < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["phase"], "finishing");
    fractions.push_back(events[i].payload["fraction"].get<double>());
  }
  EXPECT_EQ(fractions, (std::vector<double>{0.0, 0.55, 0.95}));

  qv::sqlite::Connection one = open();
  qv::sqlite::Connection two(parts.string(), qv::sqlite::Connection::Mode::ReadOnly);
  // Root pages are left out of the schema query and its rows are sorted by name, since the order
  // of creation may differ between the files. typeof is needed because the integer 5 and the text
  // '5' would read the same as text, and rows that were read and written back must keep their
  // types.
  for (const char* sql : {
           "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name",
           "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx",
           "SELECT key, value FROM meta ORDER BY key",
           // Rows in their order, with each value's type.
           "SELECT rowid, *, typeof(club_uid), typeof(players), typeof(average_age), "
           "typeof(strength), typeof(wage_bill), typeof(squad_value), typeof(injured) FROM "
           "club_squads ORDER BY rowid",
           "SELECT rowid, *, typeof(nation_id), typeof(nation) FROM nation_names ORDER BY rowid",
           "SELECT rowid, *, typeof(players) FROM gender_counts ORDER BY rowid",
       })
    EXPECT_EQ(rows_as_text(two, sql), rows_as_text(one, sql)) << sql;
  // Guards against two files that match only because neither has statistics for this index.
  EXPECT_FALSE(
      rows_as_text(one, "SELECT 1 FROM sqlite_stat1 WHERE idx = 'players_value_sort'").empty());
}

// Gives four runs, one for each pairing of labels_apart and tables_read, in the order of the
// tuple.
INSTANTIATE_TEST_SUITE_P(LabelsAndTables, FinishingInParts,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(Finishing, ASecondRunLeavesOneCopyOfEverything) {
  {
    SnapshotFixture fixture(file);
    fixture.player({{"club_uid", "A"}, {"ca", 100}})
        .player_stats({{"uid", "1000"}, {"minutes", 900}});
    fixture.indexes();
  }
  finish_ok();
  // Taken after the first run, so it already includes all that the step creates; a second run may
  // neither add an object nor lose one.
  const int64_t objects = count("SELECT count(*) FROM sqlite_master");
  finish_ok();
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master"), objects);
  for (const char* name :
       {"club_squads", "nation_names", "gender_counts", "club_squads_uid", "players_value_sort"})
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM sqlite_master WHERE name = '{}'", name)), 1)
        << name;
  // One player in one club gives one row in each table, so a run that appended instead of
  // rebuilding would leave two.
  EXPECT_EQ(count("SELECT count(*) FROM club_squads"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM gender_counts"), 1);
  EXPECT_EQ(count("SELECT players FROM gender_counts WHERE gender = (SELECT gender FROM players)"),
            1);
  EXPECT_EQ(stats_floor(), "360");
}

TEST_F(Finishing, EachSortIndexServesTheSearchOrderBuiltFromTheSameTexts) {
  {
    SnapshotFixture fixture(file);
    for (int i = 0; i < 400; ++i) {
      Row row{{"gender", i % 3 ? "Male" : "Female"},
              {"age", 17 + i % 20},
              {"ca", 40 + i % 150},
              {"pa", 60 + i % 130},
              {"value", i * 1000},
              {"value_state", i % 4 ? "ok" : "unknown"},
              {"club_state", i % 10 ? "resolved" : "no_registration"},
              {"club_name", "Club " + std::to_string(i % 37)},
              {"pos_gk", i % 11 == 0 ? 20 : 1},
              {"pos_mc", i % 17}};
      fixture.player(row);
    }
    fixture.indexes();
  }
  finish_ok();
  using namespace qv::host::query;
  const std::string uid(UID_ORDER_SQL);
  // The direction is applied to every term. SQLite can walk an index backwards, so one index
  // serves an order and its complete reverse, but not an order in which only some of the terms are
  // turned round.
  const auto money = [&](std::string_view amount, const char* way) {
    return fmt::format("{} {}, {} {}, {} {}", money_group_sql(amount), way, amount, way, uid, way);
  };
  const struct {
    const char* index;
    bool by_gender;
    std::string order;
  } cases[] = {
      {"players_reach_sort", true, reachable_pa_sql() + " DESC, " + uid + " DESC"},
      {"players_reach_sort_all", false, reachable_pa_sql() + " ASC, " + uid + " ASC"},
      {"players_pos_rank_sort", true, position_sort_sql() + " ASC, " + uid + " ASC"},
      {"players_fee_sort", true, money(FEE_VALUE_SQL, "DESC")},
      {"players_fee_sort_all", false, money(FEE_VALUE_SQL, "ASC")},
      {"players_value_sort", true, money(VALUE_SQL, "ASC")},
      {"players_value_sort_all", false, money(VALUE_SQL, "DESC")},
      {"players_club_sort_all", false,
       fmt::format("{} ASC, {} ASC, {} ASC", CLUB_FREE_SQL, CLUB_NAME_SORT_SQL, uid)},
  };
  qv::sqlite::Connection db = open();
  for (const auto& c : cases) {
    // Fixing the gender to one value lets an index that leads with gender deliver its remaining
    // columns in order. The `_all` cases have no such filter and need an index that starts with
    // the sort terms themselves.
    const std::string sql =
        fmt::format("EXPLAIN QUERY PLAN SELECT rowid FROM players{} ORDER BY {} LIMIT 50",
                    c.by_gender ? " WHERE gender = 'Male'" : "", c.order);
    qv::sqlite::Statement plan = db.prepare(sql);
    std::string text;
    while (plan.step()) text += plan.column_text(3) + "\n";
    EXPECT_NE(text.find(std::string("INDEX ") + c.index), std::string::npos) << c.index << "\n"
                                                                             << text;
    // SQLite names a temporary b-tree in the plan when it has to sort rows itself. Without one the
    // rows come from the index already in order, and LIMIT 50 can stop early.
    EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << c.index << "\n" << text;
  }
}

}  // namespace
}  // namespace qv::host::finishing
