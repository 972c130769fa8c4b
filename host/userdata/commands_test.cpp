/*
 * Runs the career, history and change commands by name through a command harness and compares
 * their replies and errors as JSON. The fixture puts UserDataCommands in front of the harness's
 * user-data service, with a club eleven whose slots a test can choose. Snapshot files are built on
 * disk, added to the harness and then placed in a career on a game date, since the commands find
 * their career through the active snapshot. Rows the commands should read, and effects they should
 * leave, go through the catalog as plain SQL.
 */
#include "host/userdata/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host/query/user_data_lookups.hpp"
#include "host/userdata/career.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/command_fixtures.hpp"

namespace qv::host::userdata {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using namespace test;

// The shared example is the reference for a reply's shape, so a key renamed on one side alone
// makes the test fail.
Json example_reply(const std::string& command) {
  auto fixtures = qv::testing::ipc_folder_fixtures(fs::path(QV_SOURCE_DIR) / "testing" / "ipc");
  return fixtures->example(command).value().reply;
}

// The same object keys, recursively (the first array element stands for all).
void same_keys(const Json& got, const Json& example, const std::string& at) {
  // A scalar in the example ends the descent: neither the value nor the type of the reply is
  // compared there, so a null passes where the example has a string.
  if (!example.is_object() && !example.is_array()) return;
  if (example.is_array()) {
    // An empty array on either side leaves the element shape unchecked, so a caller needs a reply
    // with at least one item.
    if (!example.empty() && !got.empty()) same_keys(got.at(0), example.at(0), at + "[0]");
    return;
  }
  // The ASSERT leaves just this call, and the callers further up go on with their remaining keys.
  ASSERT_TRUE(got.is_object()) << at;
  std::set<std::string> want, have;
  for (auto it = example.begin(); it != example.end(); ++it) want.insert(it.key());
  for (auto it = got.begin(); it != got.end(); ++it) have.insert(it.key());
  // Whole sets are compared, so an extra key fails as a missing one does. The path names the
  // place, as in "changes_since_last_load.items[0]".
  EXPECT_EQ(have, want) << at;
  // The descent follows the keys both sides have; a missing one has been reported above.
  for (auto it = example.begin(); it != example.end(); ++it)
    if (got.contains(it.key())) same_keys(got[it.key()], it.value(), at + "." + it.key());
}

// A club eleven that gives the slots a test chooses, for any club the
// snapshot has.
struct FakeEleven {
  // Read when the command runs, so a test may set the slots long after the fixture has handed the
  // function over.
  std::vector<changes::XiSlot> slots;
  changes::ClubEleven get() {
    // The function keeps a pointer to this object, which must therefore outlive the service that
    // holds it.
    return [this](qv::sqlite::Connection& db,
                  const std::string& uid) -> Result<std::vector<changes::XiSlot>> {
      // The real lookup runs first for its error alone: an unknown club such as "99" still gives
      // NOT_FOUND, while the slots it finds are replaced by the chosen ones.
      Result<std::vector<changes::XiSlot>> known = changes::club_eleven()(db, uid);
      if (!known) return known;
      return slots;
    };
  }
};

class CommandsTest : public ::testing::Test {
 protected:
  // The service already in place becomes the rest, so commands that UserDataCommands does not
  // override still reach it.
  CommandsTest() {
    harness.use(std::make_shared<UserDataCommands>(harness.services().userdata, eleven.get(),
                                                   query::user_data_lookups()));
  }

  // A snapshot file of the club "10" with the given players and game date.
  fs::path snapshot(const std::string& name, const std::string& game_date,
                    const std::vector<Row>& players, bool shortlist_table = true) {
    const fs::path file = harness.data_folder() / (name + ".sqlite");
    {
      // The inner block ends the fixture's life before the file is opened again below or handed to
      // the harness.
      qv::testing::SnapshotFixture f(file);
      f.meta("game_date", game_date);
      f.club({{"uid", "10"}, {"name", "Home"}});
      for (const Row& r : players) f.player(r);
    }
    // Dropping the table afterwards gives a snapshot that never carried the game's own shortlist.
    if (!shortlist_table) {
      qv::sqlite::Connection db(file.string());
      db.exec("DROP TABLE fm_shortlist");
    }
    return file;
  }
  std::string load(const fs::path& file, const std::string& career, const std::string& date,
                   bool make_active = true) {
    // The snapshot must be in the catalog before it can be placed, as the placing needs the id
    // given here.
    const std::string id = harness.add_snapshot(file, make_active);
    place(state, id, career, date);
    return id;
  }

  // Declared before the harness and so destroyed after it, because the plugged service points into
  // this object. The state reference below needs the harness to be built first.
  FakeEleven eleven;
  qv::testing::CommandHarness harness;
  AppState& state = harness.state();
};

TEST_F(CommandsTest, CareerCommandsNeedAnActiveCareer) {
  const char* no_snapshot = R"({"code":"NO_SNAPSHOT","message":"Load a saved game to begin"})";
  EXPECT_EQ(error_of(harness.call("rename_career", R"({"name":"X"})")), no_snapshot);
  EXPECT_EQ(error_of(harness.call("confirm_career")), no_snapshot);
  // Added but not placed, so there is an active snapshot without a career and the second refusal
  // applies.
  harness.add_snapshot(snapshot("s", "2027-01-01", {}));
  const char* no_career =
      R"({"code":"NO_CAREER","message":"Load this save again to attach it to a career"})";
  EXPECT_EQ(error_of(harness.call("rename_career", R"({"name":"X"})")), no_career);
  EXPECT_EQ(error_of(harness.call("confirm_career")), no_career);
}

TEST_F(CommandsTest, RenameTrimsAndCountsCodePoints) {
  load(snapshot("s", "2027-01-01", {}), "k", "2027-01-01");
  // The accented letter takes two bytes in UTF-8, so this name is 240 bytes but 120 code points; a
  // limit counted in bytes would refuse it.
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "é";
  const char* invalid =
      R"({"code":"INVALID_INPUT","message":"A career name needs 1 to 120 characters"})";
  // The three refusals are a name that is blank once trimmed (U+3000 is the ideographic space),
  // one of 121 code points and an empty one.
  for (const std::string& name : {std::string(" \u3000\t "), accented + "e", std::string()})
    EXPECT_EQ(error_of(harness.call("rename_career", Json{{"name", name}}.dump())), invalid)
        << name;
  // A refused rename must not confirm the career as a side effect.
  EXPECT_EQ(catalog_text(state, "SELECT confirmed FROM careers"), "0");

  // The name arrives with 123 code points and has 120 once the outer white space is gone, so this
  // passes only if trimming comes before counting.
  CommandOutcome renamed =
      harness.call("rename_career", Json{{"name", "\u00a0 " + accented + "\n"}}.dump());
  ASSERT_TRUE(renamed.ok()) << renamed;
  EXPECT_EQ(renamed.reply, "null");
  EXPECT_EQ(catalog_text(state, "SELECT name FROM careers"), accented);
  // A successful rename also confirms the career.
  EXPECT_EQ(catalog_text(state, "SELECT confirmed FROM careers"), "1");
}

TEST_F(CommandsTest, ConfirmAndTheOverviewsCareerRecord) {
  load(snapshot("s", "2027-01-01", {}), "k", "2027-01-01");
  CommandOutcome confirmed = harness.call("confirm_career");
  ASSERT_TRUE(confirmed.ok()) << confirmed;
  EXPECT_EQ(confirmed.reply, "null");
  // The guard is held to the end of the test, so no further command is called below it.
  auto db = state.catalog.lock();
  Result<std::optional<Career>> read = career(*db, "k");
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(Json(**read).dump(),
            R"({"id":"k","name":"Career k","managerName":null,"clubName":null,"confirmed":true})");
  // An unknown id is a successful read with an empty value, not an error.
  EXPECT_FALSE(career(*db, "none").value());
}

TEST_F(CommandsTest, PlayerHistoryOfTheActiveCareer) {
  // Without a snapshot the history is an empty list, where the rename and confirm commands answer
  // NO_SNAPSHOT.
  EXPECT_EQ(harness.call("player_history", R"({"uid":"1"})").reply, "[]");
  const std::string id = load(snapshot("s", "2027-01-01", {}), "k", "2027-01-01");
  add_career(state, "other");
  // Player 1's later point is inserted first, so the ascending dates in the reply must come from
  // sorting. The row of career "other" must stay out although it has the same uid.
  catalog_exec(state,
               "INSERT INTO player_history VALUES ('k', '1', '2027-05-01', 130, 150, 900, NULL),"
               " ('k', '1', '2026-08-01', 120, 150, 500, 'Home'),"
               " ('k', '2', '2026-08-01', 99, NULL, NULL, 'Home'),"
               " ('other', '1', '2026-09-01', 1, 1, 1, 'X')");
  CommandOutcome two = harness.call("player_history", R"({"uid":"1"})");
  ASSERT_TRUE(two.ok()) << two;
  EXPECT_EQ(two.reply_json().dump(),
            R"([{"gameDate":"2026-08-01","ca":120,"pa":150,"value":500,"clubName":"Home"},)"
            R"({"gameDate":"2027-05-01","ca":130,"pa":150,"value":900,"clubName":null}])");
  same_keys(two.reply_json(), example_reply("player_history"), "player_history");
  EXPECT_EQ(harness.call("player_history", R"({"uid":"2"})").reply_json().size(), 1u);
  EXPECT_EQ(harness.call("player_history", R"({"uid":"3"})").reply, "[]");
  // The history rows remain, but with the snapshot's link to its career cut they can no longer be
  // reached.
  catalog_exec(state, "UPDATE snapshots SET career_id = NULL");
  EXPECT_EQ(harness.call("player_history", R"({"uid":"1"})").reply, "[]");
  (void)id;
}

TEST_F(CommandsTest, ChangesAgainstThePreviousLoadOfTheCareer) {
  EXPECT_EQ(error_of(harness.call("changes_since_last_load", R"({"uid":"10"})")),
            R"({"code":"NO_SNAPSHOT","message":"Load a saved game to begin"})");

  // Player 1 stays the same in the three files and must yield no item.
  const Row kept{{"uid", "1"}, {"club_uid", "10"}, {"ca", int64_t{120}}};
  const Row young{{"uid", "2"},
                  {"club_uid", "10"},
                  {"ca", int64_t{118}},
                  {"age", int64_t{18}},
                  {"natural_positions", "DC"}};
  const Row followed{{"uid", "3"}, {"club_uid", "20"}, {"ca", int64_t{100}}};
  const Row in_game{{"uid", "4"}, {"club_uid", "20"}, {"ca", int64_t{100}}};
  const fs::path older = snapshot("older", "2026-06-01", {kept});
  const fs::path before = snapshot("before", "2026-12-01", {kept, young, followed, in_game});

  // The later rows differ from the earlier ones in one field apiece, so an item can be traced to a
  // single cause.
  Row young_after = young;
  young_after.set("ca", int64_t{121});
  Row followed_after = followed;
  followed_after.set("club_uid", "30");
  Row in_game_after = in_game;
  in_game_after.set("transfer_listed", int64_t{1});
  const fs::path now =
      snapshot("now", "2027-01-10", {kept, young_after, followed_after, in_game_after});
  {
    qv::sqlite::Connection db(now.string());
    // Player 4 stands twice in the game's shortlist and must still be reported once.
    db.exec("INSERT INTO fm_shortlist (player_uid) VALUES ('4'), ('4')");
  }
  load(older, "k", "2026-06-01", false);
  load(before, "k", "2026-12-01", false);
  const std::string current = load(now, "k", "2027-01-10");
  // Player 3 is followed through a list of the career and player 4 through the game's shortlist;
  // neither belongs to club 10.
  catalog_exec(state,
               "INSERT INTO shortlists (id, career_id, name) VALUES ('l', 'k', 'L');"
               "INSERT INTO shortlist_members (shortlist_id, player_uid) VALUES ('l', '3')");

  eleven.slots = {{"dc", 135}, {"gk", 140}};
  CommandOutcome out = harness.call("changes_since_last_load", R"({"uid":"10"})");
  ASSERT_TRUE(out.ok()) << out;
  const Json reply = out.reply_json();
  // Of the two earlier loads, the nearer one is compared, not that of 2026-06-01.
  EXPECT_EQ(reply["previousDate"], "2026-12-01");
  EXPECT_EQ(reply["currentDate"], "2027-01-10");
  std::string kinds;
  for (const Json& item : reply["items"])
    kinds += item["kind"].get<std::string>() + ":" + item["uid"].get<std::string>() + " ";
  // The string fixes the order of the items too. Player 2 went from 118 to 121 and is reported as
  // ready, player 4 as listed and player 3, from club 20 to 30, as moved.
  EXPECT_EQ(kinds, "ready:2 listed:4 moved:3 ");
  same_keys(reply, example_reply("changes_since_last_load"), "changes_since_last_load");

  EXPECT_EQ(error_of(harness.call("changes_since_last_load", R"({"uid":"99"})")),
            R"({"code":"NOT_FOUND","message":"That club is not in this snapshot"})");

  // The previous file pruned: nothing to compare, though an older one is there.
  fs::remove(state.paths.snapshots / (catalog_text(state,
                                                   "SELECT file FROM snapshots WHERE "
                                                   "game_date = '2026-12-01'")));
  EXPECT_EQ(harness.call("changes_since_last_load", R"({"uid":"10"})").reply,
            R"({"previousDate":null,"currentDate":"2027-01-10","items":[]})");
  (void)current;
}

TEST_F(CommandsTest, NothingToCompareWith) {
  const Row p{{"uid", "1"}, {"club_uid", "10"}, {"ca", int64_t{120}}};
  const char* empty = R"({"previousDate":null,"currentDate":"2027-01-10","items":[]})";
  // A first load, then one of the same game date.
  load(snapshot("first", "2027-01-10", {p}), "k", "2027-01-10");
  EXPECT_EQ(harness.call("changes_since_last_load", R"({"uid":"10"})").reply, empty);
  // A second load on the same game date does not count as an earlier one.
  load(snapshot("same", "2027-01-10", {p}), "k", "2027-01-10");
  EXPECT_EQ(harness.call("changes_since_last_load", R"({"uid":"10"})").reply, empty);
  // No career: nothing either.
  catalog_exec(state, "UPDATE snapshots SET career_id = NULL");
  // The current date is still given without a career, whereas a missing snapshot is an error.
  EXPECT_EQ(harness.call("changes_since_last_load", R"({"uid":"10"})").reply, empty);
}

TEST_F(CommandsTest, ASnapshotWithoutTheGamesShortlistIsNoError) {
  const Row p{{"uid", "1"}, {"club_uid", "10"}, {"ca", int64_t{120}}};
  Row p_after = p;
  p_after.set("ca", int64_t{130});
  // Both files lack the table, so neither side of the comparison may depend on it.
  load(snapshot("before", "2026-12-01", {p}, false), "k", "2026-12-01", false);
  load(snapshot("now", "2027-01-10", {p_after}, false), "k", "2027-01-10");
  CommandOutcome out = harness.call("changes_since_last_load", R"({"uid":"10"})");
  ASSERT_TRUE(out.ok()) << out;
  // The rise from 120 to 130 is still found, so the missing table does not silence the other
  // changes.
  EXPECT_EQ(out.reply_json()["items"].size(), 1u);
}

}  // namespace
}  // namespace qv::host::userdata
