// list_clubs through the dispatcher, on hand-made snapshots with and without
// the derived tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/clubs/club_commands.hpp"
#include "host/query/needs_search.hpp"
#include "host/core/services/club_query.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Cell;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// What each listed club's squad and finances are, worked out by hand from
// the rows build() writes.
struct Expected {
  // An empty optional stands for a NULL figure. name_key is the lower-case name that the name sort
  // goes by, and wages and value are sums over the squad.
  std::string uid, name_key;
  int64_t players;
  std::optional<double> age, strength, wages, value, balance, transfer_budget, reputation;
};
// c4 is left out because it has no players. For c1 the age is (24 + 24 + 24 + 25) / 4 = 24.25 and
// the strength (100 + 110 + 120 + 130) / 4 = 115. c1 and c3 share strength, wages and value, c1
// and c5 share a balance, and c3 and c5 a reputation, so the uid has ties to settle.
const std::vector<Expected> LISTED = {
    {"c1", "alpha", 4, 24.25, 115, 4000, 2000, 100, 50, 5000},
    {"c2", "beta", 2, 30, {}, {}, {}, {}, {}, {}},
    {"c3", "gamma", 1, 20, 115, 4000, 2000, 300, {}, 3000},
    {"c5", "epsilon", 3, 22, 140, 1500, {}, 100, 70, 3000},
    {"c6", "zeta", 12, 26, 145, 1200, 120, {}, 80, {}},
};

void build(SnapshotFixture& f) {
  f.club({{"uid", "c1"},
          {"name", "Alpha"},
          {"gender", "Male"},
          {"nation_id", 1},
          {"reputation", 5000},
          {"balance", 100},
          {"transfer_budget", 50},
          {"league", "L1"},
          {"last_league_position", 3},
          {"wage_budget", 900}});
  f.club({{"uid", "c2"}, {"name", "Beta"}, {"gender", "Male"}, {"nation_id", 99}});
  f.club({{"uid", "c3"},
          {"name", "Gamma"},
          {"gender", "Male"},
          {"nation_id", 2},
          {"reputation", 3000},
          {"balance", 300}});
  // This club has the highest reputation but no players: if it were listed by mistake, it would
  // come first when sorted by falling reputation.
  f.club({{"uid", "c4"},
          {"name", "Delta"},
          {"gender", "Male"},
          {"nation_id", 1},
          {"reputation", 9000},
          {"balance", 1},
          {"transfer_budget", 1}});
  f.club({{"uid", "c5"},
          {"name", "Epsilon"},
          {"gender", "Female"},
          {"reputation", 3000},
          {"balance", 100},
          {"transfer_budget", 70}});
  f.club({{"uid", "c6"},
          {"name", "Zeta"},
          {"gender", "Male"},
          {"nation_id", 2},
          {"transfer_budget", 80}});
  const int64_t ages[] = {24, 24, 24, 25}, cas[] = {100, 110, 120, 130},
                values[] = {0, 500, 500, 1000};
  // The wages add up to 4000 and the values to 2000, the same as c3's single player. Only the
  // first player has an injury date, which makes the injured count 1.
  for (int i = 0; i < 4; ++i)
    f.player({{"club_uid", "c1"},
              {"age", ages[i]},
              {"ca", cas[i]},
              {"wage", 1000},
              {"value", values[i]},
              {"nation_id", 1},
              {"nation", "England"},
              {"injury_until", i == 0 ? Cell("2026-08-01") : Cell(nullptr)}});
  // The second player has no age, so the average stays 30 over the one known age while players
  // counts 2.
  f.player({{"club_uid", "c2"}, {"age", 30}}).player({{"club_uid", "c2"}});
  f.player({{"club_uid", "c3"},
            {"age", 20},
            {"ca", 115},
            {"wage", 4000},
            {"value", 2000},
            {"nation_id", 2},
            {"nation", "France"}});
  // A value of -5 counts as unknown: the expected squad value is empty and not -15. The wages
  // still add up, 3 x 500 = 1500.
  for (int i = 0; i < 3; ++i)
    f.player({{"club_uid", "c5"},
              {"age", 22},
              {"ca", 140},
              {"wage", 500},
              {"value", -5},
              {"gender", "Female"}});
  // Twelve ca values from 139 to 150 average 144.5, but the expected strength is 145, the mean of
  // the top eleven, 140 to 150. The lowest player still counts for wages, 12 x 100 = 1200, and for
  // value, 12 x 10 = 120.
  for (int64_t ca = 139; ca <= 150; ++ca)
    f.player({{"club_uid", "c6"}, {"age", 26}, {"ca", ca}, {"wage", 100}, {"value", 10}});
}

// Starts from a complete query, strongest first with no filter, and overwrites the keys named in
// changes. A key that is not among them is added as it is, which lets a test send an unknown
// field.
Json query(Json changes = Json::object()) {
  Json q = {{"text", nullptr},    {"gender", nullptr},     {"sort", "strength"},
            {"ascending", false}, {"financesOnly", false}, {"offset", 0},
            {"limit", 500}};
  for (const auto& [key, value] : changes.items()) q[key] = value;
  return Json{{"query", q}};
}

class ClubListTest : public ::testing::Test {
 protected:
  ClubListTest() { plug_commands(harness_.services(), query::needs_search); }

  // A snapshot of build()'s rows, with the derived tables when asked, then
  // `change` run on it.
  void load(bool derived, const std::string& change = "") {
    const auto file = harness_.data_folder() / "clubs.sqlite";
    {
      // The inner block ends the fixture's life before the file is handed to the harness as a
      // snapshot.
      SnapshotFixture fixture(file);
      build(fixture);
      if (derived) fixture.derived_tables();
      fixture.commit();
      // The change runs after the derived tables are made, so it can alter a figure in club_squads
      // without touching the rows behind it.
      if (!change.empty()) fixture.db().exec(change);
    }
    harness_.add_snapshot(file);
  }
  CommandOutcome call(const Json& args) { return harness_.call("list_clubs", args.dump()); }
  Json reply(const Json& args) {
    CommandOutcome outcome = call(args);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void. On
    // failure the caller gets a null Json and the test goes on.
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  static std::vector<std::string> uids(const Json& page) {
    std::vector<std::string> out;
    for (const Json& row : page["rows"]) out.push_back(row["uid"]);
    return out;
  }

  CommandHarness harness_;
};

// The order each sort must give, worked out on LISTED: the value's absence
// last in both directions, then the value, then the uid.
std::vector<std::string> expected_order(std::string_view sort, bool ascending) {
  using Key = std::function<std::optional<double>(const Expected&)>;
  const std::vector<std::pair<std::string_view, Key>> keys = {
      {"strength", [](const Expected& e) { return e.strength; }},
      {"players", [](const Expected& e) { return std::optional<double>(e.players); }},
      {"age", [](const Expected& e) { return e.age; }},
      {"wages", [](const Expected& e) { return e.wages; }},
      {"value", [](const Expected& e) { return e.value; }},
      {"balance", [](const Expected& e) { return e.balance; }},
      {"transferBudget", [](const Expected& e) { return e.transfer_budget; }},
      {"reputation", [](const Expected& e) { return e.reputation; }},
  };
  std::vector<Expected> rows = LISTED;
  if (sort == "name") {
    std::sort(rows.begin(), rows.end(), [&](const Expected& a, const Expected& b) {
      return ascending ? a.name_key < b.name_key : a.name_key > b.name_key;
    });
  } else {
    // A new sort name needs an entry in keys, because this lookup counts on finding one.
    const Key& key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
                       return k.first == sort;
                     })->second;
    std::sort(rows.begin(), rows.end(), [&](const Expected& a, const Expected& b) {
      const auto x = key(a), y = key(b);
      // A present value goes before an absent one whichever way the sort runs; the direction
      // matters only between two present, different values. Equal values, or two absent ones, fall
      // to the rising uid: c1 and c5 both have balance 100, so c1 comes before c5 in both
      // directions.
      if (x.has_value() != y.has_value()) return x.has_value();
      if (x && *x != *y) return ascending ? *x < *y : *x > *y;
      return a.uid < b.uid;
    });
  }
  std::vector<std::string> out;
  for (const Expected& e : rows) out.push_back(e.uid);
  return out;
}

TEST_F(ClubListTest, EverySortInBothDirections) {
  load(true);
  for (std::string_view sort : CLUB_SORT_NAMES)
    for (bool ascending : {false, true}) {
      const Json page = reply(query({{"sort", sort}, {"ascending", ascending}}));
      EXPECT_EQ(uids(page), expected_order(sort, ascending)) << sort << " " << ascending;
      EXPECT_EQ(page["total"], 5);
    }
  // Without sort and direction: strongest first; a one-key map names a sort.
  Json bare = query();
  bare["query"].erase("sort");
  bare["query"].erase("ascending");
  EXPECT_EQ(uids(reply(bare)), expected_order("strength", false));
  EXPECT_EQ(uids(reply(query({{"sort", {{"players", nullptr}}}}))),
            expected_order("players", false));
}

TEST_F(ClubListTest, RowsCarryEveryFieldInOrder) {
  // 120.04 must come out as 120.0, while c1's average age of 24.25 becomes 24.3, so rounding to
  // one decimal is seen going down and up.
  load(true, "UPDATE club_squads SET strength = 120.04 WHERE club_uid = 'c3'");
  const Json page = reply(query({{"sort", "name"}, {"ascending", true}}));
  ASSERT_EQ(page["rows"].size(), 5u);
  EXPECT_EQ(page["rows"][0].dump(),
            R"({"uid":"c1","name":"Alpha","nation":"England","league":"L1","reputation":5000,)"
            R"("leaguePosition":3,"players":4,"averageAge":24.3,"strength":115.0,)"
            R"("wageBill":4000,"squadValue":2000,"injured":1,"balance":100,"transferBudget":50,)"
            R"("wageBudget":900})");
  // Beta's nation id has no name; its other fields are still there.
  EXPECT_EQ(page["rows"][1].dump(),
            R"({"uid":"c2","name":"Beta","nation":null,"league":null,"reputation":null,)"
            R"("leaguePosition":null,"players":2,"averageAge":30.0,"strength":null,)"
            R"("wageBill":null,"squadValue":null,"injured":0,"balance":null,)"
            R"("transferBudget":null,"wageBudget":null})");
  // By name_key the order is alpha, beta, epsilon, gamma, zeta, which puts c3 at index 3.
  EXPECT_EQ(page["rows"][3]["uid"], "c3");
  EXPECT_EQ(page["rows"][3]["strength"], 120.0);
  EXPECT_EQ(page["rows"][3]["nation"], "France");

  // The keys of the example reply, in order.
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  const auto example = fixtures->example("list_clubs");
  ASSERT_TRUE(example);
  std::vector<std::string> got, want;
  for (const auto& [key, value] : page["rows"][0].items()) got.push_back(key);
  for (const auto& [key, value] : example->reply["rows"][0].items()) want.push_back(key);
  EXPECT_EQ(got, want);
  got.clear(), want.clear();
  for (const auto& [key, value] : page.items()) got.push_back(key);
  for (const auto& [key, value] : example->reply.items()) want.push_back(key);
  EXPECT_EQ(got, want);
}

TEST_F(ClubListTest, FiltersPagingAndPageSize) {
  load(true);
  struct Case {
    Json changes;
    std::vector<std::string> rows;
    int64_t total;
  };
  // By falling strength the order is c6, c5, c1, c3, c2, so offset 1 with limit 2 gives c5 and c1.
  // financesOnly keeps clubs with a known balance, which drops c6 and c2. The total counts what
  // the filters let through, so it stays 5 at offset 10, past the last row.
  const Case cases[] = {
      {{{"text", " \t "}}, expected_order("strength", false), 5},
      {{{"text", "qqq"}}, {}, 0},
      {{{"text", " alp "}}, {"c1"}, 1},
      {{{"gender", "Female"}}, {"c5"}, 1},
      {{{"financesOnly", true}}, {"c5", "c1", "c3"}, 3},
      {{{"offset", 10}}, {}, 5},
      {{{"offset", 1}, {"limit", 2}}, {"c5", "c1"}, 5},
      {{{"limit", 1}}, {"c6"}, 5},
  };
  for (const Case& c : cases) {
    const Json page = reply(query(c.changes));
    EXPECT_EQ(uids(page), c.rows) << c.changes;
    EXPECT_EQ(page["total"], c.total) << c.changes;
  }
  for (int limit : {0, 501}) {
    CommandOutcome outcome = call(query({{"limit", limit}}));
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::error) << outcome;
    EXPECT_EQ(outcome.error,
              (Json{{"code", "INVALID_QUERY"}, {"message", "Page size must be 1 to 500"}}));
  }
}

TEST_F(ClubListTest, InlineSquadsGiveTheSameRowsAsTheDerivedTables) {
  load(false);
  std::vector<Json> inline_pages;
  for (std::string_view sort : CLUB_SORT_NAMES)
    for (bool ascending : {false, true})
      inline_pages.push_back(reply(query({{"sort", sort}, {"ascending", ascending}})));
  // This page goes in last, after the 18 pages of nine sorts in two directions, and is read back
  // below as inline_pages[at] once at has reached 18.
  inline_pages.push_back(reply(query({{"financesOnly", true}, {"text", "a"}})));

  CommandHarness derived;
  plug_commands(derived.services(), query::needs_search);
  const auto file = derived.data_folder() / "derived.sqlite";
  {
    SnapshotFixture fixture(file);
    build(fixture);
    fixture.derived_tables();
  }
  derived.add_snapshot(file);
  size_t at = 0;
  // These loops must run in the same order as those above, since at pairs the pages by position
  // alone.
  for (std::string_view sort : CLUB_SORT_NAMES)
    for (bool ascending : {false, true}) {
      const Json args = query({{"sort", sort}, {"ascending", ascending}});
      EXPECT_EQ(derived.call("list_clubs", args.dump()).reply_json(), inline_pages[at++]) << sort;
    }
  EXPECT_EQ(derived.call("list_clubs", query({{"financesOnly", true}, {"text", "a"}}).dump())
                .reply_json(),
            inline_pages[at]);
}

TEST_F(ClubListTest, BadArgumentsAreRefusedBeforeTheSnapshotIsRead) {
  // No snapshot at all: the refusal comes first.
  const std::string prefix = "invalid args `query` for command `list_clubs`: ";
  const std::pair<Json, std::string> bad[] = {
      {query({{"colour", 1}}), "unknown field `colour`"},
      {query({{"sort", "height"}}), "unknown variant `height`"},
      {query({{"offset", -1}}), "invalid value: integer `-1`"},
  };
  for (const auto& [args, inner] : bad) {
    CommandOutcome outcome = call(args);
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::text) << outcome;
    // rfind with position 0 tests for a prefix, so whatever the message says after the named part
    // is left open.
    EXPECT_EQ(outcome.text.rfind(prefix + inner, 0), 0u) << outcome.text;
  }
  // A valid query gets past the argument check and then meets the missing snapshot, which shows
  // that the refusals above did come first.
  CommandOutcome none = call(query());
  ASSERT_EQ(none.kind, CommandOutcome::Kind::error) << none;
  EXPECT_EQ(none.error["code"], "NO_SNAPSHOT");
}

}  // namespace
}  // namespace qv::host::clubs
