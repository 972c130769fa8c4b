// The pickers' commands through the dispatcher: their argument keys, replies
// key for key, the snapshot checks, and the two commands that never fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/core/platform_paths.hpp"
#include "host/query/picker_commands.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::SnapshotFixture;

// The whole reply when no snapshot can be used. It is compared as text, so key order and the form
// 1.0 count too.
constexpr std::string_view POUND_ONLY =
    R"([{"id":86,"name":"United Kingdom Pound","short":"Pound","symbol":"£","rate":1.0}])";

class PickerCommandsTest : public ::testing::Test {
 protected:
  // Wraps the harness's service directly instead of calling plug_picker_commands, because that
  // would read the real process environment; here HOME points into the harness's data folder.
  PickerCommandsTest() {
    harness_.services().search = std::make_shared<PickerCommands>(
        harness_.services().search, env_from({{"HOME", home().string()}}));
  }
  // The destructor body runs before harness_ is destroyed, so home() can still ask it for the data
  // folder.
  ~PickerCommandsTest() override { fs::remove_all(home()); }

  fs::path home() const { return harness_.data_folder() / "home"; }

  std::string load() {
    const fs::path file = harness_.data_folder() / "pickers.sqlite";
    {
      // The inner scope destroys the fixture before the file is handed to add_snapshot.
      SnapshotFixture fx(file);
      fx.club({{"uid", "c1"},
               {"name", "Westford Town"},
               {"gender", "Male"},
               {"reputation", int64_t{3900}}});
      fx.player({{"club_uid", "c1"},
                 {"nation", "England"},
                 {"team_label", "First"},
                 {"team_slot", int64_t{0}}});
      fx.player({{"club_uid", "c1"},
                 {"nation", "Spain"},
                 {"team_label", "U21"},
                 {"team_slot", int64_t{1}}});
      fx.currencies({{7, "European Euro", "Euro", "€", 1.164101}});
    }
    return harness_.add_snapshot(file);
  }

  // Returns the raw reply text, so that comparisons also cover key order. A failed call marks the
  // test as failed but does not stop it.
  std::string reply(std::string_view command, std::string_view args = "{}") {
    CommandOutcome outcome = harness_.call(command, args);
    EXPECT_TRUE(outcome.ok()) << command << ": " << outcome;
    return outcome.reply;
  }

  CommandHarness harness_;
};

TEST_F(PickerCommandsTest, LookupsReadTheActiveSnapshot) {
  // Runs before load(), so even well-formed arguments must end in NO_SNAPSHOT.
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, std::string>>{{"nations", "{}"},
                                                        {"search_clubs", R"({"text":"west"})"},
                                                        {"squad_teams", R"({"clubUid":"c1"})"}}) {
    CommandOutcome outcome = harness_.call(command, args);
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::error) << outcome;
    EXPECT_EQ(outcome.error["code"], "NO_SNAPSHOT") << command;
  }
  load();
  EXPECT_EQ(reply("nations"), R"([{"name":"England","players":1},{"name":"Spain","players":1}])");
  // Upper-case text still finds Westford Town, so matching ignores case; players is 2 because both
  // fixture players have club_uid c1.
  EXPECT_EQ(
      reply("search_clubs", R"({"text":"WEST"})"),
      R"([{"uid":"c1","name":"Westford Town","gender":"Male","reputation":3900,"players":2}])");
  EXPECT_EQ(reply("search_clubs", R"({"text":"east"})"), "[]");
  EXPECT_EQ(reply("squad_teams", R"({"clubUid":"c1"})"), R"(["First","U21"])");
  EXPECT_EQ(reply("squad_teams", R"({"clubUid":"c9"})"), "[]");

  // A number for text and a missing clubUid fail as plain text, unlike the coded error above,
  // although a snapshot is now active.
  EXPECT_EQ(harness_.call("search_clubs", R"({"text":7})").kind, CommandOutcome::Kind::text);
  EXPECT_EQ(harness_.call("squad_teams", "{}").kind, CommandOutcome::Kind::text);
}

TEST_F(PickerCommandsTest, CurrenciesFallBackToThePoundAndNeverFail) {
  EXPECT_EQ(reply("currencies"), POUND_ONLY);  // no active snapshot
  const std::string id = load();
  // The snapshot's table holds only the euro, so the pound in this reply is the one the command
  // adds.
  EXPECT_EQ(reply("currencies"),
            R"([{"id":7,"name":"European Euro","short":"Euro","symbol":"€","rate":1.164101},)"
            R"({"id":86,"name":"United Kingdom Pound","short":"Pound","symbol":"£","rate":1.0}])");

  {
    // This scope gives up the catalog lock before reset_active and the next command run.
    auto catalog = harness_.state().catalog.lock();
    auto stmt = catalog->prepare("UPDATE snapshots SET schema_version = 33 WHERE id = ?1");
    stmt.bind(1, id).run();
  }
  harness_.state().reset_active();
  EXPECT_EQ(reply("currencies"), POUND_ONLY);  // stale
}

TEST_F(PickerCommandsTest, TheGamesCurrencyFromThePreferenceFileUnderHome) {
  // This test never loads a snapshot, so both the value and the name have to come without one.
  EXPECT_EQ(reply("fm_currency"), R"({"value":null,"name":null})");
  const fs::path file = platform_paths::currency_preferences_file(home());
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the next call reads the file.
  std::ofstream(file) << "<record><string id=\"value\" value=\"7\"/></record>";
  EXPECT_EQ(reply("fm_currency"), R"({"value":7,"name":"European Euro"})");
}

}  // namespace
}  // namespace qv::host::query
