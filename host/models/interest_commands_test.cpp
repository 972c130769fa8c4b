/*
 * Runs the two commands through the command harness against a small snapshot file and checks their
 * replies, error codes and levels. The fixture plugs the commands in, builds one target club with
 * players placed on either side of the level boundaries, and makes the file a snapshot of the
 * harness. Tests that alter the catalog do so under its lock and then reset the active snapshot
 * before the next call. The expected scores follow from the rows in the constructor, so a changed
 * row can shift several tests.
 */
#include "host/models/interest_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::interest {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Compares the reply's keys with the recorded example of that command. A missing example comes
// back as a difference of its own, so a check against an empty list fails instead of passing
// unnoticed.
std::vector<std::string> key_differences(const std::string& command, const Json& reply) {
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  const auto example = fixtures->example(command);
  if (!example) return {"no example for " + command};
  return qv::testing::key_differences(reply, example->reply, command);
}

class InterestCommandsTest : public ::testing::Test {
 protected:
  InterestCommandsTest() {
    plug_commands(harness.services());
    const std::filesystem::path file = harness.data_folder() / "world.sqlite";
    {
      // The inner scope ends the fixture's life before add_snapshot is given the file.
      SnapshotFixture fixture(file);
      fixture.club(Row{
          {"uid", "1024"}, {"name", "Westford Town"}, {"gender", "Male"}, {"reputation", 5000}});
      fixture.club(Row{{"uid", "7"}, {"name", "Other"}, {"gender", "Male"}});
      // With "own" below, the club has six readable CAs: 130, 135, 140, 145, 150, 150. Their
      // median is (140 + 145) / 2 = 142.5, the referenceCa expected later. "own" has no wage, so
      // the top wage stays 10000.
      for (int64_t ca : {130, 135, 140, 145, 150})
        fixture.player(Row{{"club_uid", "1024"}, {"ca", ca}, {"wage", 10000}});
      fixture.player(Row{{"uid", "own"}, {"club_uid", "1024"}, {"ca", 150}});
      // Given no club, this player can have a transfer score but no loan score.
      fixture.player(Row{{"uid", "free"}, {"ca", 140}, {"club_state", "no_registration"}});
      fixture.player(Row{{"uid", "likely"}, {"club_uid", "7"}, {"ca", 140}});
      // Differs from "likely" only in a wage above the target's top wage of 10000, which costs one
      // point: 2 becomes 1. The same wage takes "minus2" from -1 to -2.
      fixture.player(Row{{"uid", "plus1"}, {"club_uid", "7"}, {"ca", 140}, {"wage", 11000}});
      fixture.player(Row{{"uid", "minus1"}, {"club_uid", "7"}, {"ca", 160}});
      fixture.player(Row{{"uid", "minus2"}, {"club_uid", "7"}, {"ca", 160}, {"wage", 11000}});
      fixture.player(
          Row{{"uid", "joined"}, {"club_uid", "7"}, {"ca", 140}, {"club_join_date", "2026-05-01"}});
    }
    snapshot = harness.add_snapshot(file);
  }

  Json explain(const std::string& uid, const std::string& target = "1024") {
    CommandOutcome outcome =
        harness.call("explain_interest", Json{{"uid", uid}, {"targetUid", target}}.dump());
    // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot be
    // used in a function that returns Json.
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }

  CommandHarness harness;
  std::string snapshot;
};

TEST_F(InterestCommandsTest, ClubProfileRepliesWithTheProfileKeyForKey) {
  CommandOutcome outcome = harness.call("club_profile", R"({"uid": "1024"})");
  ASSERT_TRUE(outcome.ok()) << outcome;
  // Compares the raw reply text, so the order of the keys and the form of the numbers (5000.0
  // against 10000) count too.
  EXPECT_EQ(outcome.reply,
            R"({"uid":"1024","name":"Westford Town","gender":"Male","referenceCa":142.5,)"
            R"("referenceReputation":5000.0,"decodedPlayers":6,"topWage":10000})");
  EXPECT_EQ(key_differences("club_profile", outcome.reply_json()), std::vector<std::string>{});

  outcome = harness.call("club_profile", R"({"uid": "1025"})");
  EXPECT_EQ(outcome.error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}}));
  // A uid sent as a number is refused with an outcome of kind text, not with a coded error object.
  outcome = harness.call("club_profile", R"({"uid": 1024})");
  EXPECT_EQ(outcome.kind, CommandOutcome::Kind::text);
}

TEST_F(InterestCommandsTest, WithoutASnapshotTheAccessReportsIt) {
  {
    // The block lets go of the catalog lock before reset_active is called.
    auto db = harness.state().catalog.lock();
    db->exec("DELETE FROM settings WHERE key = 'active_snapshot'");
  }
  harness.state().reset_active();
  CommandOutcome outcome = harness.call("club_profile", R"({"uid": "1024"})");
  EXPECT_EQ(outcome.error,
            (Json{{"code", "NO_SNAPSHOT"}, {"message", "Load a saved game to begin"}}));
}

TEST_F(InterestCommandsTest, ExplainInterestGivesLevelsAndTheAssessment) {
  const Json free = explain("free");
  EXPECT_EQ(key_differences("explain_interest", free), std::vector<std::string>{});
  EXPECT_EQ(free["transfer"], "likely");
  EXPECT_EQ(free["loan"], nullptr);
  EXPECT_EQ(free["assessment"]["loan"], nullptr);
  const Json& reasons = free["assessment"]["reasons"];
  // Must stop the test when it fails: with fewer than two reasons the unsigned size() - 2 below
  // would wrap round to a huge index.
  ASSERT_GE(reasons.size(), 2u);
  EXPECT_EQ(reasons[reasons.size() - 2], "No current club: the loan route does not apply.");
  // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the sentence open.
  EXPECT_EQ(reasons.back().get<std::string>().rfind("Not assessed:", 0), 0u);
  EXPECT_EQ(free["target"]["name"], "Westford Town");

  const Json own = explain("own");
  EXPECT_EQ(own["transfer"], nullptr);
  EXPECT_EQ(own["loan"], nullptr);
  // Json keeps its keys in insertion order and compares them in that order, so the expected object
  // must list them as to_json does.
  EXPECT_EQ(own["assessment"], (Json{{"state", "ownPlayer"},
                                     {"transfer", nullptr},
                                     {"loan", nullptr},
                                     {"reasons", {"Already belongs to the target club."}}}));

  struct Level {
    std::string uid;
    int score;
    std::string level;
  };
  // The four scores lie on the two sides of each boundary: 2 and 1 part "likely" from "uncertain",
  // -1 and -2 part "uncertain" from "unlikely".
  for (const Level& l : std::vector<Level>{{"likely", 2, "likely"},
                                           {"plus1", 1, "uncertain"},
                                           {"minus1", -1, "uncertain"},
                                           {"minus2", -2, "unlikely"}}) {
    const Json reply = explain(l.uid);
    EXPECT_EQ(reply["assessment"]["transfer"], l.score) << l.uid;
    EXPECT_EQ(reply["transfer"], l.level) << l.uid;
  }
}

TEST_F(InterestCommandsTest, ExplainInterestReadsTheTargetFirstAndTheCatalogsGameDate) {
  // Both uids are unknown, so the message about the club shows that the target is read first.
  CommandOutcome outcome = harness.call("explain_interest", R"({"uid": "x", "targetUid": "y"})");
  EXPECT_EQ(outcome.error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}}));
  outcome = harness.call("explain_interest", R"({"uid": "x", "targetUid": "1024"})");
  EXPECT_EQ(outcome.error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That player is not in this snapshot"}}));
  outcome = harness.call("explain_interest", R"({"uid": "x"})");
  EXPECT_EQ(outcome.kind, CommandOutcome::Kind::text);

  // The snapshot's meta game_date is not "today": only the catalog row's is.
  EXPECT_EQ(explain("joined")["assessment"]["transfer"], 2);
  {
    auto db = harness.state().catalog.lock();
    qv::sqlite::Statement set = db->prepare("UPDATE snapshots SET game_date = ?1 WHERE id = ?2");
    set.bind(1, "2026-07-15").bind(2, snapshot).run();
  }
  harness.state().reset_active();
  // From 1 May to 15 July 2026 is 75 days, recent enough for the join date to cost one point: 2
  // becomes 1.
  EXPECT_EQ(explain("joined")["assessment"]["transfer"], 1);
}

}  // namespace
}  // namespace qv::host::interest
