// The shared texts as SQLite evaluates them on hand-made rows.
#include "host/base/fragments.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "host/query/building_blocks.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

std::optional<int64_t> evaluate(qv::sqlite::Connection& db, const std::string& sql,
                                std::optional<int64_t> bound = std::nullopt) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  if (sql.find("?1") != std::string::npos) stmt.bind(1, bound);
  EXPECT_TRUE(stmt.step());
  return stmt.column_opt_int(0);
}

// The one value of `expression` over the player with that uid.
std::optional<int64_t> of_player(SnapshotFixture& fixture, std::string_view expression,
                                 const std::string& uid) {
  qv::sqlite::Statement stmt = fixture.commit().db().prepare("SELECT " + std::string(expression) +
                                                             " FROM players WHERE uid = ?1");
  stmt.bind(1, uid);
  EXPECT_TRUE(stmt.step()) << uid;
  return stmt.column_opt_int(0);
}

TEST(HalfStars, LevelsOfAbilitiesAndCodedPotentials) {
  SnapshotFixture fixture(":memory:");
  const struct {
    std::optional<int64_t> ability;
    std::optional<int64_t> level;
  } cases[] = {{54, 1}, {55, 2},   {171, 10}, {200, 10}, {0, 1},  {std::nullopt, std::nullopt},
               {-1, 1}, {-10, 10}, {-11, 1},  {-95, 10}, {72, 3}, {170, 9}};
  for (const std::string& form :
       {stars::half_stars_sql("?1"), stars::half_stars_of_costly_sql("?1")})
    for (const auto& c : cases)
      EXPECT_EQ(evaluate(fixture.db(), "SELECT " + form, c.ability), c.level)
          << (c.ability ? std::to_string(*c.ability) : "NULL") << " in " << form;
}

// The level as the ladder of comparisons gives it, step by step from the top.
std::string ladder_sql(std::string_view expression) {
  const std::string ability = fmt::format(
      "(CASE WHEN ({0}) < 0 THEN (CASE WHEN -({0}) <= 10 THEN 20 * -({0}) - 15 ELSE 2 * -({0}) - "
      "15 END) ELSE ({0}) END)",
      expression);
  std::string parts;
  for (size_t k = stars::HALF_STAR_STEPS.size(); k-- > 0;)
    parts += fmt::format(" WHEN {} >= {} THEN {}", ability, stars::HALF_STAR_STEPS[k], k + 2);
  return fmt::format("(CASE WHEN ({}) IS NULL THEN NULL{} ELSE 1 END)", expression, parts);
}

// Every whole ability and coded range, quarters between them, values past
// either end, NULL and a text: the level read from the text of levels is the
// ladder's, value for value.
TEST(HalfStars, TheSameLevelsAsTheLadderOfComparisons) {
  SnapshotFixture fixture(":memory:");
  fixture.db().exec(
      "CREATE TABLE v(x); "
      "WITH RECURSIVE n(i) AS (SELECT -1200 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
      "INSERT INTO v SELECT i / 4.0 FROM n; "
      "WITH RECURSIVE n(i) AS (SELECT -400 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO v SELECT i FROM n; "
      "INSERT INTO v VALUES (NULL), (1e300), (-1e300), (170.999), (54.999), ('text'), ('-5'), "
      "(x'00'), (-0.0), (0.0001), (-0.0001)");
  // The form for costly expressions works the value out once above zero
  // and gives the same level everywhere.
  for (const std::string& form :
       {stars::half_stars_sql("x"), stars::half_stars_of_costly_sql("x")}) {
    qv::sqlite::Statement differ = fixture.db().prepare(
        fmt::format("SELECT count(*), group_concat(quote(x)) FROM v WHERE ({0}) IS NOT ({1}) OR "
                    "typeof({0}) <> typeof({1})",
                    form, ladder_sql("x")));
    ASSERT_TRUE(differ.step());
    EXPECT_EQ(differ.column_int(0), 0) << differ.column_opt_text(1).value_or("") << " in " << form;
  }
}

TEST(ReachablePotential, FollowsTheYearsToThePeak) {
  SnapshotFixture fixture(":memory:");
  const struct {
    const char* uid;
    Row row;
    std::optional<int64_t> reachable;
  } cases[] = {
      {"1", {{"age", 26}, {"ca", 150}, {"pa", 170}}, 155},  // one year to go: 150 + 5
      {"2", {{"age", 26}, {"ca", 150}, {"pa", 157}}, 157},  // within 2 of the cap
      {"3", {{"age", 30}, {"ca", 150}, {"pa", 170}}, 150},  // past the peak
      {"4", {{"age", 20}, {"ca", 110}, {"pa", 170}}, 170},  // far from it
      {"5", {{"age", 27}, {"ca", 140}, {"pa", 170}, {"pos_gk", 18}}, 153},  // keeper: 140 + 10 + 3
      {"6", {{"age", nullptr}, {"ca", 140}, {"pa", 170}}, 170},
      {"7", {{"age", 30}, {"ca", nullptr}, {"pa", 170}}, 170},
      {"8", {{"age", 30}, {"ca", 100}, {"pa", -9}}, -9},
      {"9", {{"age", 30}, {"ca", 100}, {"pa", nullptr}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Row row = c.row;
    fixture.player(row.set("uid", c.uid));
  }
  for (const auto& c : cases)
    EXPECT_EQ(of_player(fixture, query::reachable_pa_sql(), c.uid), c.reachable) << c.uid;
}

TEST(PositionRank, BestRatedPositionEarliestOnATie) {
  SnapshotFixture fixture(":memory:");
  const struct {
    const char* uid;
    Row row;
    std::optional<int64_t> rank;
  } cases[] = {
      {"1", {{"pos_gk", 20}, {"pos_stc", 5}}, 0},
      {"2", {{"pos_dc", 15}, {"pos_mc", 15}}, 3},
      {"3", {{"pos_wbl", 12}, {"pos_dm", 12}}, 5},  // wbl comes before dm in the position order
      {"4", {{"pos_stc", 1}}, 14},
      {"5", {{"pos_mc", 0}}, std::nullopt},
      {"6", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Row row = c.row;
    fixture.player(row.set("uid", c.uid));
  }
  for (const auto& c : cases)
    EXPECT_EQ(of_player(fixture, query::position_sort_sql(), c.uid), c.rank) << c.uid;
}

// The rank as a WHEN per position gives it, each comparing the column with
// the best rating worked out again.
std::string rank_ladder_sql() {
  std::string best;
  for (std::string_view code : query::POSITION_CODES)
    best += fmt::format("{}coalesce(pos_{}, 0)", best.empty() ? "" : ", ", code);
  best = fmt::format("max({})", best);
  std::string parts;
  for (size_t i = 0; i < query::POSITION_CODES.size(); ++i)
    parts += fmt::format(" WHEN pos_{} = {} THEN {}", query::POSITION_CODES[i], best, i);
  return fmt::format("(CASE WHEN {} <= 0 THEN NULL{} END)", best, parts);
}

// Ratings of every kind in every pair of positions (ties, zeros, negatives,
// fractions, NULLs, texts, a blob), as the players table stores them: the
// rank with the best rating worked out once is the ladder's, value for value.
TEST(PositionRank, TheSameRanksAsAWhenPerPosition) {
  SnapshotFixture fixture(":memory:");
  qv::sqlite::Connection& db = fixture.db();
  db.exec(
      "CREATE TEMP TABLE rating(v); INSERT INTO rating VALUES (NULL), (0), (1), (7), (7.0), "
      "(7.5), (20), (-3), (255), (9223372036854775807), (-1e300), ('7'), ('abc'), (''), "
      "(x'07');");
  std::string columns;
  for (std::string_view code : query::POSITION_CODES)
    columns += fmt::format("{}pos_{}", columns.empty() ? "" : ", ", code);
  // Two positions at a time take every pair of ratings, the others none,
  // or a rating of 5 at every third position.
  for (const bool others : {false, true})
    for (size_t a = 0; a < query::POSITION_CODES.size(); a += 4)
      for (size_t b = a + 1; b < query::POSITION_CODES.size(); b += 3) {
        std::string values;
        for (size_t k = 0; k < query::POSITION_CODES.size(); ++k)
          values += fmt::format("{}{}", values.empty() ? "" : ", ",
                                k == a                 ? "x.v"
                                : k == b               ? "y.v"
                                : others && k % 3 == 0 ? "5"
                                                       : "NULL");
        db.exec(fmt::format(
            "INSERT INTO players (uid, name_key, gender, club_state, future_move, {}) "
            "SELECT '{}-{}-{}-' || x.rowid || '-' || y.rowid, '', 'Male', 'resolved', 0, {} "
            "FROM rating x, rating y",
            columns, others, a, b, values));
      }
  qv::sqlite::Statement differ =
      db.prepare(fmt::format("SELECT count(*), group_concat(uid) FROM players "
                             "WHERE ({0}) IS NOT ({1}) OR typeof({0}) <> typeof({1})",
                             query::position_sort_sql(), rank_ladder_sql()));
  ASSERT_TRUE(differ.step());
  EXPECT_EQ(differ.column_int(0), 0) << differ.column_opt_text(1).value_or("");
  qv::sqlite::Statement ranked =
      db.prepare(fmt::format("SELECT count(DISTINCT {}) FROM players", rank_ladder_sql()));
  ASSERT_TRUE(ranked.step());
  EXPECT_GT(ranked.column_int(0), 5);  // the table reaches many ranks and NULL
}

TEST(ReleaseFee, BareColumnWithoutABuyerNation) {
  EXPECT_EQ(query::release_sql(std::nullopt, "2026-07-15"), "release_fee");
}

TEST(ReleaseFee, KeepsOnlyTheDatesDigitsAndHyphens) {
  const std::string sql = query::release_sql(796, "2026-07-15");
  EXPECT_NE(sql.find("contract_nation_id <> 796"), std::string::npos);
  EXPECT_NE(sql.find("contract_nation_id = 796"), std::string::npos);
  EXPECT_NE(sql.find(">= '2026-07-15')"), std::string::npos);
  const std::string odd = query::release_sql(796, "2026-07-15' OR 1=1 --");
  EXPECT_NE(odd.find(">= '2026-07-1511--')"), std::string::npos);
  EXPECT_EQ(odd.find("OR 1"), std::string::npos);
  EXPECT_NE(query::release_sql(796, std::nullopt).find(">= '')"), std::string::npos);
}

TEST(ReleaseFee, TheLeastClauseThatApplies) {
  SnapshotFixture fixture(":memory:");
  fixture
      .player({{"uid", "1"},
               {"release_fee", 100},
               {"release_fee_foreign", 50},
               {"release_fee_domestic", 30},
               {"contract_nation_id", 5},
               {"release_domestic_until", "2026-12-31"}})
      .player({{"uid", "2"},
               {"release_fee", 100},
               {"release_fee_domestic", 30},
               {"contract_nation_id", 5},
               {"release_domestic_until", "2026-01-01"}})
      .player({{"uid", "3"}, {"release_fee_foreign", 50}});
  const auto fee = [&](std::optional<int64_t> buyer, const char* uid) {
    return of_player(fixture, query::release_sql(buyer, "2026-07-15"), uid);
  };
  EXPECT_EQ(fee(796, "1"), 50);            // foreign buyer
  EXPECT_EQ(fee(5, "1"), 30);              // domestic buyer within the domestic clause
  EXPECT_EQ(fee(5, "2"), 100);             // domestic clause ended
  EXPECT_EQ(fee(796, "3"), std::nullopt);  // contract nation unknown: no foreign clause
  EXPECT_EQ(fee(std::nullopt, "1"), 100);
}

// Every mix of present and missing clauses gives the least of those that
// apply, as the least of the set of them does.
TEST(ReleaseFee, EqualsTheLeastOfTheSetOfClauses) {
  SnapshotFixture fixture(":memory:");
  int uid = 0;
  for (const std::optional<int64_t> general :
       {std::optional<int64_t>(), std::optional<int64_t>(70)})
    for (const std::optional<int64_t> foreign :
         {std::optional<int64_t>(), std::optional<int64_t>(50), std::optional<int64_t>(90)})
      for (const std::optional<int64_t> domestic :
           {std::optional<int64_t>(), std::optional<int64_t>(30), std::optional<int64_t>(80)})
        for (const char* until : {"2026-01-01", "2026-12-31"})
          for (const std::optional<int64_t> nation :
               {std::optional<int64_t>(), std::optional<int64_t>(5)}) {
            Row row{{"uid", std::to_string(++uid)}, {"release_domestic_until", until}};
            if (general) row.set("release_fee", *general);
            if (foreign) row.set("release_fee_foreign", *foreign);
            if (domestic) row.set("release_fee_domestic", *domestic);
            if (nation) row.set("contract_nation_id", *nation);
            fixture.player(row);
          }
  for (const int64_t buyer : {5, 796}) {
    const std::string by_set = fmt::format(
        "(SELECT min(v) FROM (SELECT release_fee AS v UNION ALL SELECT CASE WHEN "
        "contract_nation_id IS NOT NULL AND contract_nation_id <> {0} THEN release_fee_foreign "
        "END UNION ALL SELECT CASE WHEN contract_nation_id = {0} AND (release_domestic_until IS "
        "NULL OR release_domestic_until >= '2026-07-15') THEN release_fee_domestic END))",
        buyer);
    for (int i = 1; i <= uid; ++i)
      EXPECT_EQ(of_player(fixture, query::release_sql(buyer, "2026-07-15"), std::to_string(i)),
                of_player(fixture, by_set, std::to_string(i)))
          << "buyer " << buyer << ", player " << i;
  }
}

}  // namespace
}  // namespace qv::host
