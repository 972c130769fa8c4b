// Names and age and ability ranges in the default order, answered from
// the kept table: every search gives the total and the page SQL gives, NULL
// ages and abilities fail every bound, and a search with any other
// condition keeps the SQL plan.
#include "host/query/range_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/query/player_search.hpp"
#include "host/query/sort_order.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;
using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Players of both genders, ages 14 to 40 and abilities that tie often,
// some without an age or an ability, a few at a club whose name holds "49".
fs::path range_file() {
  const fs::path file =
      fs::path(::testing::TempDir()) / fmt::format("qv-range-pages-{}.sqlite", ::getpid());
  SnapshotFixture fixture(file);
  fixture.club(Row{{"uid", "c1"}, {"name", "Club 49 United"}});
  for (int n = 0; n < 400; ++n) {
    const Cell age = n % 37 == 0 ? Cell(nullptr) : Cell(int64_t{14 + (n * 7) % 27});
    const Cell ca = n % 41 == 0 ? Cell(nullptr) : Cell(int64_t{40 + (n * 13) % 25 * 5});
    fixture.player(Row{{"uid", std::to_string(5000 - n)},
                       {"gender", n % 3 == 0 ? "Female" : "Male"},
                       {"age", age},
                       {"ca", ca},
                       {"club_uid", n % 50 == 0 ? Cell(std::string("c1")) : Cell(nullptr)}});
  }
  fixture.indexes();
  fixture.commit();
  return file;
}

struct RangeCase {
  std::optional<std::string> text;
  Gender gender;
  std::optional<uint32_t> age_min, age_max, ca_min, ca_max;
  uint32_t limit, offset;
};

TEST(RangePages, EveryRangeGivesTheSqlTotalAndPage) {
  const fs::path file = range_file();
  Result<Connection> opened = open_snapshot_read_only(file);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  const std::vector<RangeCase> cases = {
      {{}, Gender::Male, 18, 21, {}, {}, 50, 0},
      {{}, Gender::Male, 30, 33, {}, {}, 7, 3},
      {{}, Gender::All, {}, 16, {}, {}, 500, 0},
      {{}, Gender::Female, 25, {}, {}, {}, 10, 40},
      {{}, Gender::Male, {}, {}, 100, {}, 20, 0},
      {{}, Gender::Male, {}, {}, 60, 90, 15, 5},
      {{}, Gender::Male, 20, 30, 100, 130, 9, 0},
      {{}, Gender::Female, 14, 14, {}, {}, 3, 1},
      {{}, Gender::Male, 18, 21, {}, {}, 10, 900},   // beyond the last match
      {{}, Gender::Unknown, 18, 40, {}, {}, 10, 0},  // nobody holds the gender
      // Names, once the table is read: alone, with a range, matching nobody.
      {"49", Gender::Male, {}, {}, {}, {}, 20, 0},
      {"player 48", Gender::All, 20, 35, {}, {}, 8, 2},
      {"zz", Gender::Male, {}, {}, {}, {}, 10, 0},
  };

  for (const RangeCase& c : cases) {
    PlayerQuery query;
    query.filters.text = c.text;
    query.filters.gender = c.gender;
    query.filters.age_min = c.age_min;
    query.filters.age_max = c.age_max;
    query.filters.ca_min = c.ca_min;
    query.filters.ca_max = c.ca_max;
    query.limit = c.limit;
    query.offset = c.offset;
    Result<PreparedSearch> prepared =
        prepare_pages(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
    ASSERT_TRUE(prepared.ok()) << prepared.error().text();
    EXPECT_TRUE(prepared->ranges.has_value());
    Result<PlayerPage> page =
        query_players(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
    ASSERT_TRUE(page.ok()) << page.error().text();
    // The reference: the compiled conditions and the default order in SQL.
    const std::string order = order_by(query.sort, std::nullopt, "release_fee", false, false);
    qv::sqlite::Statement count = db.prepare(
        fmt::format("SELECT count(*) FROM players WHERE {}", prepared->compiled.where_sql));
    bind_values(count, prepared->compiled.params);
    ASSERT_TRUE(count.step());
    EXPECT_EQ(page->total, count.column_int(0));
    qv::sqlite::Statement rows = db.prepare(
        fmt::format("SELECT uid FROM players WHERE {} ORDER BY {}, rowid LIMIT {} OFFSET {}",
                    prepared->compiled.where_sql, order, c.limit, c.offset));
    bind_values(rows, prepared->compiled.params);
    std::vector<std::string> expected, got;
    while (rows.step()) expected.push_back(rows.column_text(0));
    for (const PlayerRow& row : page->rows) got.push_back(row.uid);
    EXPECT_EQ(got, expected) << prepared->compiled.where_sql;
  }
  // Another condition, another order: the SQL plan.
  PlayerQuery with_nation;
  with_nation.filters.age_min = 18;
  with_nation.filters.nations = {"ENG"};
  with_nation.limit = 10;
  PlayerQuery by_age;
  by_age.filters.age_min = 18;
  by_age.sort.field = SortField::age;
  by_age.limit = 10;
  for (const PlayerQuery& query : {with_nation, by_age}) {
    Result<PreparedSearch> prepared =
        prepare_pages(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
    ASSERT_TRUE(prepared.ok()) << prepared.error().text();
    EXPECT_FALSE(prepared->ranges.has_value());
  }
  fs::remove(file);
}

}  // namespace
}  // namespace qv::host::query
