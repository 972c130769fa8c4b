/*
 * Runs the vfm_points command through the harness against snapshots of generated goalkeepers. The
 * keepers helper writes the players and returns them in the order the chart should use, so a test
 * can name expected points by position. The world helper makes such a snapshot active inside a
 * career, and points sends the query and returns the outcome.
 */
#include "host/query/vfm_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/state.hpp"
#include "host/query/whole_search_test_support.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// What the expected order needs of a generated keeper: the ability to sort by and the uid to break
// ties.
struct Made {
  std::string uid;
  int64_t ca;
};

// `count` goalkeepers who all score: a season past the floor with five
// varying statistics, a weekly wage above the filter's floor and abilities
// that vary. Gives them in the chart's order (ability down, then uid).
std::vector<Made> keepers(SnapshotFixture& fixture, int count) {
  std::vector<Made> made;
  for (int i = 0; i < count; ++i) {
    // Padded to five digits so that text order is number order, even for the 10000 keepers of the
    // largest case.
    const std::string uid = fmt::format("k{:05}", i);
    // Runs from 40 to 189, below the fixed potential of 190. The values repeat after 150 keepers,
    // so larger worlds also test the uid tie-break: k00000 and k00150 both get 40.
    const int64_t ca = 40 + (i * 37) % 150;
    Row player{{"uid", uid},
               {"ca", ca},
               {"pa", int64_t{190}},
               {"age", int64_t{25}},
               {"wage", int64_t{1000 + (i * 53) % 9000}}};
    // One keeper without a name, for the check that a missing name comes back as null.
    if (i == 3) {
      player.set("name", nullptr);
      player.set("name_key", "");
    }
    fixture.player(player);
    Row season{{"uid", uid},          {"gender", "Male"},        {"pos_group", "GK"},
               {"league", "Premier"}, {"minutes", int64_t{900}}, {"starts", int64_t{10}},
               {"apps", int64_t{10}}};
    const char* columns[] = {"expected_goals_prevented", "goals_allowed", "clean_sheets",
                             "possession_won", "progressive_passes"};
    // Each column steps by its own factor, 3 to 7, within 0 to 22, so the statistics don't move
    // together: keeper 10 gets 7, 17, 4, 14 and 1.
    for (int c = 0; c < 5; ++c) season.set(columns[c], int64_t{(i * (c + 3)) % 23});
    fixture.player_stats(season);
    made.push_back({uid, ca});
  }
  // Must match the sample statement's ORDER BY, or the expected positions would point at other
  // players.
  std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
    return a.ca != b.ca ? a.ca > b.ca : a.uid < b.uid;
  });
  return made;
}

constexpr const char* VFM_QUERY = R"({"filters": {"valueForMoney": {"basis": "wage"}}})";

// Each test gets its own harness with the points command plugged in; a test calls world before it
// expects an active snapshot.
class VfmPoints : public ::testing::Test {
 protected:
  VfmPoints() { plug_vfm_points(harness.services()); }

  std::vector<Made> world(int count) {
    // The count is part of the name because one test builds several worlds in the same data
    // folder.
    const fs::path file = harness.data_folder() / fmt::format("world{}.sqlite", count);
    std::vector<Made> made;
    {
      // The inner block ends the fixture's life before the harness is given the file.
      SnapshotFixture fixture(file);
      made = keepers(fixture, count);
      // A club that no generated player is tied to, used as the target in the refusals test.
      fixture.club(Row{{"uid", "few"}, {"name", "Few Rated"}, {"gender", "Male"}});
    }
    snapshot = harness.add_snapshot(file);
    userdata::test::place(harness.state(), snapshot, "c1", "2026-07-15");
    // A second career owning a shortlist, while the snapshot sits in c1. OR IGNORE lets world run
    // more than once in a test.
    userdata::test::catalog_exec(
        harness.state(), "INSERT OR IGNORE INTO careers (id, name) VALUES ('c2', 'Theirs')");
    userdata::test::catalog_exec(
        harness.state(),
        "INSERT OR IGNORE INTO shortlists (id, career_id, name) VALUES ('theirs', 'c2', 'x')");
    return made;
  }
  CommandOutcome points(const std::string& query = VFM_QUERY) {
    return harness.call("vfm_points", R"({"query": )" + test::with_paging(query) + "}");
  }
  std::vector<std::string> uids_of(const CommandOutcome& outcome) {
    std::vector<std::string> out;
    for (const Json& point : outcome.reply_json()) out.push_back(point["uid"]);
    return out;
  }

  CommandHarness harness;
  std::string snapshot;
};

// Without a snapshot the command is refused even though the query is good; with one, a search
// lacking the filter succeeds with an empty list.
TEST_F(VfmPoints, NoSnapshotFirstThenNothingWithoutTheFilter) {
  EXPECT_EQ(points().error.value("code", ""), "NO_SNAPSHOT");
  world(30);
  CommandOutcome plain = points(R"({"filters": {}})");
  ASSERT_TRUE(plain.ok()) << plain;
  EXPECT_EQ(plain.reply, "[]");
}

TEST_F(VfmPoints, AnEvenSpreadInDescendingAbility) {
  struct Case {
    int players;
    std::vector<size_t> positions;  // of the chart's order
  };
  std::vector<size_t> every(150), by_two_and_a_half, by_25;
  for (size_t i = 0; i < 150; ++i) every[i] = i;
  // 2.5 is exact in binary, so adding it up gives exactly 400 positions below 1000.
  for (double p = 0; p < 1000; p += 2.5) by_two_and_a_half.push_back(static_cast<size_t>(p));
  for (size_t p = 0; p < 10000; p += 25) by_25.push_back(p);
  // Covers a step held at 1, a fractional step, a whole step of 25, and 19 keepers, where the
  // command succeeds but gives no points.
  const Case cases[] = {{150, every}, {1000, by_two_and_a_half}, {10000, by_25}, {19, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    const std::vector<Made> made = world(c.players);
    // The counter carries on from one case to the next, so only its growth is compared.
    const size_t scored_before = vfm::searches_scored();
    CommandOutcome reply = points();
    ASSERT_TRUE(reply.ok()) << reply;
    EXPECT_EQ(vfm::searches_scored(), scored_before + 1) << "the search is scored once";
    std::vector<std::string> expected;
    for (size_t p : c.positions) expected.push_back(made[p].uid);
    EXPECT_EQ(uids_of(reply), expected);
    if (c.players == 1000) {
      // Pins the truncation by hand: 2.5 and 7.5 become 2 and 7, not 3 and 8.
      EXPECT_EQ(std::vector<size_t>(c.positions.begin(), c.positions.begin() + 5),
                (std::vector<size_t>{0, 2, 5, 7, 10}));
    }
  }
}

TEST_F(VfmPoints, TheFieldsOfAPointAndWhatDoesNotChangeThem) {
  world(150);
  CommandOutcome reply = points();
  ASSERT_TRUE(reply.ok()) << reply;
  const Json all = reply.reply_json();
  // 150 is under the cap, so each keeper is a point, the nameless one included.
  ASSERT_EQ(all.size(), 150u);
  EXPECT_EQ(qv::testing::key_differences(all, test::example_reply("vfm_points"), "vfm_points"),
            std::vector<std::string>{});
  // Reads the table the command drew on, to compare outputs with their source.
  Result<vfm::OverallTable> overall = harness.state().with_active(
      [](ActiveSnapshot& active) { return vfm::table(active.connection); });
  ASSERT_TRUE(overall);
  bool unrounded = false;
  for (const Json& point : all) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : point.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"uid", "name", "output", "cost", "score"}));
    const double output = point["output"];
    // Exact equality on purpose: a rounded output would differ from the table's value.
    EXPECT_EQ(output, (*overall)->at(point["uid"].get<std::string>()).output);
    // At least one output must have a fraction, or the equality above would prove little about
    // rounding.
    if (output != std::round(output)) unrounded = true;
    const double score = point["score"];
    // A score of two decimals times 100 is a whole number, give or take floating-point error.
    EXPECT_NEAR(score * 100, std::round(score * 100), 1e-6);
    EXPECT_TRUE(point["cost"].is_number_integer());
    EXPECT_EQ(point["name"].is_null(), point["uid"] == "k00003");
  }
  EXPECT_TRUE(unrounded);
  // Paging and sort belong to the result list; the chart must give the same reply text with them
  // as without.
  CommandOutcome paged = points(
      R"({"filters": {"valueForMoney": {"basis": "wage"}}, "offset": 40, "limit": 5,
          "sort": {"field": "age", "direction": "asc"}})");
  ASSERT_TRUE(paged.ok()) << paged;
  EXPECT_EQ(paged.reply, reply.reply);
}

// Errors met while the search is readied reach the caller as they are: a list of another career,
// and a target club for which the model has too little data.
TEST_F(VfmPoints, TheSearchContextsRefusals) {
  world(30);
  CommandOutcome theirs =
      points(R"({"filters": {"valueForMoney": {"basis": "wage"}, "shortlistId": "theirs"}})");
  EXPECT_EQ(theirs.error,
            (Json{{"code", "NOT_FOUND"},
                  {"message", "That list belongs to another career or no longer exists"}}));
  CommandOutcome few =
      points(R"({"filters": {"valueForMoney": {"basis": "wage"}, "targetClubUid": "few"}})");
  EXPECT_EQ(few.error.value("code", ""), "INSUFFICIENT_MODEL_DATA") << few;
}

}  // namespace
}  // namespace qv::host::query
