// Value for money: the overall table and its cache, vm_vfm, the search fit,
// and the filter and score as a value-for-money search runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/stats/vfm.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::vfm {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// The process id keeps test programs that run at the same time off each other's files; within one
// process the name alone must differ.
std::filesystem::path temp_file(std::string_view name) {
  return std::filesystem::temp_directory_path() /
         fmt::format("qv-vfm-{}-{}.sqlite", name, ::getpid());
}

// A season row that passes the floor (no meta stats_floor: 90 minutes).
Row season(std::string uid, std::string pos_group, std::string league = "Premier",
           std::string gender = "Male") {
  return Row{{"uid", std::move(uid)},
             {"gender", std::move(gender)},
             {"pos_group", std::move(pos_group)},
             {"league", std::move(league)},
             {"minutes", int64_t{900}},
             {"starts", int64_t{10}},
             {"apps", int64_t{10}}};
}

// A goalkeeper's season with values for the first `count` (4 or 5) of the
// statistics xg_prevented, conceded, clean_sheets, possession_won,
// progressive_passes.
Row keeper(std::string uid, int count, int64_t base, std::string gender = "Male") {
  Row row = season(std::move(uid), "GK", "Premier", std::move(gender));
  const std::array<std::string, 5> columns = {"expected_goals_prevented", "goals_allowed",
                                              "clean_sheets", "possession_won",
                                              "progressive_passes"};
  // Values climb by one per column: count 5 and base 3 give 3, 4, 5, 6, 7, while count 4 leaves
  // progressive_passes unset. The array holds five names, so a larger count would read past it.
  for (int i = 0; i < count; ++i) row.set(columns[static_cast<size_t>(i)], base + i);
  return row;
}

double output_of(const OverallTable& table, const std::string& uid) {
  const auto found = table->find(uid);
  return found == table->end() ? -1 : found->second.output;
}

class VfmTable : public ::testing::Test {
 protected:
  // The cache outlives a single test, so it is emptied first; the size checks below count from
  // zero.
  void SetUp() override { cache::clear(); }
  void TearDown() override { std::filesystem::remove(file_); }
  std::filesystem::path file_ = temp_file("table");
};

// The goalkeepers' set has nine statistics: 4 is under half of it (4.5) and 5 is over. Keepers 5
// and 6 have enough statistics and are left out by their minutes alone.
TEST_F(VfmTable, EntriesNeedHalfTheSetAndTheSeasonToCount) {
  SnapshotFixture fx(file_);
  fx.player_stats(keeper("1", 4, 3));
  fx.player_stats(keeper("2", 5, 3));
  fx.player_stats(keeper("3", 5, 6));
  // Alone in its distributions: 50 for every statistic.
  fx.player_stats(keeper("4", 5, 3, "Female"));
  Row short_season = keeper("5", 5, 3);
  short_season.set("minutes", int64_t{80});
  fx.player_stats(short_season);
  Row partial = keeper("6", 5, 3);
  partial.set("minutes", int64_t{300});  // 10 starts, under 40 minutes each
  fx.player_stats(partial);
  qv::sqlite::Connection db = fx.release();

  Result<OverallTable> table = vfm::table(db);
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(output_of(*table, "1"), -1) << "4 of 9 is under half the set";
  EXPECT_GE(output_of(*table, "2"), 0);
  EXPECT_GE(output_of(*table, "3"), 0);
  EXPECT_EQ(output_of(*table, "4"), 50);
  EXPECT_EQ(output_of(*table, "5"), -1);
  EXPECT_EQ(output_of(*table, "6"), -1);
  EXPECT_EQ((*table)->at("2").league, "Premier");
}

// Fouls count against a player, so their percentile is turned round before it enters the mean. The
// uid is the number of fouls.
TEST_F(VfmTable, FewestFoulsRankHighest) {
  SnapshotFixture fx(file_);
  // Nine statistics of the centre backs' set, equal but for the fouls.
  for (int64_t fouls = 1; fouls <= 3; ++fouls) {
    Row row = season(std::to_string(fouls), "CB");
    for (const char* column :
         {"progressive_passes", "passes_completed", "interceptions", "possession_won", "blocks",
          "clearances", "high_intensity_sprints", "possession_lost"})
      row.set(column, int64_t{10});
    row.set("fouls_made", fouls);
    fx.player_stats(row);
  }
  qv::sqlite::Connection db = fx.release();
  Result<OverallTable> table = vfm::table(db);
  ASSERT_TRUE(table) << table.error();
  // Eight ties at 50; the fewest fouls 100 - 16.7 -> 83, the most 17.
  EXPECT_DOUBLE_EQ(output_of(*table, "1"), (8 * 50 + 83) / 9.0);
  // Two fouls rank in the middle: one row below and half of itself, 1.5 of 3, is 50, which stays
  // 50 when turned round.
  EXPECT_DOUBLE_EQ(output_of(*table, "2"), 50);
  EXPECT_DOUBLE_EQ(output_of(*table, "3"), (8 * 50 + 17) / 9.0);
}

TEST_F(VfmTable, TheSqlFunctionReadsBothMaps) {
  SnapshotFixture fx(file_);
  fx.player_stats(keeper("1", 5, 3, "Female"));
  qv::sqlite::Connection db = fx.release();
  Result<OverallTable> table = vfm::table(db);
  ASSERT_TRUE(table) << table.error();
  auto scores = std::make_shared<ScoreMap>();
  // The score is put in by hand and differs from the output of 50, so each answer shows which map
  // it came from.
  scores->emplace("1", 0.25);
  ASSERT_TRUE(register_with(db, *table, scores));

  auto one = [&](std::string_view sql) {
    qv::sqlite::Statement stmt = db.prepare(fmt::format("SELECT {}", sql));
    EXPECT_TRUE(stmt.step());
    return stmt.column_opt_double(0);
  };
  EXPECT_EQ(one("vm_vfm('1', 'o')"), 50.0);
  EXPECT_EQ(one("vm_vfm('1', 'x')"), 50.0);
  EXPECT_EQ(one("vm_vfm('1', 's')"), 0.25);
  EXPECT_EQ(one("typeof(vm_vfm('1', 'o'))").has_value(), true);
  EXPECT_EQ(one("vm_vfm('2', 'o')"), std::nullopt);
  EXPECT_EQ(one("vm_vfm('2', 's')"), std::nullopt);
  // A NULL uid is answered with NULL, as an unlisted one is; a NULL second argument or a numeric
  // uid is an error, as checked below.
  EXPECT_EQ(one("vm_vfm(NULL, 'o')"), std::nullopt);
  {
    // SQLite converts an integer to a double on request, so comparing with 50.0 cannot tell the
    // two apart; the type is read as text instead.
    qv::sqlite::Statement stmt = db.prepare("SELECT typeof(vm_vfm('1', 'o'))");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_text(0), "real");
  }
  for (const char* bad : {"vm_vfm(NULL, NULL)", "vm_vfm('1', NULL)", "vm_vfm(1, 'o')"}) {
    qv::sqlite::Statement stmt = db.prepare(fmt::format("SELECT {}", bad));
    EXPECT_THROW(stmt.step(), qv::sqlite::SqliteError) << bad;
  }
}

// The size runs from 1 to 9, and the tenth file's table brings it back to 1. The second read of
// the first file must not raise it.
TEST_F(VfmTable, ATenthFileEmptiesTheCache) {
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 10; ++i) {
    files.push_back(temp_file(fmt::format("cache{}", i)));
    SnapshotFixture fx(files.back());
    fx.player_stats(keeper("1", 5, 3));
  }
  OverallTable first;
  for (int i = 0; i < 10; ++i) {
    qv::sqlite::Connection db(files[static_cast<size_t>(i)].string(),
                              qv::sqlite::Connection::Mode::ReadOnly);
    Result<OverallTable> table = vfm::table(db);
    ASSERT_TRUE(table) << table.error();
    if (i == 0) {
      first = *table;
      Result<OverallTable> again = vfm::table(db);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->get(), first.get()) << "served from the cache";
    }
    EXPECT_EQ(cache::size(), i < 9 ? static_cast<size_t>(i + 1) : 1u);
  }
  for (const auto& f : files) std::filesystem::remove(f);
}

TEST_F(VfmTable, AFailedBuildStoresNothing) {
  SnapshotFixture fx(file_);
  fx.player_stats(keeper("1", 5, 3));
  // Without the table the query fails. The failure has to come back as an error in the Result and
  // leave no empty table in the cache for later reads.
  fx.db().exec("DROP TABLE player_stats");
  qv::sqlite::Connection db = fx.release();
  Result<OverallTable> table = vfm::table(db);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().code(), "DATABASE");
  EXPECT_EQ(cache::size(), 0u);
}

// Points on the line y = intercept + 0.02 output + 0.01 ca unless moved.
Point on_line(std::string uid, std::optional<std::string> league, double output, double ca,
              double intercept, double factor = 1) {
  // y is the logarithm of the cost: intercept 8, output 55 and ca 120 give 8 + 1.1 + 1.2 = 10.3, a
  // cost near 29,700. A factor moves only the cost, so 0.5 puts the point 0.69 under the line.
  const double y = intercept + 0.02 * output + 0.01 * ca;
  return Point{std::move(uid), std::move(league), output, ca, std::exp(y) * factor};
}

std::vector<Point> league_points(std::string league, int count, double intercept, int offset = 0) {
  std::vector<Point> out;
  for (int i = 0; i < count; ++i) {
    // 37 shares no factor with 80, nor 13 with 50, so outputs (10 to 89) and ca (90 to 139) do not
    // repeat over the counts used here and do not rise together. k = 16 gives 10 + 592 % 80 = 42
    // and 90 + 208 % 50 = 98. Equal offsets give equal points but for the intercept.
    const int k = i + offset;
    out.push_back(on_line(fmt::format("{}{}", league, i), league, 10 + (k * 37) % 80,
                          90 + (k * 13) % 50, intercept));
  }
  return out;
}

TEST(VfmScores, NineteenPointsGiveNoScores) {
  std::vector<Point> points = league_points("A", 19, 8);
  EXPECT_TRUE(score_search(points)->empty());
  // The twentieth point makes a fit possible. It takes part in that fit and pulls the line toward
  // itself, so its score ends a little under 0.69.
  points.push_back(on_line("extra", "A", 55, 120, 8, 0.5));
  SearchScores scores = score_search(points);
  ASSERT_EQ(scores->size(), 20u);
  // Half the expected cost: about ln 2 cheaper than the line.
  EXPECT_GT(scores->at("extra"), 0.6);
}

TEST(VfmScores, SmallLeaguesShareOneGroup) {
  // Each league on its own line. The two four-player leagues, alike but for
  // their level, share one mean, so each sits 1.5 off it; the five-player
  // league keeps its own.
  std::vector<Point> points = league_points("Big", 11, 8);
  for (const auto& part : {league_points("Five", 5, 9, 11), league_points("Four", 4, 10, 16),
                           league_points("Other", 4, 7, 16)})
    points.insert(points.end(), part.begin(), part.end());
  SearchScores scores = score_search(points);
  ASSERT_EQ(scores->size(), points.size());
  for (const Point& p : points) {
    // The shared mean is (10 + 7) / 2 = 8.5: Four costs 1.5 more in log units and scores -1.5,
    // Other 1.5 less and scores 1.5. Scores are rounded to two decimals, which is why an exact
    // comparison holds.
    const double expected = p.league == "Four" ? -1.5 : p.league == "Other" ? 1.5 : 0;
    EXPECT_EQ(scores->at(p.uid), expected) << p.uid;
  }
}

// With one ca for everybody, its effect cannot be told from the intercept, so the fit does without
// it and still gives scores. With no spread in output there are no scores at all.
TEST(VfmScores, ConstantAbilityFitsOutputAloneAndConstantOutputGivesNone) {
  std::vector<Point> points;
  for (int i = 0; i < 20; ++i)
    points.push_back(on_line(std::to_string(i), "A", 10 + (i * 37) % 80, 120, 8));
  points[3].cost *= std::exp(-0.5);  // cheaper by 0.5 in log units
  SearchScores scores = score_search(points);
  ASSERT_EQ(scores->size(), 20u);
  // The moved point pulls the league's mean cost and the slope a little.
  EXPECT_NEAR(scores->at("3"), 0.47, 0.03);
  for (const auto& [uid, score] : *scores)
    if (uid != "3") {
      // One point of twenty lowers the mean by 0.5 / 20 = 0.025, so the others look that much
      // dearer; the slope's shift adds a little either way.
      EXPECT_NEAR(score, 0, 0.06) << uid;
    }

  for (Point& p : points) p.output = 40;
  EXPECT_TRUE(score_search(points)->empty());
}

TEST(VfmScores, ScoresHaveTwoDecimals) {
  std::vector<Point> points = league_points("A", 24, 8);
  // Costs go from 0 to 29.9 percent above the line, which makes the scores uneven; on the line
  // itself they would all be 0 and show nothing about rounding.
  for (size_t i = 0; i < points.size(); ++i) points[i].cost *= 1 + 0.013 * static_cast<double>(i);
  const SearchScores scores = score_search(points);
  for (const auto& [uid, score] : *scores) EXPECT_EQ(score, std::round(score * 100) / 100) << uid;
}

// A league of goalkeepers whose wage and value follow their output and ca,
// with one bargain ("cheap") and one overpaid player ("dear").
class VfmSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    cache::clear();
    SnapshotFixture fx(file_);
    const int n = 30;
    for (int i = 0; i < n; ++i) {
      const std::string uid = i == 0 ? "cheap" : i == 1 ? "dear" : fmt::format("p{:02}", i);
      Row stats = season(uid, "GK");
      stats.set("expected_goals_prevented", int64_t{i});
      // 7, 11 and 13 share no factor with 30, so these three columns hold 0 to 29 once each, in
      // orders of their own; only clean_sheets has ties.
      stats.set("goals_allowed", int64_t{(i * 7) % n});
      stats.set("clean_sheets", int64_t{i % 5});
      stats.set("possession_won", int64_t{(i * 11) % n});
      stats.set("progressive_passes", int64_t{(i * 13) % n});
      fx.player_stats(stats);
      const double factor = i == 0 ? 0.3 : i == 1 ? 3 : 1;
      const int64_t ca = 100 + (i * 17) % 40;
      // For i = 10, ca is 100 + 170 % 40 = 110 and the line e^2.3, about 9.97: a wage of 7979 and
      // a value near 898,000. Even the bargain, e^2 times 0.3, gets a wage of 1773 and a value
      // near 199,500, over both floors.
      const double line = std::exp(0.01 * i + 0.02 * static_cast<double>(ca));
      fx.player({{"uid", uid},
                 {"ca", ca},
                 {"wage", static_cast<int64_t>(std::llround(800 * line * factor))},
                 {"value", static_cast<int64_t>(std::llround(90000 * line * factor))},
                 {"value_state", "ok"}});
    }
    // Around the floors, and players the filter never keeps.
    auto add = [&](std::string uid, int64_t wage, int64_t value, std::string state,
                   bool with_stats = true, int64_t minutes = 900) {
      if (with_stats) {
        Row stats = keeper(uid, 5, 4);
        stats.set("minutes", minutes);
        fx.player_stats(stats);
      }
      fx.player({{"uid", std::move(uid)},
                 {"ca", int64_t{90}},
                 {"wage", wage},
                 {"value", value},
                 {"value_state", std::move(state)}});
    };
    add("wage499", 499, 49999, "ok");
    add("wage500", 500, 50000, "ok");
    add("unknown", 5000, 900000, "unknown");
    add("nostats", 5000, 900000, "ok", false);
    add("bench", 5000, 900000, "ok", true, 80);
    fx.close();
    db_ = std::make_unique<qv::sqlite::Connection>(file_.string(),
                                                   qv::sqlite::Connection::Mode::ReadOnly);
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove(file_);
  }

  // The uids the filter keeps, best bargain first, as the search reads them.
  std::vector<std::string> search(bool value_basis) {
    EXPECT_TRUE(register_function(*db_));
    const std::string where = filter_sql(value_basis);
    // The scores must be in place before the SELECT runs, as vm_vfm reads those of the latest
    // search. Fit and list share one condition, and equal scores fall back on the uid for a fixed
    // order.
    Result<SearchScores> scores = prepare_search(*db_, where, {}, value_basis);
    EXPECT_TRUE(scores) << scores.error();
    qv::sqlite::Statement stmt = db_->prepare(
        fmt::format("SELECT uid FROM players WHERE {} ORDER BY vm_vfm(uid, 's') DESC, uid", where));
    std::vector<std::string> out;
    while (stmt.step()) out.push_back(stmt.column_text(0));
    return out;
  }

  std::filesystem::path file_ = temp_file("search");
  std::unique_ptr<qv::sqlite::Connection> db_;
};

TEST_F(VfmSearch, FilterKeepsPricesAtTheFloorAndScoresListBargainsFirst) {
  for (bool value_basis : {false, true}) {
    SCOPED_TRACE(value_basis ? "value" : "wage");
    const std::vector<std::string> found = search(value_basis);
    auto has = [&](std::string_view uid) {
      return std::find(found.begin(), found.end(), uid) != found.end();
    };
    // The 30 keepers, wage500 and unknown make 32; on the value basis unknown drops out.
    EXPECT_EQ(found.size(), value_basis ? 31u : 32u);
    EXPECT_TRUE(has("wage500"));
    EXPECT_EQ(has("unknown"), !value_basis) << "an unknown value has no price";
    for (const char* never : {"wage499", "nostats", "bench"}) EXPECT_FALSE(has(never)) << never;
    // Among the league's own players, the bargain first and the overpaid last.
    std::vector<std::string> league;
    for (const std::string& uid : found)
      if (uid == "cheap" || uid == "dear" || uid.starts_with("p")) league.push_back(uid);
    ASSERT_EQ(league.size(), 30u);
    EXPECT_EQ(league.front(), "cheap");
    EXPECT_EQ(league.back(), "dear");
  }
}

TEST_F(VfmSearch, ValueBasisNeverScoresAnUnknownValue) {
  ASSERT_TRUE(register_function(*db_));
  // The condition 1 lets every row in, so what is missing was left out by the scoring and not by
  // the filter. The value of wage499, 49999, is under the filter's floor but still a price.
  Result<SearchScores> scores = prepare_search(*db_, "1", {}, true);
  ASSERT_TRUE(scores) << scores.error();
  EXPECT_FALSE((*scores)->contains("unknown"));
  EXPECT_TRUE((*scores)->contains("wage499")) << "a price above 0 is a point";
  EXPECT_FALSE((*scores)->contains("nostats"));
}

TEST_F(VfmSearch, RegisteringAgainNeedsTheStatementsReset) {
  ASSERT_TRUE(register_function(*db_));
  const std::string where = filter_sql(false) + " AND ca >= ?";
  const std::vector<stats::SqlValue> values = {int64_t{100}};
  ASSERT_TRUE(prepare_search(*db_, where, values, false));
  qv::sqlite::Statement rows = db_->prepare(
      fmt::format("SELECT uid, vm_vfm(uid, 's') FROM players WHERE {} ORDER BY 2 DESC, uid",
                  filter_sql(false) + " AND ca >= ?1"));
  rows.bind(1, int64_t{100});
  // A row has been read and the statement not reset, so SQLite counts it as active and will not
  // let vm_vfm be replaced.
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.column_text(0), "cheap");
  const double wage_score = rows.column_double(1);

  Result<SearchScores> busy = prepare_search(*db_, filter_sql(true), {}, true);
  ASSERT_FALSE(busy);
  EXPECT_NE(busy.error().text().find("unable to delete/modify user-function due to active "
                                     "statements"),
            std::string::npos)
      << busy.error();

  // The reset ends the run but keeps the bound 100, so the same statement can run again with the
  // scores registered next.
  rows.reset();
  ASSERT_TRUE(prepare_search(*db_, filter_sql(true), {}, true));
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.column_text(0), "cheap");
  EXPECT_NE(rows.column_double(1), wage_score) << "the value basis's scores";
}

}  // namespace
}  // namespace qv::host::vfm
