// One page of a player search over hand-made snapshots: the checks, the
// effective sort, the two paging plans, the debug block, the baseline between
// searches, the whole list of matches, and the real statistics and
// value-for-money models behind the page.
#include "host/query/player_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/base/fragments.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/clubs/best_xi.hpp"
#include "host/clubs/formations.hpp"
#include "host/core/connection.hpp"
#include "host/query/ca_baseline.hpp"
#include "host/query/matching_players.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_order.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/vfm.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Uids = std::vector<std::string>;

// The process id keeps test processes that run at the same time from sharing a file. The tests
// that use the path remove the file themselves.
std::filesystem::path temp_file(std::string_view name) {
  return std::filesystem::path(::testing::TempDir()) /
         fmt::format("qv-search-{}-{}.sqlite", name, ::getpid());
}

PlayerQuery page_query(uint32_t limit = 100, uint32_t offset = 0) {
  PlayerQuery query;
  query.limit = limit;
  query.offset = offset;
  return query;
}

Sort sort_of(SortField field, Direction direction = Direction::desc) {
  Sort sort;
  sort.field = field;
  sort.direction = direction;
  return sort;
}

// Throws instead of asserting, because the fatal gtest assertions work only in functions that
// return void. An exception leaving SetUp or a test body fails that test.
Connection open_read_only(const std::filesystem::path& file) {
  Result<Connection> db = open_snapshot_read_only(file);
  if (!db) throw std::runtime_error(db.error().text());
  return std::move(*db);
}

Uids uids_of(const PlayerPage& page) {
  Uids uids;
  for (const PlayerRow& row : page.rows) uids.push_back(row.uid);
  return uids;
}

// 23 men with many equal abilities, ages and values, some of them NULL, a
// woman, and a club of their own for the interest target.
void squad(SnapshotFixture& fixture) {
  // The remainders make long ties on purpose. Abilities take just the four values 100, 110, 120
  // and 130, names five and wages three, so a page order is settled by the uid after the sort key.
  // The odd uids give Odd Town 12 men and the even ones give Even City 11.
  for (int i = 1; i <= 23; ++i) {
    Row row{{"uid", std::to_string(i)},
            {"name", fmt::format("Player {}", i % 5)},
            {"ca", int64_t{100 + (i % 4) * 10}},
            {"pa", int64_t{150}},
            {"wage", int64_t{1000 * (i % 3)}},
            {"club_uid", i % 2 ? "10" : "20"},
            {"club_name", i % 2 ? "Odd Town" : "Even City"},
            {"rep_current", int64_t{3000}},
            {"club_reputation", int64_t{3000}}};
    // Uids 6, 12 and 18 get no age, which puts NULLs into the age sort.
    if (i % 6) row.set("age", int64_t{18 + i % 7});
    // Uids 4, 8, 12, 16 and 20 get neither a value nor a value state; others, such as uid 5, have
    // a known value of 0, so zero and absent both occur.
    if (i % 4) {
      row.set("value_state", "ok");
      row.set("value", int64_t{100000 * (i % 5)});
    }
    fixture.player(std::move(row));
  }
  // Her 180 is the highest ability, so if the default gender filter failed she would head the list
  // and the total would read 24 instead of 23.
  fixture.player(Row{{"uid", "99"}, {"gender", "Female"}, {"ca", int64_t{180}}});
  fixture.club(Row{{"uid", "10"}, {"name", "Odd Town"}});
  fixture.club(Row{{"uid", "20"}, {"name", "Even City"}});
}

class SearchPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database lives in memory and goes when its connection closes, so release has to hand the
    // connection to db_ before the fixture leaves scope.
    SnapshotFixture fixture(":memory:");
    squad(fixture);
    fixture.indexes();
    db_ = std::make_unique<Connection>(fixture.release());
  }

  // Passes sets_ as it stands at the call, so a test sets its user data there before searching.
  // The date is fixed, which keeps the results independent of the day the tests run.
  Result<PlayerPage> search(const PlayerQuery& query,
                            const std::optional<interest::Target>& target = std::nullopt) {
    return query_players(*db_, query, std::string("2026-07-15"), target, sets_);
  }

  std::unique_ptr<Connection> db_;
  userdata::UserSets sets_ = userdata::UserSets::empty();
};

TEST_F(SearchPage, ChecksTheQueryBeforeTheDatabase) {
  // Each case changes one query that is valid otherwise. A refusal of nullopt means the search
  // must succeed, which pins both ends of the page size: 1 and 500 pass, 0 and 501 do not.
  struct Case {
    std::function<void(PlayerQuery&)> change;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {[](PlayerQuery& q) { q.limit = 0; }, "Page size must be 1 to 500"},
      {[](PlayerQuery& q) { q.limit = 501; }, "Page size must be 1 to 500"},
      {[](PlayerQuery& q) { q.limit = 1; }, std::nullopt},
      {[](PlayerQuery& q) { q.limit = 500; }, std::nullopt},
      {[](PlayerQuery& q) {
         // The two lists are checked against different key sets: pace is an attribute and no stat,
         // goals a stat and no attribute. The valid key comes first, so the check must go past it
         // to find the wrong one.
         q.attributes = {"pace", "goals"};
       },
       "Unknown attribute goals"},
      {[](PlayerQuery& q) {
         q.stats = {"goals", "pace"};
       },
       "Unknown stat pace"},
      {[](PlayerQuery& q) { q.sort.attribute = "pace"; }, std::nullopt},
      {[](PlayerQuery& q) { q.sort.attribute = "goals"; }, "Unknown attribute goals"},
      {[](PlayerQuery& q) { q.sort = sort_of(SortField::stat); },
       "Sorting by an attribute or stat needs its key"},
      {[](PlayerQuery& q) {
         // A stat sort keeps its key in the same attribute member, so pace is judged as a stat
         // here and refused, although it is a good attribute.
         q.sort = sort_of(SortField::stat);
         q.sort.attribute = "pace";
       },
       "Unknown stat pace"},
      // The sort attribute comes before the stats list, as the checks run.
      {[](PlayerQuery& q) {
         // Both keys are wrong, so the message shows which check ran first.
         q.sort.attribute = "goals";
         q.stats = {"pace"};
       },
       "Unknown attribute goals"},
  };
  for (const Case& c : cases) {
    PlayerQuery query = page_query();
    c.change(query);
    Result<PlayerPage> page = search(query);
    if (!c.refusal) {
      EXPECT_TRUE(page.ok()) << page.error().text();
      continue;
    }
    ASSERT_FALSE(page.ok()) << *c.refusal;
    EXPECT_EQ(page.error().code(), codes::INVALID_QUERY);
    EXPECT_EQ(page.error().text(), *c.refusal);
  }
}

TEST_F(SearchPage, PageJsonAndTotal) {
  // Limit 2 and offset 1 skip uid 3, the first of the six men at 130, and return uids 7 and 11.
  Result<PlayerPage> page = search(page_query(2, 1));
  ASSERT_TRUE(page.ok()) << page.error().text();
  EXPECT_EQ(page->total, 23);
  // The conversion goes through to_json. ordered_json keeps the order of insertion, so the key
  // list below tests the order of the output as well as its names.
  const nlohmann::ordered_json json = *page;
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"rows", "total", "offset"}));
  EXPECT_EQ(json["offset"], 1);
  ASSERT_EQ(json["rows"].size(), 2u);
  // ca desc, then uid ascending: 130 is uids 3, 7, 11, 15, 19, 23.
  EXPECT_EQ(json["rows"][0]["uid"], "7");
  // Without a target the interest keys are still written, with null as their value.
  EXPECT_TRUE(json["rows"][0]["transferInterest"].is_null());
  EXPECT_TRUE(json["rows"][0]["fmInterested"].is_null());
}

TEST_F(SearchPage, PagingThroughAWholeResultNeverRepeatsOrSkips) {
  // Sorts with ties and missing values, in both directions. If equal keys had no fixed order, a
  // player could move between two page statements and show up twice or not at all.
  for (const Sort& sort :
       {sort_of(SortField::ca), sort_of(SortField::age, Direction::asc), sort_of(SortField::name),
        sort_of(SortField::fee), sort_of(SortField::club, Direction::asc),
        sort_of(SortField::wage, Direction::asc)}) {
    // One page of 500 holds all 23 matches and serves as the expected order for the small pages.
    PlayerQuery whole = page_query(500);
    whole.sort = sort;
    Result<PlayerPage> all = search(whole);
    ASSERT_TRUE(all.ok()) << all.error().text();
    Uids paged;
    // Eight pages of four: offset 20 returns the last three players, and offsets 24 and 28 return
    // none but must still report 23.
    for (uint32_t offset = 0; offset < 30; offset += 4) {
      PlayerQuery query = page_query(4, offset);
      query.sort = sort;
      Result<PlayerPage> page = search(query);
      ASSERT_TRUE(page.ok()) << page.error().text();
      EXPECT_EQ(page->total, 23);
      for (const std::string& uid : uids_of(*page)) paged.push_back(uid);
    }
    EXPECT_EQ(paged, uids_of(*all)) << SORT_FIELD_NAMES[static_cast<size_t>(sort.field)];
    // A set drops duplicates, so 23 distinct uids show that no player was repeated, even if the
    // whole list had the same mistake.
    EXPECT_EQ(std::set<std::string>(paged.begin(), paged.end()).size(), 23u);
  }
}

TEST_F(SearchPage, EffectiveSort) {
  PlayerQuery query = page_query();
  query.sort = sort_of(SortField::roleScore);
  query.sort.stars = true;
  EXPECT_TRUE(effective_sort(*db_, query).stars);
  // The stars go as soon as either filter is set. The XI filter is cleared before the
  // value-for-money one is set, so each is tested alone.
  query.filters.xi_fit = XiFit{"10", std::nullopt};
  EXPECT_FALSE(effective_sort(*db_, query).stars) << "the raw XI gain";
  query.filters.xi_fit.reset();
  query.filters.value_for_money = VfmFilter{"wage"};
  EXPECT_FALSE(effective_sort(*db_, query).stars);

  // A team sort without team labels: ca descending, whatever was asked.
  PlayerQuery by_team = page_query(500);
  by_team.sort = sort_of(SortField::team, Direction::asc);
  // With the column present the team sort is kept; the same query falls back only after the column
  // is dropped, so the decision follows the table and not the query.
  EXPECT_EQ(effective_sort(*db_, by_team).field, SortField::team);
  db_->exec("ALTER TABLE players DROP COLUMN team_label");
  const Sort fallback = effective_sort(*db_, by_team);
  EXPECT_EQ(fallback.field, SortField::ca);
  EXPECT_EQ(fallback.direction, Direction::desc);
  Result<PlayerPage> by_ca = search(page_query(500));
  Result<PlayerPage> team = search(by_team);
  ASSERT_TRUE(by_ca.ok() && team.ok());
  // The team query asked for ascending order, so equal lists show that the direction was replaced
  // together with the field.
  EXPECT_EQ(uids_of(*team), uids_of(*by_ca));
  EXPECT_TRUE(team->rows[0].team == std::nullopt);
}

// The compiled filters of a search, with its functions on the connection.
Compiled compiled_for(Connection& db, const PlayerQuery& query,
                      const std::optional<interest::Target>& target) {
  // The compiled WHERE text may call functions that this step registers, so it can be run only on
  // the connection passed in here.
  Result<Compiled> compiled =
      prepare_search(db, query, std::string("2026-07-15"), target, userdata::UserSets::empty());
  EXPECT_TRUE(compiled.ok()) << compiled.error().text();
  return *compiled;
}

TEST_F(SearchPage, BothPagingPlansGiveTheSameRowsAndTotal) {
  interest::Target target;
  // The target is the club of the even uids, with 11 players, so the possible buyers' interest is
  // weighed for the men of Odd Town.
  target.uid = "20";
  target.name = "Even City";
  target.gender = "Male";
  target.reference_ca = 100;
  target.reference_reputation = 3000;
  target.decoded_players = 11;
  PlayerQuery query = page_query();
  query.filters.target_club_uid = "20";
  query.filters.interest = InterestFilter{InterestMode::transfer, InterestLevel::possible};
  const Compiled compiled = compiled_for(*db_, query, target);
  // Without costly filters page_plan would choose the count at once, and the check of the window
  // plan below would say nothing.
  ASSERT_TRUE(compiled.costly_filters);
  const std::string order =
      order_by(sort_of(SortField::nation, Direction::asc), {}, "release_fee", false, false);

  Result<PageIds> whole = page_rowids_by(*db_, compiled, order, 500, 0, PagePlan::count_then_page);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  // More than three matches are needed so that the first page of three cannot hold the whole
  // result.
  ASSERT_GT(whole->total, 3) << "the interest filter keeps some of the other club's players";
  // The offsets cover a first page, a shifted page, the first empty page and one well past the
  // end. On the two empty ones the window plan has no row to take its total from and has to count.
  for (const uint32_t offset : {uint32_t{0}, uint32_t{2}, static_cast<uint32_t>(whole->total),
                                static_cast<uint32_t>(whole->total + 5)}) {
    Result<PageIds> counted =
        page_rowids_by(*db_, compiled, order, 3, offset, PagePlan::count_then_page);
    Result<PageIds> windowed =
        page_rowids_by(*db_, compiled, order, 3, offset, PagePlan::window_count);
    ASSERT_TRUE(counted.ok() && windowed.ok());
    EXPECT_EQ(counted->total, whole->total) << offset;
    EXPECT_EQ(windowed->total, whole->total) << offset;
    EXPECT_EQ(counted->rowids, windowed->rowids) << offset;
    // A page is empty exactly when its offset reaches the total.
    EXPECT_EQ(counted->rowids.empty(), offset >= whole->total) << offset;
  }

  // An order no index serves sorts through a temporary B-tree: the window plan.
  Result<PagePlan> plan = page_plan(*db_, compiled, order, 3, 0);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(*plan, PagePlan::window_count);
  // The same filters and order with the flag cleared: page_plan now answers without asking SQLite
  // for its plan, so the sort no longer matters.
  Compiled cheap = compiled;
  cheap.costly_filters = false;
  EXPECT_EQ(*page_plan(*db_, cheap, order, 3, 0), PagePlan::count_then_page);

  // The search itself, past the end: no rows, the true total.
  query.offset = static_cast<uint32_t>(whole->total);
  query.sort = sort_of(SortField::nation, Direction::asc);
  Result<PlayerPage> beyond = search(query, target);
  ASSERT_TRUE(beyond.ok()) << beyond.error().text();
  EXPECT_TRUE(beyond->rows.empty());
  EXPECT_EQ(beyond->total, whole->total);
  query.offset = 0;
  Result<PlayerPage> first = search(query, target);
  ASSERT_TRUE(first.ok());
  for (const PlayerRow& row : first->rows) {
    // With a target, each row gets a label and a yes or no on interest, where the search without a
    // target left both null.
    EXPECT_TRUE(row.transfer_interest.has_value()) << row.uid;
    EXPECT_TRUE(row.fm_interested.has_value()) << row.uid;
  }
}

TEST_F(SearchPage, DebugBlockWithAnEmptyVariable) {
  ::setenv("QUORVANE_DEBUG_SQL", "", 1);
  ::testing::internal::CaptureStderr();
  Result<PlayerPage> page = search(page_query(3));
  // The capture has to end before the first assertion, because a failing ASSERT leaves the test
  // and would leave stderr captured for the next one.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("QUORVANE_DEBUG_SQL");
  ASSERT_TRUE(page.ok());
  // The default query filters on gender alone and orders by ability. The page order names ca bare
  // so that an index can serve it; the row order at the end of the block has the + form.
  EXPECT_TRUE(
      printed.starts_with("WHERE: gender = ?\nPARAMS [text 'Male']\nORDER: ca DESC, "
                          "CAST(uid AS INTEGER) ASC\nPAGE: SELECT uid, name,"))
      << printed;
  EXPECT_TRUE(printed.ends_with("ORDER BY +(ca) DESC, CAST(uid AS INTEGER) ASC\n")) << printed;

  ::testing::internal::CaptureStderr();
  // The variable is read at each search, so unsetting it silences the next one in the same
  // process.
  ASSERT_TRUE(search(page_query(3)).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing without the variable";
}

TEST_F(SearchPage, ABaselineNeverOutlivesItsSearch) {
  PlayerQuery query = page_query(500);
  // No least change is given, so no player is filtered out and those without a baseline stay in
  // the list with an absent change.
  query.filters.ca_change = CaChange{3, std::nullopt};
  query.sort = sort_of(SortField::caChange);
  // Uid 1 is listed twice, and the later pair wins: 110 - 100 is 10, where the first pair would
  // give 15. Uid 2 has 120 now and 120 in the baseline, so his change is 0, which is not the same
  // as absent.
  sets_.ca_baseline = R"([["1", 95], ["2", 120], ["1", 100]])";
  Result<PlayerPage> with = search(query);
  ASSERT_TRUE(with.ok()) << with.error().text();
  ASSERT_GE(with->rows.size(), 2u);
  EXPECT_EQ(with->rows[0].uid, "1");  // 110 - 100, the later pair
  EXPECT_EQ(with->rows[0].ca_change, std::optional<int64_t>(10));
  EXPECT_EQ(with->rows[1].uid, "2");
  EXPECT_EQ(with->rows[1].ca_change, std::optional<int64_t>(0));
  EXPECT_EQ(with->rows[2].ca_change, std::nullopt);

  // The second search runs on the connection that has just held a baseline, so a leftover row
  // would show up as a change.
  sets_.ca_baseline.reset();
  Result<PlayerPage> without = search(query);
  ASSERT_TRUE(without.ok());
  for (const PlayerRow& row : without->rows) EXPECT_EQ(row.ca_change, std::nullopt) << row.uid;
  // The temporary table may stay on the connection, but it has to be empty.
  qv::sqlite::Statement left = db_->prepare("SELECT count(*) FROM temp.ca_base");
  left.step();
  EXPECT_EQ(left.column_int(0), 0);
}

// The change in ability kept per baseline, whichever side computes it: with
// abilities of 32 bits the kept copy is joined in memory; one larger
// ability sends the whole table to SQL's own arithmetic and the change's
// orders to the table's indexes, made when first needed. Either way each
// search, run one after another on one connection, equals CA_CHANGE_SQL's
// answer over the loaded baseline (NULL abilities, a NULL baseline CA, a
// numeric uid in the baseline, a uid no player has).
TEST(CaChangeKept, EveryPathGivesTheChangeThatTheSqlGives) {
  for (const bool huge_ability : {false, true}) {
    SCOPED_TRACE(huge_ability ? "an ability beyond 32 bits" : "plain abilities");
    SnapshotFixture fixture(":memory:");
    squad(fixture);
    // Uid 30 has a baseline but no ability, so his change is NULL. Uid 31 falls from 100 to 90,
    // the one drop among these players.
    fixture.player(Row{{"uid", "30"}, {"ca", nullptr}});
    fixture.player(Row{{"uid", "31"}, {"ca", int64_t{90}}});
    // 5,000,000,000 does not fit in 32 bits, whether signed or unsigned, so this one player is
    // enough to switch the search to the SQL path.
    if (huge_ability) fixture.player(Row{{"uid", "32"}, {"ca", int64_t{5000000000}}});
    fixture.indexes();
    Connection db = fixture.release();
    userdata::UserSets sets = userdata::UserSets::empty();
    // Some of the changes this gives: uid 1 gains 15, uid 6 gains 5, uids 2 and 5 stay level at 0,
    // and uid 31 loses 10. Uid 99 gained 10 but is a woman, so the gender filter leaves her out.
    sets.ca_baseline = R"([["1", 95], ["2", 120], [3, 104], ["4", null], ["30", 80], ["31", 100], )"
                       R"(["32", 100], ["777", 50], ["5", 110], ["6", 115], ["99", 170]])";

    // Least changes at, and one above, changes the players have (5, 0, -10).
    const std::vector<std::tuple<std::optional<int64_t>, SortField, Direction>> cases = {
        {5, SortField::ca, Direction::desc},
        {6, SortField::ca, Direction::desc},
        {std::nullopt, SortField::caChange, Direction::desc},
        {std::nullopt, SortField::caChange, Direction::asc},
        {-9, SortField::caChange, Direction::desc},
        {1, SortField::caChange, Direction::asc},
        {0, SortField::caChange, Direction::asc},
        {-100, SortField::age, Direction::asc},
        {-5, SortField::ca, Direction::desc}};
    for (const auto& [least, field, direction] : cases) {
      SCOPED_TRACE(fmt::format("least {}, sort {} {}", least ? std::to_string(*least) : "none",
                               static_cast<int>(field),
                               direction == Direction::asc ? "asc" : "desc"));
      // Limit 8 with offset 2 starts the page inside the result, so an error in the order before
      // the page shows as well as one within it.
      PlayerQuery query = page_query(8, 2);
      query.filters.ca_change = CaChange{12, least};
      query.sort = sort_of(field, direction);
      Result<PlayerPage> page =
          query_players(db, query, std::string("2026-07-15"), std::nullopt, sets);
      ASSERT_TRUE(page.ok()) << page.error().text();

      // The expected answer is computed over the baseline that the search has just loaded on this
      // connection, so these statements have to run after query_players.
      const std::string change = std::string(CA_CHANGE_SQL);
      const std::string where =
          "gender = 'Male'" + (least ? fmt::format(" AND {} >= {}", change, *least) : "");
      const std::string key = field == SortField::caChange ? change
                              : field == SortField::age    ? std::string("age")
                                                           : std::string("ca");
      // SQLite sorts NULL as the smallest value, so an ascending order needs the IS NULL term
      // first to put unknown changes last; a descending order puts them there already.
      const std::string order = direction == Direction::asc
                                    ? fmt::format("({}) IS NULL, {} ASC", key, key)
                                    : fmt::format("{} DESC", key);
      qv::sqlite::Statement count =
          db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", where));
      ASSERT_TRUE(count.step());
      EXPECT_EQ(page->total, count.column_int(0));
      // Uids are text, and as text 10 comes before 9; the cast makes ties follow the number.
      qv::sqlite::Statement rows = db.prepare(fmt::format(
          "SELECT uid, {} FROM players WHERE {} ORDER BY {}, CAST(uid AS INTEGER) ASC LIMIT 8 "
          "OFFSET 2",
          change, where, order));
      std::vector<std::pair<std::string, std::optional<int64_t>>> expected, got;
      while (rows.step()) expected.emplace_back(rows.column_text(0), rows.column_int_or_null(1));
      for (const PlayerRow& row : page->rows) got.emplace_back(row.uid, row.ca_change);
      // The pairs compare the order of the players and the change shown for each in one step.
      EXPECT_EQ(got, expected);
    }
  }
}

// The function a least change reads never answers from a baseline that has
// gone: another baseline's search registers its own, and loading another
// baseline leaves one that refuses every call.
TEST(CaChangeKept, TheLeastChangesFunctionGoesWithItsBaseline) {
  SnapshotFixture fixture(":memory:");
  squad(fixture);
  fixture.indexes();
  Connection db = fixture.release();
  userdata::UserSets sets = userdata::UserSets::empty();
  PlayerQuery query = page_query(50);
  // A least change is what makes the search use the function tested here. The value 0 keeps uid 1
  // under both of the first baselines.
  query.filters.ca_change = CaChange{12, 0};
  // Calls the function by name outside a search, to see which baseline it answers from. It is
  // prepared anew each time, so it meets whatever is registered at that moment.
  const auto change_of_one = [&] {
    qv::sqlite::Statement stmt =
        db.prepare("SELECT vm_ca_change_kept(rowid) FROM players WHERE uid = '1'");
    stmt.step();
    return stmt.column_int_or_null(0);
  };
  sets.ca_baseline = R"([["1", 95]])";
  ASSERT_TRUE(query_players(db, query, std::string("2026-07-15"), std::nullopt, sets).ok());
  // Uid 1 has an ability of 110, so the baselines of 95 and 100 give 15 and then 10. An answer of
  // 15 after the second search would come from the first baseline.
  EXPECT_EQ(change_of_one(), std::optional<int64_t>(15));
  sets.ca_baseline = R"([["1", 100]])";
  ASSERT_TRUE(query_players(db, query, std::string("2026-07-15"), std::nullopt, sets).ok());
  EXPECT_EQ(change_of_one(), std::optional<int64_t>(10));
  sets.ca_baseline = R"([["1", 90]])";
  // Loads a third baseline without a search, so no new function is registered for it. The call
  // must then fail, where the old function would still have said 10.
  ASSERT_TRUE(load_ca_baseline(db, sets).ok());
  EXPECT_THROW(change_of_one(), qv::sqlite::SqliteError);
}

// Every attribute at `level` and every position accomplished: a fit of
// 5 x level in any slot.
clubs::Candidate flat_candidate(std::string uid, int64_t ca, double level) {
  // Making all attributes and positions equal removes the choice of slot from the result, so a
  // player's fit depends on his level alone: level 10 gives 50 and level 12 gives 60.
  clubs::Candidate candidate{std::move(uid), std::nullopt, ca, {}, {}};
  for (std::string_view key : PLAYER_ATTRIBUTES) candidate.attributes[std::string(key)] = level;
  for (std::string_view code : clubs::POSITION_CODES) candidate.positions[std::string(code)] = 20;
  return candidate;
}

// The attributes and positions are written as JSON text, the form in which the players table
// stores them, so the search has to parse them back.
Row player_row(const clubs::Candidate& candidate, std::string name, std::string club_uid) {
  return Row{{"uid", candidate.uid},
             {"name", std::move(name)},
             {"ca", candidate.ca.value_or(0)},
             {"club_uid", std::move(club_uid)},
             {"attributes_json", nlohmann::json(candidate.attributes).dump()},
             {"positions_json", nlohmann::json(candidate.positions).dump()}};
}

// A club whose eleven all fit their slots at 50 but one at 60, and players
// of another club who would add 2.5 to 10 to it. Their gains all lie in the
// lowest star band, where a star order would list them by name instead.
TEST(XiFitSearch, RoleScoreStarsOrderByTheRawGain) {
  SnapshotFixture fixture(":memory:");
  fixture.club(Row{{"uid", "10"}, {"name", "Westford Town"}});
  fixture.club(Row{{"uid", "20"}, {"name", "Northvale"}});
  std::vector<clubs::Candidate> squad;
  // Eleven men at level 10 and uid 12 at level 12 make an eleven of ten fits at 50 and one at 60.
  // A newcomer therefore replaces a 50, and his gain is 5 times his level less 50.
  for (int i = 1; i <= 11; ++i) squad.push_back(flat_candidate(std::to_string(i), 121, 10));
  squad.push_back(flat_candidate("12", 140, 12));  // best, but his own club's
  for (const clubs::Candidate& own : squad) fixture.player(player_row(own, "Squad", "10"));
  // Level 10.5 is a fit of 52.5 and a gain of 2.5, level 11.5 gains 7.5 and level 12 gains 10. By
  // name the order would be 22, 24, 21, 23, which differs from the order by gain, so a sort by
  // name within a star band would be noticed.
  fixture.player(player_row(flat_candidate("21", 120, 10.5), "Cal", "20"));
  fixture.player(player_row(flat_candidate("22", 120, 11.5), "Abe", "20"));
  fixture.player(player_row(flat_candidate("23", 120, 11.5), "Dan", "20"));
  fixture.player(player_row(flat_candidate("24", 120, 12), "Bob", "20"));
  fixture.player(player_row(flat_candidate("25", 120, 10), "Eli", "20"));  // adds nothing
  // At level 14 he would gain 20, more than the others, so his absence shows that the ability
  // limit is applied.
  fixture.player(player_row(flat_candidate("26", 105, 14), "Fin", "20"));  // below 111
  fixture.player(Row{{"uid", "27"}, {"ca", int64_t{130}}});                // no attributes to fit
  Connection db = fixture.release();

  struct Case {
    Direction direction;
    bool stars;
    Uids order;
  };
  // Uids 22 and 23 gain the same 7.5. They stay in this order in the ascending case too, because
  // the direction turns the score and not the uid after it.
  const Uids best_first{"24", "22", "23", "21"};  // equal gains by uid ascending
  const Case cases[] = {
      {Direction::desc, true, best_first},
      {Direction::desc, false, best_first},
      {Direction::asc, true, Uids{"21", "22", "23", "24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        fmt::format("{} stars {}", c.direction == Direction::desc ? "desc" : "asc", c.stars));
    PlayerQuery query = page_query();
    query.filters.xi_fit = XiFit{"10", std::nullopt};
    query.sort = sort_of(SortField::roleScore, c.direction);
    query.sort.stars = c.stars;
    Result<PlayerPage> page = query_players(db, query, std::string("2026-07-15"), std::nullopt,
                                            userdata::UserSets::empty());
    ASSERT_TRUE(page.ok()) << page.error().text();
    // Four are left of the twenty... the club's own twelve, the man who adds nothing, the one
    // below the limit and the one without attributes are not counted.
    EXPECT_EQ(page->total, 4);
    EXPECT_EQ(uids_of(*page), c.order);
    std::map<std::string, std::optional<double>> gains;
    for (const PlayerRow& row : page->rows) gains[row.uid] = row.role_score;
    // These gains are exact in binary, so the doubles can be compared for equality. The role score
    // column carries the XI gain here, although no role is asked for.
    EXPECT_EQ(gains, (std::map<std::string, std::optional<double>>{
                         {"21", 2.5}, {"22", 7.5}, {"23", 7.5}, {"24", 10.0}}));
  }
}

TEST(MatchingPlayers, LimitOrderAndRefusals) {
  SnapshotFixture fixture(":memory:");
  // One player more than the 5000 that may be saved. Abilities repeat every 200 uids, so each
  // value is shared by about 25 players.
  for (int i = 1; i <= 5001; ++i)
    fixture.player(Row{{"uid", std::to_string(i)},
                       {"ca", int64_t{i % 200}},
                       {"unique_id", fmt::format("u{}", i)}});
  Connection db = fixture.release();
  const userdata::UserSets sets = userdata::UserSets::empty();
  const auto matching = [&](const PlayerQuery& query) {
    return matching_players(db, query, std::string("2026-07-15"), std::nullopt, sets);
  };

  // The page size of 100 does not help: the number of matches is what is tested against the limit.
  Result<std::vector<MatchingPlayer>> too_many = matching(page_query());
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().code(), codes::TOO_MANY);
  EXPECT_EQ(too_many.error().text(),
            "That search matches 5001 players. Narrow it to 5000 or fewer to save it as a list.");

  // Moving one player out of the default gender leaves exactly 5000, which must still be accepted.
  db.exec("UPDATE players SET gender = 'Female' WHERE uid = '5001'");
  Result<std::vector<MatchingPlayer>> all = matching(page_query());
  ASSERT_TRUE(all.ok()) << all.error().text();
  ASSERT_EQ(all->size(), 5000u);
  // The highest ability is 199, held by uids 199, 399, 599 and so on.
  EXPECT_EQ((*all)[0].uid, "199");  // ca 199 first, ties by uid ascending
  EXPECT_EQ((*all)[1].uid, "399");
  EXPECT_EQ((*all)[0].unique_id, std::optional<std::string>("u199"));
  EXPECT_EQ((*all)[0].name, std::optional<std::string>("Player 199"));

  PlayerQuery nobody = page_query();
  // No ability reaches 250, and an empty result is a success and not an error.
  nobody.filters.ca_min = 250;
  Result<std::vector<MatchingPlayer>> none = matching(nobody);
  ASSERT_TRUE(none.ok()) << none.error().text();
  EXPECT_TRUE(none->empty());

  PlayerQuery injected = page_query();
  injected.sort = sort_of(SortField::attribute);
  // The key would alter the ORDER BY if it were placed in the SQL. It matches no attribute, so it
  // is refused, and the message repeats it unchanged.
  injected.sort.attribute = "pace') DESC, (SELECT 1/0";
  Result<std::vector<MatchingPlayer>> refused = matching(injected);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code(), codes::INVALID_QUERY);
  EXPECT_EQ(refused.error().text(), "Unknown attribute pace') DESC, (SELECT 1/0");
}

// The search command's way: the baseline read inside the active-snapshot
// access, then the search on the active connection.
TEST(CaChangeSearch, BaselineReadInsideTheActiveSnapshotAccess) {
  const std::filesystem::path file = temp_file("ca-change");
  {
    SnapshotFixture fixture(file);
    for (int i = 1; i <= 4; ++i)
      fixture.player(Row{{"uid", std::to_string(i)}, {"ca", int64_t{100 + i}}});
    // Closed before the harness is given the file as a snapshot.
    fixture.close();
  }
  qv::testing::CommandHarness harness;
  const std::string id = harness.add_snapshot(file);
  {
    // The scope gives the catalog lock back before the search begins.
    auto catalog = harness.state().catalog.lock();
    catalog->exec("INSERT INTO careers (id, name) VALUES ('c1', 'Career')");
    // The history rows belong to a career, so the snapshot has to be tied to the same career. Its
    // game date is the day from which the period is counted back.
    catalog->exec(fmt::format(
        "UPDATE snapshots SET career_id = 'c1', game_date = '2026-07-15' WHERE id = '{}'", id));
    catalog->exec(
        "INSERT INTO player_history (career_id, player_uid, game_date, ca) VALUES "
        "('c1', '1', '2026-05-01', 90), ('c1', '2', '2026-05-01', 100), "
        "('c1', '3', '2026-07-01', 50)");
  }
  PlayerQuery query = page_query();
  // One month back from 2026-07-15 gives the cutoff 2026-06-15, and 5 is the least gain to keep.
  // Player 1 goes from 90 to 101 and stays, player 2 from 100 to 102 and drops out, and player 4
  // has no history.
  query.filters.ca_change = CaChange{1, 5};
  Result<PlayerPage> page = harness.state().with_active([&](ActiveSnapshot& active) {
    Result<std::optional<std::string>> baseline =
        ca_baseline_for(harness.state(), query.filters.ca_change);
    // The return type is spelled out because the compiler deduces the lambda's type from its
    // return statements, which must agree.
    if (!baseline) return Result<PlayerPage>(std::move(baseline).error());
    userdata::UserSets sets = userdata::UserSets::empty();
    sets.ca_baseline = *baseline;
    return query_players(active.connection, query, active.game_date(), std::nullopt, sets);
  });
  ASSERT_TRUE(page.ok()) << page.error().text();
  // Player 1 gained 11 and player 2 gained 2 by the cutoff 2026-06-15; player
  // 3's only record comes after it.
  EXPECT_EQ(uids_of(*page), Uids{"1"});
  EXPECT_EQ(page->rows[0].ca_change, std::optional<int64_t>(11));
  std::filesystem::remove(file);
}

TEST(SearchWithModels, StatisticCellsAndTopPerformers) {
  // Clears the cached figures so that this test starts from its own file and not from numbers left
  // by an earlier one.
  stats::cache::clear();
  const std::filesystem::path file = temp_file("stats");
  {
    SnapshotFixture fixture(file);
    for (int i = 1; i <= 10; ++i) {
      // Goals rise with the uid while assists fall, so a cell filled from the wrong column would
      // show a different figure for uid 10.
      const std::string uid = std::to_string(i);
      fixture.player(Row{{"uid", uid}, {"ca", int64_t{100 + i}}});
      fixture.player_stats(Row{{"uid", uid},
                               {"gender", "Male"},
                               {"pos_group", "ST"},
                               {"league", "Premier"},
                               {"minutes", int64_t{900}},
                               {"starts", int64_t{10}},
                               {"apps", int64_t{10}},
                               {"goals", int64_t{i}},
                               {"assists", int64_t{10 - i}},
                               {"fouls_made", int64_t{i % 3}}});
    }
    // His 150 puts him at the top of the default order, so the first row of the page is one
    // without any statistics.
    fixture.player(Row{{"uid", "11"}, {"ca", int64_t{150}}});  // no season line
    fixture.close();
  }
  Connection db = open_read_only(file);
  const userdata::UserSets sets = userdata::UserSets::empty();
  PlayerQuery query = page_query();
  query.stats = {"goals", "assists", "fouls"};
  Result<PlayerPage> page = query_players(db, query, std::nullopt, std::nullopt, sets);
  ASSERT_TRUE(page.ok()) << page.error().text();
  ASSERT_EQ(page->rows.size(), 11u);
  EXPECT_EQ(page->rows[0].uid, "11");
  EXPECT_TRUE(page->rows[0].stats.empty());
  const PlayerRow& best = page->rows[1];  // uid 10
  ASSERT_EQ(best.stats.size(), 3u);
  // Ten goals in 900 minutes, which is ten times 90, make 1.0 per 90 minutes.
  EXPECT_DOUBLE_EQ(best.stats.at("goals").value, 1.0);
  // The row has to write a cell in the same JSON as the cell writes by itself.
  EXPECT_EQ(nlohmann::ordered_json(best)["stats"]["goals"].dump(),
            nlohmann::ordered_json(best.stats.at("goals")).dump());

  // The statistics' own case: the top 20% of ten strikers at goals.
  PlayerQuery top = page_query();
  // A fifth of ten strikers is two: uids 10 and 9 with ten and nine goals. The page lists them by
  // ability, 110 before 109, and uid 11 has no figures to be ranked by.
  top.filters.top_performers = stats::TopPerformers{"goals", 20, "ST", stats::ListPool::all};
  Result<PlayerPage> kept = query_players(db, top, std::nullopt, std::nullopt, sets);
  ASSERT_TRUE(kept.ok()) << kept.error().text();
  EXPECT_EQ(uids_of(*kept), (Uids{"10", "9"}));
  std::filesystem::remove(file);
}

// A league of goalkeepers whose wage and value follow their output and
// ability, with one bargain and one overpaid player, and players around the
// filter's floors.
class SearchValueForMoney : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both caches are cleared, since the value-for-money figures build on the statistics and
    // either could hold results from another test's file.
    vfm::cache::clear();
    stats::cache::clear();
    {
      SnapshotFixture fixture(file_);
      for (int i = 0; i < 30; ++i) {
        const std::string uid = std::to_string(1000 + i);
        // The multipliers 7, 11 and 13 share no factor with 30, so each of these columns runs
        // through 0 to 29 once in its own order, and the figures do not simply rise together.
        fixture.player_stats(keeper(uid, i, (i * 7) % 30, i % 5, (i * 11) % 30, (i * 13) % 30));
        // Uid 1000 costs 0.3 of the price the line gives him and uid 1001 three times his, so they
        // should end up first and last.
        const double factor = i == 0 ? 0.3 : i == 1 ? 3 : 1;
        const int64_t ca = 100 + (i * 17) % 40;
        // The logarithm of the price is linear in goals prevented and ability. For uid 1000, i is
        // 0 and the ability 100, so the line is exp(2), about 7.389, and his wage 800 x 7.389 x
        // 0.3, about 1773.
        const double line = std::exp(0.01 * i + 0.02 * static_cast<double>(ca));
        fixture.player(Row{{"uid", uid},
                           {"ca", ca},
                           {"wage", static_cast<int64_t>(std::llround(800 * line * factor))},
                           {"value", static_cast<int64_t>(std::llround(90000 * line * factor))},
                           {"value_state", "ok"}});
      }
      const auto around = [&](std::string uid, int64_t wage, int64_t value, std::string state) {
        fixture.player_stats(keeper(uid, 4, 5, 6, 7, 8));
        fixture.player(Row{{"uid", std::move(uid)},
                           {"ca", int64_t{90}},
                           {"wage", wage},
                           {"value", value},
                           {"value_state", std::move(state)}});
      };
      // Uid 2000 lies one below both floors and uid 2001 exactly on them. Uid 2002 has a value
      // well above the floor, but its state is unknown, so he counts for wages alone.
      around("2000", 499, 49999, "ok");
      around("2001", 500, 50000, "ok");
      around("2002", 5000, 900000, "unknown");
      // Has a wage above the floor but no statistics row, so there is no output to set against it.
      fixture.player(Row{{"uid", "2003"}, {"ca", int64_t{90}}, {"wage", int64_t{5000}}});
      fixture.close();
    }
    db_ = std::make_unique<Connection>(open_read_only(file_));
  }
  void TearDown() override {
    // The connection goes first, so the file is closed by the time it is removed.
    db_.reset();
    std::filesystem::remove(file_);
  }

  static Row keeper(const std::string& uid, int64_t prevented, int64_t conceded,
                    int64_t clean_sheets, int64_t won, int64_t progressive) {
    return Row{{"uid", uid},
               {"gender", "Male"},
               {"pos_group", "GK"},
               {"league", "Premier"},
               {"minutes", int64_t{900}},
               {"starts", int64_t{10}},
               {"apps", int64_t{10}},
               {"expected_goals_prevented", prevented},
               {"goals_allowed", conceded},
               {"clean_sheets", clean_sheets},
               {"possession_won", won},
               {"progressive_passes", progressive}};
  }

  Result<PlayerPage> search(const std::string& basis) {
    PlayerQuery query = page_query(500);
    query.filters.value_for_money = VfmFilter{basis};
    // The role score holds the value-for-money score when that filter is set, so this sort puts
    // the best bargain on top.
    query.sort = sort_of(SortField::roleScore);
    return query_players(*db_, query, std::nullopt, std::nullopt, userdata::UserSets::empty());
  }

  std::filesystem::path file_ = temp_file("vfm");
  std::unique_ptr<Connection> db_;
};

TEST_F(SearchValueForMoney, KeepsPricesAtTheFloorAndListsBargainsFirst) {
  // Wage comes round again after value on the same connection, so anything the value search left
  // behind would change the third result.
  for (const std::string basis : {"wage", "value", "wage"}) {
    SCOPED_TRACE(basis);
    Result<PlayerPage> page = search(basis);  // the same connection each time
    ASSERT_TRUE(page.ok()) << page.error().text();
    const Uids found = uids_of(*page);
    const auto has = [&](std::string_view uid) {
      return std::find(found.begin(), found.end(), uid) != found.end();
    };
    // The 30 keepers of the league and uid 2001 qualify on both bases, which makes 31; uid 2002 is
    // added for wages alone and makes 32.
    EXPECT_EQ(found.size(), basis == "value" ? 31u : 32u);
    EXPECT_TRUE(has("2001"));
    EXPECT_EQ(has("2002"), basis != "value") << "an unknown value has no price";
    EXPECT_FALSE(has("2000")) << "below the floor";
    EXPECT_FALSE(has("2003")) << "no output";
    Uids league;
    // All uids here have four digits, so comparing them as text gives the same result as comparing
    // numbers, and those below 2000 are the league.
    for (const std::string& uid : found)
      if (uid < "2000") league.push_back(uid);
    ASSERT_EQ(league.size(), 30u);
    EXPECT_EQ(league.front(), "1000") << "the bargain";
    EXPECT_EQ(league.back(), "1001") << "the overpaid";
    EXPECT_TRUE(page->rows.front().role_score.has_value());
  }
}

}  // namespace
}  // namespace qv::host::query
