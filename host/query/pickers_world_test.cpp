// The pickers' commands on a generated world that the built worker imports,
// through the dispatcher, against answers worked out here from the snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "host/query/picker_commands.hpp"
#include "testing/command_harness.hpp"
#include "testing/world_import.hpp"

namespace qv::host::query {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;

class PickersWorld : public ::testing::Test {
 protected:
  // The name passed to imported repeats the player count and the seed, so keep all three in step
  // when changing the spec.
  static const qv::e2e::ImportRun& world() {
    qv::e2e::RunSpec spec;
    spec.world.players = 2000;
    spec.world.seed = 38;
    return qv::e2e::imported("pickers-2000-38", spec);
  }

  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test goes on with a world whose
    // import failed.
    ASSERT_EQ(world().status, 0) << world().err;
    plug_picker_commands(harness_.services());
    harness_.add_snapshot(world().snapshot);
    // A second, read-only connection to the same file lets the tests work out the expected answers
    // without going through the commands.
    db_ = std::make_unique<qv::sqlite::Connection>(world().snapshot.string(),
                                                   qv::sqlite::Connection::Mode::ReadOnly);
  }

  Json reply(std::string_view command, const Json& args = Json::object()) {
    CommandOutcome outcome = harness_.call(command, args.dump());
    EXPECT_TRUE(outcome.ok()) << command << ": " << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }

  // The values in meta are JSON texts; a key without a row gives a null Json, which the callers'
  // type checks then reject.
  Json meta(const std::string& key) {
    auto stmt = db_->prepare("SELECT value FROM meta WHERE key = ?1");
    stmt.bind(1, key);
    return stmt.step() ? Json::parse(stmt.column_text(0)) : Json();
  }

  CommandHarness harness_;
  std::unique_ptr<qv::sqlite::Connection> db_;
};

TEST_F(PickersWorld, NationsCountEveryPlayerOfEachNation) {
  std::map<std::string, int64_t> counts;
  // Players without a nation are left out of the counts, as the command is expected to do.
  auto stmt = db_->prepare("SELECT nation FROM players");
  while (stmt.step())
    if (!stmt.is_null(0)) ++counts[stmt.column_text(0)];
  std::vector<std::pair<std::string, int64_t>> expected(counts.begin(), counts.end());
  // The map hands over the nations in name order and the stable sort keeps that order among equal
  // counts. With Italy 9, Spain 5 and England 5 the result is Italy, England, Spain.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // With a single nation the comparison could not show a wrong order.
  ASSERT_GT(expected.size(), 1u);

  std::vector<std::pair<std::string, int64_t>> got;
  for (const Json& nation : reply("nations")) {
    ASSERT_EQ(nation.size(), 2u);
    got.emplace_back(nation["name"], nation["players"]);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(PickersWorld, TheManagersClubIsFoundAndItsTeamsComeFirstTeamFirst) {
  const Json manager = meta("manager");
  ASSERT_TRUE(manager.is_object() && manager["club_name"].is_string()) << manager;
  const std::string club_uid = manager["club_uid"];
  const Json found = reply("search_clubs", {{"text", manager["club_name"]}});
  // The search may return at most 30 clubs, so the manager's club has to be among those and not
  // merely match.
  ASSERT_LE(found.size(), 30u);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Json& hit) {
    return hit["uid"] == club_uid;
  })) << found.dump();

  std::set<std::string> labels;
  std::optional<std::string> first_team;
  auto stmt = db_->prepare("SELECT team_label, team_slot FROM players WHERE club_uid = ?1");
  stmt.bind(1, club_uid);
  while (stmt.step()) {
    if (stmt.is_null(0)) continue;
    labels.insert(stmt.column_text(0));
    // Slot 0 marks the first team; its label must lead the reply whatever its place in the
    // alphabet.
    if (!stmt.is_null(1) && stmt.column_int(1) == 0) first_team = stmt.column_text(0);
  }
  ASSERT_FALSE(labels.empty());
  const Json teams = reply("squad_teams", {{"clubUid", club_uid}});
  EXPECT_EQ(teams.get<std::set<std::string>>(), labels);
  // The set comparison above would hide a label listed twice; comparing the sizes exposes it.
  EXPECT_EQ(teams.size(), labels.size());
  ASSERT_TRUE(first_team);
  EXPECT_EQ(teams.front(), *first_team);
}

TEST_F(PickersWorld, CurrenciesAreTheSavesWithAPositiveRateAndThePoundOnce) {
  const Json table = meta("currencies");
  ASSERT_TRUE(table.is_array() && !table.empty());
  std::vector<std::string> expected;
  // Currencies with a zero or negative rate must not be offered.
  for (const Json& currency : table)
    if (currency["rate"].get<double>() > 0) expected.push_back(currency["name"]);
  // A pound that is absent from the table, or dropped just above for its rate, is still expected
  // once.
  if (std::find(expected.begin(), expected.end(), "United Kingdom Pound") == expected.end())
    expected.push_back("United Kingdom Pound");
  // The reply is compared unsorted, so this also checks that the command orders currencies by
  // name.
  std::sort(expected.begin(), expected.end());

  std::vector<std::string> names;
  for (const Json& currency : reply("currencies")) names.push_back(currency["name"]);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::count(names.begin(), names.end(), "United Kingdom Pound"), 1);
}

}  // namespace
}  // namespace qv::host::query
