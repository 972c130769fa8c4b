/*
 * Runs the query_players command through a harness against a small snapshot with ten players, and
 * checks the reply envelope, target club profiling, the ability baseline, stale snapshots and
 * argument reading. Each test starts with the commands plugged in and one snapshot added. The
 * helpers build the request as JSON text, so a test can send arguments that a typed call could not
 * express. Replies come in three kinds that the tests keep apart: success, a structured error with
 * a code, and plain text for arguments that could not be read.
 */
#include "host/query/player_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/state.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

constexpr const char* PLAIN_QUERY = R"({"offset": 0, "limit": 50})";

class QueryPlayersTest : public ::testing::Test {
 protected:
  QueryPlayersTest() {
    plug_player_commands(harness.services());
    snapshot = harness.add_snapshot(make_snapshot("world.sqlite"));
  }

  // Writes five players at club 44, four at club 45 and one without a club, so an unfiltered
  // search totals 10. The tests rely on these counts.
  std::filesystem::path make_snapshot(const std::string& name) {
    const std::filesystem::path file = harness.data_folder() / name;
    SnapshotFixture fixture(file);
    fixture.club(Row{{"uid", "44"}, {"name", "Westford Town"}, {"gender", "Male"}});
    fixture.club(Row{{"uid", "45"}, {"name", "Small Town"}, {"gender", "Male"}});
    for (int64_t ca : {130, 135, 140, 145, 150})
      fixture.player(Row{{"club_uid", "44"}, {"ca", ca}, {"age", 25}, {"pa", 160}});
    for (int64_t ca : {100, 110, 120, 130})
      fixture.player(Row{{"club_uid", "45"}, {"ca", ca}, {"age", 25}, {"pa", 160}});
    // Marked in the snapshot itself; without a career, the search must still report this player as
    // not shortlisted.
    fixture.player(Row{{"uid", "shortlisted"}, {"ca", 90}, {"age", 20}, {"pa", 140}});
    fixture.shortlist("shortlisted");
    return file;
  }

  // Both arguments are pasted in as raw JSON, so the generation can be any number, including the
  // largest unsigned 64-bit one.
  CommandOutcome search(const std::string& query, const std::string& generation = "1") {
    return harness.call("query_players",
                        R"({"query": )" + query + R"(, "generation": )" + generation + "}");
  }
  // A query of the plain window with `filters`.
  CommandOutcome filtered(const std::string& filters) {
    return search(R"({"offset": 0, "limit": 50, "filters": )" + filters + "}");
  }
  // The lock on the catalog is a temporary and is released when the statement ends.
  void catalog(const std::string& sql) { harness.state().catalog.lock()->exec(sql); }

  CommandHarness harness;
  std::string snapshot;
};

TEST_F(QueryPlayersTest, EchoesTheGenerationAroundOnePage) {
  // The second value is the maximum of uint64_t, which would lose digits if it passed through a
  // double or a signed integer.
  for (const char* generation : {"0", "18446744073709551615"}) {
    CommandOutcome reply = search(PLAIN_QUERY, generation);
    ASSERT_TRUE(reply.ok()) << reply;
    // The raw text is compared because it pins the key order and the exact digits of the
    // generation.
    EXPECT_TRUE(reply.reply.starts_with(R"({"snapshotId":")" + snapshot + R"(","generation":)" +
                                        generation + R"(,"page":{"rows":[)"))
        << reply.reply;
    const Json page = reply.reply_json()["page"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : page.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"rows", "total", "offset"}));
    EXPECT_EQ(page["total"], 10);
    EXPECT_EQ(page["offset"], 0);
  }
}

TEST_F(QueryPlayersTest, ATargetClubIsProfiledWithoutAnyInterestFilter) {
  CommandOutcome empty = filtered(R"({"targetClubUid": ""})");
  ASSERT_EQ(empty.kind, CommandOutcome::Kind::error) << empty;
  EXPECT_EQ(empty.error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}}));
  // Club 45, with four players, is refused for lack of model data, while club 44, with five, is
  // profiled. Neither query has an interest filter, yet the rows for 44 carry transferInterest.
  CommandOutcome four = filtered(R"({"targetClubUid": "45"})");
  ASSERT_EQ(four.kind, CommandOutcome::Kind::error) << four;
  EXPECT_EQ(four.error["code"], "INSUFFICIENT_MODEL_DATA");
  CommandOutcome five = filtered(R"({"targetClubUid": "44"})");
  ASSERT_TRUE(five.ok()) << five;
  EXPECT_TRUE(five.reply_json()["page"]["rows"][0].contains("transferInterest"));
}

TEST_F(QueryPlayersTest, WithoutACareerNoMarksAndAnEmptyBaseline) {
  CommandOutcome reply = search(PLAIN_QUERY);
  ASSERT_TRUE(reply.ok()) << reply;
  const Json rows = reply.reply_json()["page"]["rows"];
  ASSERT_FALSE(rows.empty());
  for (const Json& row : rows) {
    EXPECT_EQ(row["shortlisted"], false) << row["uid"];
    EXPECT_EQ(row["favourite"], false) << row["uid"];
    EXPECT_EQ(row["hasNote"], false) << row["uid"];
  }
  // Every change is unknown against the empty baseline.
  CommandOutcome change = filtered(R"({"caChange": {"months": 6, "min": -500}})");
  // A minimum of -500 lies far below any real change in ability, so a total of 0 means that
  // unknown changes never match, rather than that the limit excluded them.
  ASSERT_TRUE(change.ok()) << change;
  EXPECT_EQ(change.reply_json()["page"]["total"], 0);
}

TEST_F(QueryPlayersTest, ABaselineOnlyWithACaChangeFilter) {
  // Temporary tables belong to one connection, so the rows have to be counted through the active
  // snapshot's own connection.
  auto baseline_rows = [&] {
    return harness.state().with_active([](ActiveSnapshot& active) {
      qv::sqlite::Statement count = active.connection.prepare("SELECT count(*) FROM temp.ca_base");
      count.step();
      return count.column_int(0);
    });
  };
  ASSERT_TRUE(search(PLAIN_QUERY).ok());
  // Plants a leftover baseline row. The next search has to clear it, and sorting by caChange must
  // not fill the table either, since only the filter asks for a baseline.
  ASSERT_TRUE(harness.state().with_active([](ActiveSnapshot& active) {
    active.connection.exec("INSERT INTO temp.ca_base VALUES ('1000', 10)");
  }));
  for (const char* sort : {R"({"field": "caChange", "direction": "desc"})",
                           R"({"field": "ca", "direction": "desc"})"}) {
    CommandOutcome reply =
        search(R"({"offset": 0, "limit": 50, "sort": )" + std::string(sort) + "}");
    ASSERT_TRUE(reply.ok()) << reply;
    Result<int64_t> rows = baseline_rows();
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, 0) << sort;
  }
}

TEST_F(QueryPlayersTest, ACaChangeSearchFromAnEmptySlotCompletes) {
  // Empties the slot, so the snapshot has to be opened during the request itself, while the
  // baseline is also being gathered.
  harness.state().reset_active();
  CommandOutcome reply = filtered(R"({"caChange": {"months": 3}})");
  ASSERT_TRUE(reply.ok()) << reply;
  EXPECT_EQ(reply.reply_json()["snapshotId"], snapshot);
}

TEST_F(QueryPlayersTest, AStaleSnapshotIsRefusedUntilAnotherIsActive) {
  // The update has no WHERE clause, so it must run before the fresh snapshot is added or that one
  // would be marked as well. Resetting the slot afterwards makes the next search activate a
  // snapshot again.
  catalog("UPDATE snapshots SET schema_version = 33");
  harness.state().reset_active();
  // The second round shows that a refused snapshot is not left in the slot for the next call to
  // use.
  for (int i = 0; i < 2; ++i) {
    CommandOutcome reply = search(PLAIN_QUERY);
    ASSERT_EQ(reply.kind, CommandOutcome::Kind::error) << reply;
    EXPECT_EQ(reply.error["code"], "STALE_SNAPSHOT");
  }
  const std::string fresh = harness.add_snapshot(make_snapshot("fresh.sqlite"));
  harness.state().reset_active();
  CommandOutcome reply = search(PLAIN_QUERY);
  ASSERT_TRUE(reply.ok()) << reply;
  EXPECT_EQ(reply.reply_json()["snapshotId"], fresh);
}

TEST_F(QueryPlayersTest, ArgumentsAreReadQueryFirst) {
  // Both arguments are wrong, but the message names only the query, which shows the order of
  // reading.
  EXPECT_EQ(harness.call("query_players", R"({"query": 5, "generation": -1})").text,
            "invalid args `query` for command `query_players`: invalid type: integer `5`, "
            "expected struct PlayerQuery");
}

// What the filter readers accept and refuse, through the command: an empty
// rejection text means the query was read (the search may still refuse it).
TEST_F(QueryPlayersTest, FilterReadersThroughTheCommand) {
  const std::string prefix = "invalid args `query` for command `query_players`: ";
  struct Case {
    const char* filters;
    std::string refusal;  // the whole text, or "refused" for any refusal
  };
  // The cases fix several rules. A struct may also be sent as an array of its fields in order, but
  // not with too few or too many for wonderkids. Null is accepted for regens and refused for
  // gender and attributes. Unknown keys are ignored in xiFit and valueForMoney but refused in
  // squad.
  const Case cases[] = {
      {R"({"wonderkids": {"maxAge": 21}})", prefix + "missing field `minPa`"},
      {R"({"wonderkids": {"maxAge": 21.5, "minPa": 150}})", "refused"},
      {R"({"wonderkids": {"maxAge": -1, "minPa": 150}})", "refused"},
      {R"({"wonderkids": [21, 150]})", ""},
      {R"({"wonderkids": [21]})", "refused"},
      {R"({"wonderkids": [21, 150, 3]})", "refused"},
      {R"({"regens": null})", ""},
      {R"({})", ""},
      {R"({"regens": "Only"})", "refused"},
      {R"({"regens": {"only": null}})", ""},
      {R"({"gender": null})", "refused"},
      {R"({"attributes": null})", "refused"},
      {R"({"attributes": []})", ""},
      {R"({"caChange": {"min": 5}})", prefix + "missing field `months`"},
      {R"({"caChange": {"months": 6}})", ""},
      {R"({"role": {"id": "Goalkeeper", "minScore": 70}})", ""},
      {R"({"xiFit": {"clubUid": "44", "extra": [1, 2]}})", ""},
      {R"({"xiFit": ["44"]})", ""},
      {R"({"squad": {"clubUid": "44", "own": true, "loanedIn": false, "loanedOut": false,)"
       R"( "extra": 1}})",
       "refused"},
      {R"({"squad": {"clubUid": "44", "own": true}})", prefix + "missing field `loanedIn`"},
      {R"({"squad": ["44", true, false, false]})", ""},
      {R"({"valueForMoney": {"basis": "Value", "other": true}})", ""},
  };
  for (const Case& c : cases) {
    CommandOutcome reply = filtered(c.filters);
    if (c.refusal.empty()) {
      // Only the plain text kind means that the arguments could not be read; a structured error
      // from the search itself is allowed here.
      EXPECT_NE(reply.kind, CommandOutcome::Kind::text) << c.filters << ": " << reply;
    } else {
      ASSERT_EQ(reply.kind, CommandOutcome::Kind::text) << c.filters << ": " << reply;
      // Even an unspecified refusal must blame the `query` argument.
      EXPECT_TRUE(reply.text.starts_with(prefix)) << reply.text;
      if (c.refusal != "refused") {
        EXPECT_EQ(reply.text, c.refusal);
      }
    }
  }
  // A repeated key counts with its last value: own false lists nobody.
  CommandOutcome own =
      filtered(R"({"squad": {"clubUid": "44", "own": true, "own": false, "loanedIn": false,)"
               R"( "loanedOut": false}})");
  ASSERT_TRUE(own.ok()) << own;
  EXPECT_EQ(own.reply_json()["page"]["total"], 0);
  // The same filter with own left true finds the five players of club 44, so the 0 above comes
  // from the repeated key.
  CommandOutcome owned = filtered(
      R"({"squad": {"clubUid": "44", "own": true, "loanedIn": false, "loanedOut": false}})");
  ASSERT_TRUE(owned.ok()) << owned;
  EXPECT_EQ(owned.reply_json()["page"]["total"], 5);
}

}  // namespace
}  // namespace qv::host::query
