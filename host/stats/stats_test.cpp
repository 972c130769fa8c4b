// The statistic definitions and their SQL, lines and pools, the top-performer
// filter, percentiles, displays, the distribution cache and the cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/lines.hpp"
#include "host/stats/stat_defs.hpp"
#include "host/stats/top_performers.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::stats {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// The replies are compared as dumped text, so the order of the fields counts as well as their
// values. The fixed indexes 0 and 25 also pin positions in the table, so moving a definition
// breaks this test.
TEST(StatDefs, CatalogueEqualsTheExampleReply) {
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) /
                   "testing/ipc/examples/stat_catalogue.json");
  const Json example = Json::parse(in);
  const Json reply = stat_catalogue();
  EXPECT_EQ(reply.dump(), example["reply"].dump());
  // An ASSERT, because indexing a const JSON array past its end is not checked; a shorter reply
  // must stop the test here.
  ASSERT_EQ(reply.size(), 34u);
  EXPECT_EQ(
      reply[0].dump(),
      R"({"key":"goals","label":"Goals","group":"shooting","groupLabel":"Shooting","lowerIsBetter":false})");
  EXPECT_EQ(reply[25]["key"], "possession_lost");
  EXPECT_EQ(reply[25]["groupLabel"], "Running and discipline");
  EXPECT_EQ(reply[25]["lowerIsBetter"], true);
}

TEST(StatDefs, LookupIsExact) {
  EXPECT_EQ(stat("Goals"), nullptr);
  EXPECT_EQ(stat(""), nullptr);
  ASSERT_NE(stat("clean_sheets"), nullptr);
  EXPECT_TRUE(std::holds_alternative<PerGame>(stat("clean_sheets")->kind));
  EXPECT_TRUE(is_stat_key("xg_per_shot"));
}

// The exact texts matter in their details. The factors 90.0, 100.0 and 1.0 force real division,
// since SQLite truncates the quotient of two integers. A CASE without ELSE yields NULL, which is
// how an undefined statistic is expressed.
TEST(StatDefs, WorkedSqlTexts) {
  EXPECT_EQ(sql_value(*stat("goals"), "s"),
            "(CASE WHEN s.minutes > 0 THEN s.goals * 90.0 / s.minutes END)");
  // With several columns a missing one counts as 0 as long as another is known: yellow NULL and
  // red 1 give 1, while both NULL give NULL. A single column, as in goals, needs no such wrapper.
  EXPECT_EQ(sql_value(*stat("cards"), "s"),
            "(CASE WHEN s.minutes > 0 THEN (CASE WHEN s.yellow_cards IS NULL AND s.red_cards IS "
            "NULL THEN NULL ELSE coalesce(s.yellow_cards, 0) + coalesce(s.red_cards, 0) END) * "
            "90.0 / s.minutes END)");
  EXPECT_EQ(sql_value(*stat("pass_accuracy"), "s"),
            "(CASE WHEN s.passes_attempted >= 20 THEN 100.0 * s.passes_completed / "
            "s.passes_attempted END)");
  EXPECT_EQ(sql_value(*stat("xg_per_shot"), "s"),
            "(CASE WHEN s.shots >= 3 THEN s.non_penalty_expected_goals * 1.0 / s.shots END)");
  EXPECT_EQ(sql_value(*stat("clean_sheets"), "a"),
            "(CASE WHEN a.apps > 0 THEN a.clean_sheets * 1.0 / a.apps END)");
  EXPECT_EQ(query::STATS_FLOOR_SQL,
            "coalesce((SELECT CAST(json_extract(value, '$') AS INTEGER) FROM meta WHERE key = "
            "'stats_floor'), 90)");
  EXPECT_EQ(partial_sql("a"), "(a.starts >= 3 AND a.minutes < 40 * a.starts)");
  // The subquery refers to players.uid, so this text only works inside a query over players. A row
  // below the floor or with a partial season is filtered out, and the empty scalar subquery then
  // reads as NULL.
  EXPECT_EQ(row_sql(*stat("goals")),
            "(SELECT (CASE WHEN s.minutes > 0 THEN s.goals * 90.0 / s.minutes END) FROM "
            "player_stats s WHERE s.uid = players.uid AND s.minutes >= " +
                std::string(query::STATS_FLOOR_SQL) +
                " AND NOT (s.starts >= 3 AND s.minutes < 40 * s.starts))");
}

// Random rows with NULLs, zero minutes and apps and denominators around each
// minimum: the in-memory value equals what SQLite computes.
TEST(StatDefs, LineValueEqualsTheSqlValue) {
  SnapshotFixture fx(":memory:");
  // The fixed seed makes a failing row come back on the next run.
  std::mt19937 rng(7);
  auto pick = [&](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); };
  for (int i = 0; i < 300; ++i) {
    const std::string uid = std::to_string(5000 + i);
    fx.player({{"uid", uid}});
    Row row{{"uid", uid}, {"gender", "Male"}, {"pos_group", "ST"}};
    // One row in five gets NULL minutes. Of the others, at least a quarter get 0, because the
    // first factor is drawn from 0 to 3; the largest value is 2700.
    row.set("minutes", pick(4) == 0 ? qv::testing::Cell(nullptr)
                                    : qv::testing::Cell(int64_t{pick(3) * pick(900)}));
    row.set("apps", int64_t{pick(2) * pick(30)});
    for (std::string_view c : LINE_COLUMNS) {
      // One roll of 0 to 9 picks the range of a count: 1 to 3 give 0 to 6, 4 to 6 give 18 to 22,
      // and 7 to 9 give 0 to 120. The narrow ranges straddle minimums such as 3 shots and 20
      // passes, where a wrong comparison would show. Expected figures are fractions instead, so
      // that real arithmetic is compared too.
      const int roll = pick(9);
      if (roll == 0) continue;  // NULL
      if (c.find("expected") != std::string_view::npos)
        row.set(std::string(c), pick(40) / 7.0);
      else
        row.set(std::string(c), int64_t{roll < 4 ? pick(6) : roll < 7 ? 18 + pick(4) : pick(120)});
    }
    fx.player_stats(row);
  }
  qv::sqlite::Connection db = fx.release();
  // The condition "1" is true for every row, so seasons with NULL or zero minutes are read as
  // well; the count of 300 below confirms that none is dropped.
  Result<std::vector<Line>> lines = read_lines_from(db, false, "1", {});
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 300u);
  for (const StatDef& def : STAT_DEFS) {
    auto stmt = db.prepare(
        fmt::format("SELECT {} FROM player_stats s WHERE s.uid = ?1", sql_value(def, "s")));
    for (const Line& line : *lines) {
      // The statement is prepared once per definition and reused for each line. SQLite refuses to
      // bind to a statement that has been stepped and not reset, so the reset comes first.
      stmt.reset();
      stmt.bind(1, line.uid);
      ASSERT_TRUE(stmt.step());
      const std::optional<double> sql = stmt.column_opt_double(0);
      const std::optional<double> mem = line.value(def);
      // Both sides must agree on whether the statistic is defined before the numbers are compared;
      // after this check, testing one optional is enough to dereference both.
      ASSERT_EQ(sql.has_value(), mem.has_value()) << def.key << " " << line.uid;
      if (sql) {
        EXPECT_DOUBLE_EQ(*sql, *mem) << def.key << " " << line.uid;
      }
    }
  }
}

TEST(StatDefs, FloorPartialSeasonsSetsAndLabels) {
  auto floor_of = [](std::vector<int64_t> minutes) {
    std::vector<Line> lines(minutes.size());
    for (size_t i = 0; i < minutes.size(); ++i) lines[i].minutes = minutes[i];
    return minutes_floor(lines);
  };
  // The expected floors agree with 40% of the largest minutes, held between 90 and 900: 250 gives
  // 100, 100 would give 40 and is raised to 90, and 3000 would give 1200 and is cut to 900. An
  // empty pool gets the lower bound.
  EXPECT_EQ(floor_of({}), 90);
  EXPECT_EQ(floor_of({100}), 90);
  EXPECT_EQ(floor_of({3000}), 900);
  EXPECT_EQ(floor_of({250}), 100);
  EXPECT_EQ(floor_of({500, 800, 1000}), 400);
  EXPECT_EQ(floor_of({0, 200, 1000, 3000}), 900);

  // Three starts put the limit at 3 x 40 = 120 minutes, and 120 itself is not partial. With two
  // starts the rule does not apply, however few the minutes.
  EXPECT_TRUE(is_partial(3, 119));
  EXPECT_FALSE(is_partial(3, 120));
  EXPECT_FALSE(is_partial(2, 10));

  const auto strikers = default_set("ST");
  // The lower-case "gk" is not a known code and so gets the strikers' set.
  EXPECT_TRUE(std::equal(strikers.begin(), strikers.end(), default_set("gk").begin(),
                         default_set("gk").end()));
  // Comparing the data pointers shows that both groups share one array, not merely equal contents.
  EXPECT_EQ(default_set("W").data(), default_set("AM").data());
  EXPECT_EQ(default_set("AM").size(), 18u);
  EXPECT_EQ(default_set("GK").size(), 9u);
  // A mistyped key in a default set would otherwise surface only when that group is shown.
  for (std::string_view g : POSITION_GROUPS)
    for (std::string_view k : default_set(g)) EXPECT_TRUE(is_stat_key(k)) << g << " " << k;
  EXPECT_EQ(group_label(""), "strikers");
  EXPECT_EQ(group_label("W"), "wingers and wide midfielders");
}

TEST(StatDefs, DisplaysRoundTheBinaryValueHalvesToEven) {
  const StatDef& pct = *stat("pass_accuracy");
  const StatDef& per90 = *stat("goals");
  EXPECT_EQ(display(pct, 83.333), "83%");
  // 82.5, 83.5 and 0.125 are exact in binary, so they are true halves and go to the even digit:
  // 82, 84 and 0.12.
  EXPECT_EQ(display(pct, 82.5), "82%");
  EXPECT_EQ(display(pct, 83.5), "84%");
  EXPECT_EQ(display(per90, 0.456), "0.46");
  EXPECT_EQ(display(per90, 2), "2.00");
  EXPECT_EQ(display(per90, 0.125), "0.12");
}

// The rank is the share of values that are worse, plus half of those that are equal. In 1, 2, 3, 4
// the value 4 has three below and itself: 3.5 / 4 = 87.5, shown as 88. With lower as better it has
// none worse: 0.5 / 4 = 12.5, shown as 13. Halves go up here, unlike in display. An empty pool
// gives the neutral 50.
TEST(Percentile, MidRankRule) {
  const std::vector<double> same = {2, 2, 2};
  EXPECT_EQ(percentile(same, 2, false), 50);
  EXPECT_EQ(percentile(same, 3, false), 100);
  const std::vector<double> four = {1, 2, 3, 4};
  EXPECT_EQ(percentile(four, 4, false), 88);
  EXPECT_EQ(percentile(four, 1, true), 88);
  EXPECT_EQ(percentile(four, 4, true), 13);
  EXPECT_EQ(percentile({}, 4, false), 50);
  const std::vector<double> ties = {1, 2, 2, 3};
  EXPECT_EQ(percentile(ties, 2, false), 50);
  EXPECT_EQ(percentile(ties, 1, false), 13);
  EXPECT_EQ(percentile(ties, 1, true), 88);
}

// A league of `clubs` clubs of a gender with the given reputation.
void league(SnapshotFixture& fx, const std::string& name, int clubs, std::optional<int64_t> rep,
            const std::string& gender = "Male") {
  for (int i = 0; i < clubs; ++i) {
    Row club{{"uid", fmt::format("{}-{}", name, i)},
             {"name", fmt::format("{} {}", name, i)},
             {"gender", gender},
             {"league", name}};
    if (rep) club.set("reputation", *rep);
    fx.club(club);
  }
}

TEST(Pools, TopLeaguesNeedTenClubsAndRankByMeanReputation) {
  SnapshotFixture fx(":memory:");
  // Nine clubs are one too few, so this league must stay out although its reputation is by far the
  // highest.
  league(fx, "Nine", 9, 9000);
  // L00 to L10 have means of 0 to 1000 in steps of 100, and L11 starts at 1050. With the extra
  // club added below, L11 averages about 954.5 and lands between L10 and L09. An average that
  // skips NULL would keep 1050 and put L11 first.
  for (int i = 0; i < 12; ++i) league(fx, fmt::format("L{:02}", i), 10, i == 11 ? 1050 : 100 * i);
  // A NULL reputation counts as 0: L11's mean (10500 / 11) falls below L10's.
  fx.club({{"uid", "L11-null"}, {"gender", "Male"}, {"league", "L11"}});
  league(fx, "Women", 10, 5000, "Female");
  qv::sqlite::Connection db = fx.release();
  Result<std::vector<std::string>> top = top_leagues(db, "Male");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<std::string>{"L10", "L11", "L09", "L08", "L07"}));
  EXPECT_EQ(*top_leagues(db, "Female"), std::vector<std::string>{"Women"});

  // No club has this gender, so there are no top leagues. That is an empty pool with a bare label,
  // not an error.
  Result<PoolLines> none = pool_lines(db, false, "Other", "ST", {}, {}, Pool::topLeagues);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->label, "Top leagues: ");
  EXPECT_TRUE(none->lines.empty());
}

TEST(Pools, LeagueSquadAndTheirRefusals) {
  SnapshotFixture fx(":memory:");
  fx.club({{"uid", "c1"}, {"name", "Northvale"}, {"gender", "Male"}, {"league", "Premier"}});
  struct P {
    const char* uid;
    const char* gender;
    const char* group;
    const char* club;
  };
  // Player 4 differs from the rest of c1 in gender and group, and player 5 plays for a club that
  // has no row; the pools below are told apart by these two.
  for (P p : {P{"1", "Male", "GK", "c1"}, P{"2", "Male", "GK", "c1"}, P{"3", "Male", "ST", "c1"},
              P{"4", "Female", "CB", "c1"}, P{"5", "Male", "ST", "c2"}}) {
    fx.player({{"uid", p.uid}, {"gender", p.gender}});
    fx.player_stats({{"uid", p.uid},
                     {"gender", p.gender},
                     {"pos_group", p.group},
                     {"club_uid", p.club},
                     {"league", "Premier"},
                     {"minutes", int64_t{900}}});
  }
  qv::sqlite::Connection db = fx.release();
  auto uids = [](const PoolLines& pool) {
    std::vector<std::string> out;
    for (const Line& l : pool.lines) out.push_back(l.uid);
    // Sorted so that the test does not depend on the order in which the pool returns its lines.
    std::sort(out.begin(), out.end());
    return out;
  };
  Result<PoolLines> keepers = pool_lines(db, false, "Male", "GK", {}, "c1", Pool::squad);
  ASSERT_TRUE(keepers);
  EXPECT_EQ(keepers->label, "Northvale");
  EXPECT_EQ(uids(*keepers), (std::vector<std::string>{"1", "2"}));
  // A squad pool separates only goalkeepers from outfield players. Asking for "ST" therefore also
  // returns player 4, a centre back of the other gender.
  Result<PoolLines> outfield = pool_lines(db, false, "Male", "ST", {}, "c1", Pool::squad);
  EXPECT_EQ(uids(*outfield), (std::vector<std::string>{"3", "4"}));
  // An unknown club is not refused; only its label falls back to a general text.
  EXPECT_EQ(pool_lines(db, false, "Male", "ST", {}, "c9", Pool::squad)->label, "this squad");
  // The league pool does match gender and position group, and ignores the club: 5 joins 3, while 4
  // drops out.
  Result<PoolLines> strikers = pool_lines(db, false, "Male", "ST", "Premier", {}, Pool::league);
  EXPECT_EQ(strikers->label, "Premier");
  EXPECT_EQ(uids(*strikers), (std::vector<std::string>{"3", "5"}));

  // Each pool needs its own argument: a club does not make up for a missing league, nor a league
  // for a missing club.
  Result<PoolLines> no_league = pool_lines(db, false, "Male", "ST", {}, "c1", Pool::league);
  ASSERT_FALSE(no_league);
  EXPECT_EQ(no_league.error().to_json().dump(),
            R"({"code":"NO_LEAGUE","message":"This player's club has no league in this save"})");
  Result<PoolLines> no_club = pool_lines(db, false, "Male", "ST", "Premier", {}, Pool::squad);
  ASSERT_FALSE(no_club);
  EXPECT_EQ(no_club.error().to_json().dump(),
            R"({"code":"NO_CLUB","message":"This player has no club"})");
}

TEST(Lines, ReaderRefusesTextCountsAndWrongParameterCounts) {
  SnapshotFixture fx(":memory:");
  fx.player({{"uid", "1"}});
  // SQLite can keep text in a numeric column, so the reader has to check the type itself; a
  // lenient read would turn "many" into 0.
  fx.player_stats({{"uid", "1"}, {"goals", "many"}});
  qv::sqlite::Connection db = fx.release();
  Result<std::vector<Line>> text = read_lines_from(db, false, "1", {});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().code(), "DATABASE");
  // One placeholder and no value. SQLite treats an unbound parameter as NULL, so without the
  // refusal this would look like an ordinary empty result.
  Result<std::vector<Line>> count = read_lines_from(db, false, "s.uid = ?", {});
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().code(), "DATABASE");
}

// n strikers of the gender with goals 1 .. n in 900 minutes (10 per 90 ...),
// plus a partial and a short season that never count.
SnapshotFixture& strikers(SnapshotFixture& fx, int n, const std::string& group = "ST",
                          const std::string& gender = "Male", int first_uid = 1) {
  // Player i scores i + 1 goals in 900 minutes, which is (i + 1) / 10 per 90. Ten starts need 400
  // minutes, so no season here is partial. goals_allowed repeats the count, giving "conceded" the
  // same figures for goalkeepers.
  for (int i = 0; i < n; ++i) {
    const std::string uid = std::to_string(first_uid + i);
    fx.player({{"uid", uid}, {"gender", gender}});
    fx.player_stats({{"uid", uid},
                     {"gender", gender},
                     {"pos_group", group},
                     {"league", "Premier"},
                     {"minutes", int64_t{900}},
                     {"starts", int64_t{10}},
                     {"apps", int64_t{10}},
                     {"goals", int64_t{i + 1}},
                     {"goals_allowed", int64_t{i + 1}}});
  }
  return fx;
}

struct TopCase {
  int values;
  std::string key;
  uint32_t top;
  double bound;
  std::string op;
};

TEST(TopPerformers, ThresholdsAndRefusals) {
  // The number of players kept is rounded up: 1% of 250 is 2.5, so three stay and the bound is the
  // third best, 248 goals or 24.8 per 90. Half of 3 is 1.5, so two stay, from 0.2. For "conceded"
  // low is good: the best 4 of 40 reach up to 0.4, and the comparison turns round.
  for (const TopCase& c :
       {TopCase{250, "goals", 1, 248 / 10.0, ">="}, TopCase{3, "goals", 50, 2 / 10.0, ">="},
        TopCase{40, "conceded", 10, 4 / 10.0, "<="}}) {
    SCOPED_TRACE(c.values);
    cache::clear();  // in-memory snapshots have no file to key the cache by
    SnapshotFixture fx(":memory:");
    strikers(fx, c.values, c.key == "conceded" ? "GK" : "ST");
    qv::sqlite::Connection db = fx.release();
    TopPerformers filter{c.key, c.top, c.key == "conceded" ? "GK" : "ST", ListPool::all};
    Result<SqlCondition> cond = top_performers_sql(db, std::string("Male"), filter);
    ASSERT_TRUE(cond) << cond.error();
    // The bound must be the last value, since values are bound in the order of their placeholders
    // and the comparison with the bound closes the condition.
    ASSERT_EQ(cond->values.size(), 6u);
    EXPECT_DOUBLE_EQ(std::get<double>(cond->values.back()), c.bound);
    EXPECT_NE(cond->sql.find(" " + c.op + " ?)"), std::string::npos);
  }
  cache::clear();
  SnapshotFixture fx(":memory:");
  qv::sqlite::Connection db = strikers(fx, 3).release();
  auto refusal = [&](TopPerformers f) {
    Result<SqlCondition> r = top_performers_sql(db, {}, f);
    return r ? std::string("ok") : r.error().to_json().dump();
  };
  const std::string range =
      R"({"code":"INVALID_QUERY","message":"Top performers must be the top 1% to 50%"})";
  // 0 and 51 lie just outside the accepted range of 1 to 50.
  EXPECT_EQ(refusal({"goals", 0, "ST", ListPool::all}), range);
  EXPECT_EQ(refusal({"goals", 51, "ST", ListPool::all}), range);
  EXPECT_EQ(refusal({"goalz", 5, "ST", ListPool::all}),
            R"({"code":"INVALID_QUERY","message":"Unknown stat goalz"})");
  EXPECT_EQ(refusal({"goals", 5, "XX", ListPool::all}),
            R"({"code":"INVALID_QUERY","message":"Unknown position group XX"})");
  // A known group without any lines is not an error. The condition "0" is false for every row and
  // has no placeholder, so a caller can use it like any other.
  Result<SqlCondition> empty = top_performers_sql(db, {}, {"goals", 5, "CB", ListPool::all});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->sql, "0");
  EXPECT_TRUE(empty->values.empty());
}

// The condition run over players with its values bound in order keeps
// exactly the best: the top 20% of 10 strikers, not the partial season or
// the short one, nor a woman.
TEST(TopPerformers, ConditionKeepsExactlyTheTopPlayers) {
  cache::clear();
  SnapshotFixture fx(":memory:");
  strikers(fx, 10);
  // These rates of 0.1 to 0.3 would not reach the top themselves, but counted in the pool they
  // would make it 13: 20% is then 2.6, three places, and player 8 would be kept too.
  strikers(fx, 3, "ST", "Female", 100);
  fx.player({{"uid", "50"}});
  // 40 goals in 200 minutes are 18 per 90, far above the rest, but 10 starts call for 400 minutes,
  // so the season is partial.
  fx.player_stats({{"uid", "50"},
                   {"gender", "Male"},
                   {"pos_group", "ST"},
                   {"minutes", int64_t{200}},
                   {"starts", int64_t{10}},
                   {"goals", int64_t{40}}});
  fx.player({{"uid", "51"}});
  // 45 goals per 90 would lead the list, but 80 minutes are under the default floor of 90.
  fx.player_stats({{"uid", "51"},
                   {"gender", "Male"},
                   {"pos_group", "ST"},
                   {"minutes", int64_t{80}},
                   {"goals", int64_t{40}}});
  qv::sqlite::Connection db = fx.release();
  Result<SqlCondition> cond =
      top_performers_sql(db, std::string("Male"), {"goals", 20, "ST", ListPool::all});
  ASSERT_TRUE(cond) << cond.error();
  auto stmt = db.prepare("SELECT uid FROM players WHERE " + cond->sql + " ORDER BY uid");
  for (size_t i = 0; i < cond->values.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    std::visit(
        [&](const auto& v) {
          // The branch must be chosen at compile time, because the visitor is instantiated for
          // each alternative of the value and NULL has its own bind function. SQL parameters count
          // from 1, hence the index shift above.
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
            stmt.bind_null(at);
          else
            stmt.bind(at, v);
        },
        cond->values[i]);
  }
  std::vector<std::string> kept;
  while (stmt.step()) kept.push_back(stmt.column_text(0));
  // The two best of ten score 0.9 and 1.0 per 90. The uid is text, so "10" sorts before "9".
  EXPECT_EQ(kept, (std::vector<std::string>{"10", "9"}));
}

TEST(Cells, ValuesDisplaysPercentilesAndTheCache) {
  // A real file is used because the cache tells snapshots apart by their file.
  const auto file = std::filesystem::temp_directory_path() / "qv-stats-cells.sqlite";
  {
    SnapshotFixture fx(file);
    strikers(fx, 4);
    fx.player({{"uid", "60"}});
    fx.player_stats({{"uid", "60"},
                     {"gender", "Male"},
                     {"pos_group", "ST"},
                     {"minutes", int64_t{80}},
                     {"goals", int64_t{1}}});
    fx.player({{"uid", "61"}});
    fx.player_stats({{"uid", "61"},
                     {"gender", "Male"},
                     {"pos_group", "ST"},
                     {"minutes", int64_t{300}},
                     {"starts", int64_t{8}},
                     {"goals", int64_t{1}}});
    fx.close();
  }
  qv::sqlite::Connection db(file.string());
  cache::clear();
  // The checks below compare against this starting count, so computations made by earlier tests do
  // not matter.
  const uint64_t before = cache::computed_count();
  // Neither the unknown player 99 nor the unknown key "nope" fails the call; each is simply left
  // out of the result.
  Result<Cells> got = cells(db, {"4", "60", "61", "99"}, {"goals", "nope"}, ListPool::all);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 3u);  // 99 has no line
  const StatCell& best = got->at("4").at("goals");
  EXPECT_EQ(best.display, "0.40");
  // Only the four regular seasons form the pool: three are below 0.40, so 3.5 / 4 = 87.5 gives 88.
  // Were player 60 counted, with 1.125 per 90, it would be 3.5 / 5 = 70.
  EXPECT_EQ(best.percentile, 88);
  EXPECT_EQ(got->at("60").at("goals").percentile, std::nullopt);  // under the floor of 90
  // 8 starts call for 320 minutes and this season has 300. Such a player still gets a cell, only
  // without a percentile.
  EXPECT_EQ(got->at("61").at("goals").percentile, std::nullopt);  // partial
  EXPECT_EQ(got->at("4").size(), 1u);
  EXPECT_EQ(Json(best).dump(), R"({"value":0.4,"display":"0.40","percentile":88})");
  EXPECT_EQ(cache::computed_count(), before + 1);

  // Other players of the same group share the distribution already computed, so the count stays
  // put.
  ASSERT_TRUE(cells(db, {"1", "2"}, {"goals"}, ListPool::all));
  EXPECT_EQ(cache::computed_count(), before + 1);  // served from the cache
  EXPECT_TRUE(cells(db, {"1"}, {}, ListPool::all)->empty());

  // Another snapshot file computes afresh.
  const auto copy = std::filesystem::temp_directory_path() / "qv-stats-cells-2.sqlite";
  // The copy has identical contents, which shows that the cache goes by the file and not by the
  // data. Overwriting copes with a copy left behind by an aborted run.
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  qv::sqlite::Connection other(copy.string());
  ASSERT_TRUE(cells(other, {"1"}, {"goals"}, ListPool::all));
  EXPECT_EQ(cache::computed_count(), before + 2);

  std::filesystem::remove(file);
  std::filesystem::remove(copy);
}

TEST(Cells, TheCacheEmptiesWholeAboveItsLimit) {
  cache::clear();
  for (size_t i = 0; i < CACHE_LIMIT; ++i) cache::insert_for_test(fmt::format("k{}", i), {1.0});
  EXPECT_EQ(cache::size(), 2000u);
  // The limit is tested before the insertion: at exactly 2000 entries nothing is dropped and the
  // size becomes 2001. The next insertion finds it above the limit, empties everything and leaves
  // only its own entry.
  cache::insert_for_test("new", {1.0});
  EXPECT_EQ(cache::size(), 2001u);
  cache::insert_for_test("newer", {1.0});
  EXPECT_EQ(cache::size(), 1u);
  // The cache outlives the test, so the made-up entry is removed for those that follow.
  cache::clear();
}

}  // namespace
}  // namespace qv::host::stats
