// The search's plans on a snapshot the real worker wrote from a generated
// world, post-processed as an import does (derived columns, the finishing
// step's indexes and ANALYZE), so the planner works from real statistics:
// each sort that one of the snapshot's indexes serves reads its order from
// that index, and a selective ability range with the bypass form uses the
// range's index instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <ranges>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_index.hpp"
#include "testing/world_import.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;

// The post-processed copy of a 5,000-player world, made once per process.
const std::filesystem::path& world_snapshot() {
  static const std::filesystem::path file =
      import::test::imported_world("search-plans-5000", 5000, 37);
  return file;
}

class SearchPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Connection> db = open_snapshot_read_only(world_snapshot());
    ASSERT_TRUE(db.ok()) << db.error().text();
    db_ = std::make_unique<Connection>(std::move(*db));
  }

  // The plan of the page statement of `query`, one detail per line, as the
  // search would run it (the star orders' indexes made first).
  std::string plan_of(const PlayerQuery& query) {
    Result<Compiled> compiled = prepare_search(*db_, query, std::string("2026-07-15"), std::nullopt,
                                               userdata::UserSets::empty());
    EXPECT_TRUE(compiled.ok()) << compiled.error().text();
    if (!compiled) return "";
    const Sort sort = effective_sort(*db_, query);
    const SearchOrder order =
        search_order(*db_, query.filters, sort, *compiled, std::nullopt, std::string("2026-07-15"));
    if (sort.stars) {
      ensure_sort_index(*db_, order.page_order, leads_with_gender(compiled->where_sql));
      // EXPLAIN opens no transaction, so it would plan on the schema as it
      // stood before the second connection added the index; a read loads it.
      db_->exec("SELECT count(*) FROM sqlite_master");
    }
    qv::sqlite::Statement plan = db_->prepare(
        "EXPLAIN QUERY PLAN " +
        page_statement_sql(compiled->where_sql, order.page_order, query.limit, query.offset));
    bind_values(plan, compiled->params);
    std::string out;
    while (plan.step()) out += plan.column_text(3) + "\n";
    return out;
  }

  std::unique_ptr<Connection> db_;
};

PlayerQuery sorted(SortField field, Direction direction, Gender gender, bool stars = false,
                   bool pa_original = false) {
  PlayerQuery query;
  query.limit = 100;
  query.filters.gender = gender;
  query.sort.field = field;
  query.sort.direction = direction;
  query.sort.stars = stars;
  query.sort.pa_original = pa_original;
  return query;
}

TEST_F(SearchPlans, IndexedSortsReadTheirOrderFromTheIndex) {
  using enum SortField;
  constexpr Direction asc = Direction::asc, desc = Direction::desc;
  constexpr Gender male = Gender::Male, all = Gender::All;
  struct Case {
    PlayerQuery query;
    std::string_view index;
  };
  const Case cases[] = {
      {sorted(ca, desc, male), "players_gender_ca"},
      {sorted(ca, desc, all), "players_ca"},
      {sorted(pa, desc, male, false, true), "players_gender_pa"},
      {sorted(pa, desc, all, false, true), "players_pa"},
      {sorted(age, desc, male), "players_gender_age"},
      {sorted(age, desc, all), "players_age"},
      // Nearly every player is a man: the whole list's index filtered by
      // gender serves men's club order as well as the gender's own.
      {sorted(club, asc, male), "players_gender_club|players_club_sort_all"},
      {sorted(club, asc, all), "players_club_sort_all"},
      {sorted(pa, desc, male), "players_reach_sort"},
      {sorted(pa, desc, all), "players_reach_sort_all"},
      {sorted(position, desc, male), "players_pos_rank_sort"},
      {sorted(fee, desc, male), "players_fee_sort"},
      {sorted(fee, asc, all), "players_fee_sort_all"},
      {sorted(value, desc, male), "players_value_sort"},
      {sorted(value, desc, all), "players_value_sort_all"},
      {sorted(outlook, desc, male), "players_outlook"},
      {sorted(name, asc, all), "players_name_key"},
      {sorted(ca, desc, male, true), "(made on first use)"},
      {sorted(ca, desc, all, true), "(made on first use)"},
      {sorted(pa, desc, male, true), "(made on first use)"},
      {sorted(pa, desc, all, true), "(made on first use)"},
      {sorted(outlook, desc, male, true), "(made on first use)"},
      {sorted(outlook, desc, all, true), "(made on first use)"},
  };
  // Twice: the second pass runs with the star indexes made, which must not
  // take the other sorts from their own indexes.
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      const std::string plan = plan_of(c.query);
      SCOPED_TRACE(std::string(c.index) + " pass " + std::to_string(pass) + "\n" + plan);
      EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos);
      // Of the indexes named, separated by '|', or one that a search made for
      // the whole order.
      bool uses_one = plan.find("INDEX players_order_") != std::string::npos;
      for (const auto name : std::views::split(c.index, '|')) {
        const std::string used = "INDEX " + std::string(name.begin(), name.end());
        uses_one = uses_one || plan.find(used + " ") != std::string::npos ||
                   plan.find(used + "\n") != std::string::npos;
      }
      EXPECT_TRUE(uses_one);
    }
}

// A sampled analysis reads an index's first entries, all of one gender where
// gender leads, and takes gender for a selective column: on larger worlds the
// planner then sorts a gender's whole half where a sort index serves the page.
TEST_F(SearchPlans, TheStatisticsSeeHowManyPlayersEachGenderHas) {
  qv::sqlite::Statement spread =
      db_->prepare("SELECT count(*), count(DISTINCT gender) FROM players");
  ASSERT_TRUE(spread.step());
  const int64_t players = spread.column_int(0), genders = spread.column_int(1);
  ASSERT_GT(genders, 0);
  const std::string expected = fmt::format("{} {} ", players, (players + genders - 1) / genders);
  qv::sqlite::Statement led = db_->prepare(
      "SELECT s.idx, s.stat FROM sqlite_stat1 s WHERE s.tbl = 'players' AND "
      "(SELECT name FROM pragma_index_info(s.idx) WHERE seqno = 0) = 'gender' AND "
      "NOT (SELECT partial FROM pragma_index_list('players') WHERE name = s.idx)");
  int indexes = 0;
  while (led.step()) {
    ++indexes;
    EXPECT_EQ(led.column_text(1).rfind(expected, 0), 0u)
        << led.column_text(0) << ": " << led.column_text(1) << ", expected " << expected;
  }
  EXPECT_GE(indexes, 10);
}

TEST_F(SearchPlans, ASelectiveAbilityRangeUsesItsIndexUnderTheBypass) {
  PlayerQuery query = sorted(SortField::age, Direction::asc, Gender::Male);
  query.filters.ca_min = 160;
  // The range's index: the import's own, or the default order's, which
  // leads with gender and ca as well.
  const auto range_index = [](const std::string& plan) {
    return plan.find("INDEX players_gender_ca (gender=? AND ca>?)") != std::string::npos ||
           plan.find(fmt::format("INDEX {} (gender=? AND ca>?)",
                                 sort_index_for(DEFAULT_ORDER_SQL, true)->name)) !=
               std::string::npos;
  };
  const std::string plan = plan_of(query);
  EXPECT_TRUE(range_index(plan)) << plan;
  EXPECT_NE(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;

  // The same range sorted by ca keeps the index's order.
  query.sort.field = SortField::ca;
  query.sort.direction = Direction::desc;
  const std::string by_ca = plan_of(query);
  EXPECT_TRUE(range_index(by_ca)) << by_ca;
  EXPECT_EQ(by_ca.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << by_ca;
}

TEST_F(SearchPlans, EverySortFieldRunsOnTheWorld) {
  for (size_t f = 0; f < SORT_FIELD_NAMES.size(); ++f) {
    for (const Direction direction : {Direction::desc, Direction::asc}) {
      PlayerQuery query = sorted(static_cast<SortField>(f), direction, Gender::Male);
      if (query.sort.field == SortField::attribute) query.sort.attribute = "pace";
      if (query.sort.field == SortField::stat) query.sort.attribute = "goals";
      Result<PlayerPage> page = query_players(*db_, query, std::string("2026-07-15"), std::nullopt,
                                              userdata::UserSets::empty());
      ASSERT_TRUE(page.ok()) << SORT_FIELD_NAMES[f] << ": " << page.error().text();
      EXPECT_EQ(page->rows.size(), 100u) << SORT_FIELD_NAMES[f];
      EXPECT_GT(page->total, 1000) << SORT_FIELD_NAMES[f];
    }
  }
}

}  // namespace
}  // namespace qv::host::query
