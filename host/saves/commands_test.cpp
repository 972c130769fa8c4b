// The commands around imports through the command harness, with the scripted
// dialogs and a temporary home folder.
#include "host/saves/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/state.hpp"
#include "host/saves/saves.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"

namespace qv::host::saves {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandHarness;

// Parent folders are made first, so a test can name a file in a folder that doesn't exist yet;
// writing the same path again replaces the content.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs commands through a harness whose catalog service is wrapped by SaveCommands, with HOME
// pointing into the harness's own data folder. The same ScriptedDialogs object is held by the test
// and registered in the app state, so answers queued here are the ones the commands receive.
class SaveCommandsTest : public ::testing::Test {
 protected:
  // The body's order matters: `home` must be set before SaveCommands is built, because the
  // environment copies its text. HOME is the only variable passed, so the default folders resolve
  // below the temporary home, not the one of the user running the tests.
  SaveCommandsTest() : h(options()) {
    home = h.data_folder() / "home";
    fs::create_directories(home);
    h.app().state().manage(std::static_pointer_cast<DialogFacility>(dialogs));
    // The catalog service in place so far is handed over as `rest`, so the new object sits in
    // front of it instead of replacing it.
    h.use(
        std::make_shared<SaveCommands>(h.services().catalog, env_from({{"HOME", home.string()}})));
  }
  // Static because it is called in the initializer list, before `h` exists. The harness must not
  // register a dialog of its own, since the constructor registers the scripted one.
  static CommandHarness::Options options() {
    CommandHarness::Options o;
    o.register_dialog = false;
    return o;
  }
  // Takes the catalog lock itself, so call it outside any block that already holds the lock. The
  // outer dereference unwraps the Result; the remaining optional is empty when nothing is stored
  // under the key.
  std::optional<std::string> setting(std::string_view key) {
    auto db = h.state().catalog.lock();
    return *catalog::setting(*db, key);
  }
  // Both paths come from the same platform_paths functions that the listing uses, so files written
  // here land where the commands look for them.
  fs::path games() const { return platform_paths::saves_folder(home); }
  fs::path cloud() const { return platform_paths::cloud_saves_folder(home); }
  // The error's code and message, or "reply" for a reply.
  static std::string failure(const qv::testing::CommandOutcome& out) {
    // Replies, texts and errors share one string form with different prefixes, so a single
    // comparison checks the kind of outcome as well as its content: a null reply reads "reply
    // null".
    if (out.ok()) return "reply " + out.reply;
    // Handled before the error fields are read, as only an error outcome has a code and a message
    // to take.
    if (out.kind != qv::testing::CommandOutcome::Kind::error) return "text " + out.text;
    return out.error["code"].get<std::string>() + " " + out.error["message"].get<std::string>();
  }
  // Puts a handle with the id "running" into the job slot without starting any work. A filled slot
  // alone is what makes the overview report an import and a new import answer BUSY.
  void occupy_job_slot() { h.state().job.lock()->emplace(JobHandle{"running", {}, {}}); }

  // Declared before `h`, as members are built in declaration order and destroyed in reverse: the
  // dialogs exist before the harness and go after it.
  std::shared_ptr<fakes::ScriptedDialogs> dialogs = std::make_shared<fakes::ScriptedDialogs>();
  CommandHarness h;
  // Assigned in the constructor's body rather than initialized, because it lies below the data
  // folder that `h` provides.
  fs::path home;
};

// Runs both dialog commands through cancelling, a failed chooser, a location that is no local path
// and, for the folder chooser, a folder that doesn't exist. A setting stored beforehand makes an
// unwanted write or removal visible.
TEST_F(SaveCommandsTest, DialogsAnswerNullOrTheirErrorsAndChangeNothing) {
  struct Case {
    std::string command;
    DialogAnswer answer;
    std::string expected;
  };
  // The first three cases belong to the save dialog and the rest to the folder dialog; the title
  // checks at the end index into this order. "deleted" is never created below home, which is why
  // choosing it is refused.
  std::vector<Case> cases = {
      {"choose_and_import", DialogAnswer::cancel(), "reply null"},
      {"choose_and_import", DialogAnswer::failure("ended"),
       "DIALOG The file chooser closed unexpectedly"},
      {"choose_and_import", DialogAnswer::elsewhere("sftp://x/a.fm"),
       "DIALOG That location cannot be read"},
      {"choose_saves_folder", DialogAnswer::cancel(), "reply null"},
      {"choose_saves_folder", DialogAnswer::failure("ended"),
       "DIALOG The folder chooser closed unexpectedly"},
      {"choose_saves_folder", DialogAnswer::elsewhere("sftp://x/"),
       "DIALOG That location cannot be read"},
      {"choose_saves_folder", DialogAnswer::chosen(home / "deleted"),
       "INVALID_SETTING That folder cannot be read"},
  };
  // The folder has to exist, since a setting that names a missing folder is treated as if none had
  // been chosen.
  fs::create_directories(home / "kept");
  {
    auto db = h.state().catalog.lock();
    ASSERT_TRUE(catalog::set_setting(*db, SETTING, (home / "kept").string()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.expected);
    // One answer is queued for one call, so a command that skipped its dialog would leave the
    // answer to the next case and shift the results.
    dialogs->then(c.answer);
    EXPECT_EQ(failure(h.call(c.command)), c.expected);
    EXPECT_EQ(setting(SETTING), (home / "kept").string());
    EXPECT_FALSE(h.state().job.lock()->has_value());
  }
  // One dialog per case proves that none was refused before its dialog opened. Index 0 is the
  // first choose_and_import case, index 3 the first choose_saves_folder case.
  ASSERT_EQ(dialogs->shown().size(), cases.size());
  EXPECT_EQ(dialogs->shown()[0].title, "Load saved game");
  EXPECT_EQ(dialogs->shown()[3].title, "Choose your saves folder");
}

// The stored setting decides what counts as custom, not the path it names: choosing the default
// folder by hand still gives custom = true and drops the cloud saves, and only removing the
// setting brings them back.
TEST_F(SaveCommandsTest, ChoosingTheDefaultFolderHidesCloudSavesUntilReset) {
  write_file(games() / "Career.fm", "a");
  write_file(cloud() / "Cloud.fm", "b");
  // Joins the names in listing order, each ended by ";", so one string comparison covers both the
  // content and the order.
  auto names = [](const Json& listing) {
    std::string out;
    for (const Json& save : listing["saves"]) out += save["name"].get<std::string>() + ";";
    return out;
  };

  dialogs->then(DialogAnswer::chosen(games()));
  auto chosen = h.call("choose_saves_folder");
  ASSERT_TRUE(chosen.ok()) << failure(chosen);
  EXPECT_EQ(chosen.reply_json()["custom"], true);
  EXPECT_EQ(names(chosen.reply_json()), "Career.fm;");
  EXPECT_EQ(setting(SETTING), games().string());
  // A separate saves_folder call shows that the choice was stored and isn't just part of the first
  // reply.
  EXPECT_EQ(names(h.call("saves_folder").reply_json()), "Career.fm;");

  auto reset = h.call("reset_saves_folder");
  ASSERT_TRUE(reset.ok()) << failure(reset);
  EXPECT_EQ(reset.reply_json()["custom"], false);
  EXPECT_EQ(setting(SETTING), std::nullopt);
  auto listed = names(reset.reply_json());
  // Searches for the name instead of comparing the whole string: both files get their real write
  // times, so their order depends on whether a second passed between the two writes.
  EXPECT_NE(listed.find("Cloud.fm;"), std::string::npos);
  // Without a stored setting the reset is no error.
  EXPECT_TRUE(h.call("reset_saves_folder").ok());
}

// Covers names that must not start an import, then the cloud flag while a custom folder is set,
// and last a valid name while the job slot is taken.
TEST_F(SaveCommandsTest, ImportFromFolderRefusals) {
  write_file(games() / "Career.fm", "a");
  write_file(games() / "sub" / "Deep.fm", "a");
  write_file(games() / "Upper.FM", "a");
  fs::create_directories(home / "mine");
  const std::string gone = "MISSING That save is no longer in the folder";
  struct Case {
    std::string args;
    std::string expected;
  };
  // The first three names do lead to files on disk, so they are refused for their form: a
  // subfolder, a way out and back into the folder, and an extension in capitals. Deleted.fm was
  // never written. The last case asks for the cloud folder, which doesn't exist yet.
  for (const Case& c : std::vector<Case>{
           {R"({"name":"sub/Deep.fm","cloud":null})", gone},
           {R"({"name":"../games/Career.fm","cloud":null})", gone},
           {R"({"name":"Upper.FM","cloud":false})", gone},
           {R"({"name":"Deleted.fm","cloud":false})", gone},
           {R"({"name":"Career.fm","cloud":true})", "MISSING No saves folder"},
       }) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(failure(h.call("import_from_folder", c.args)), c.expected);
  }
  {
    auto db = h.state().catalog.lock();
    ASSERT_TRUE(catalog::set_setting(*db, SETTING, (home / "mine").string()));
  }
  // The cloud folder now exists and holds the requested name, yet the answer stays the same,
  // because a custom folder in use switches the cloud folder off.
  write_file(cloud() / "Career.fm", "c");
  EXPECT_EQ(failure(h.call("import_from_folder", R"({"name":"Career.fm","cloud":true})")),
            "MISSING No saves folder");
  EXPECT_FALSE(h.state().job.lock()->has_value());

  // While an import runs the start is refused; the running one stays.
  write_file(home / "mine" / "Mine.fm", "m");
  // Mine.fm is present in the custom folder, so the occupied slot is the one reason left to refuse
  // it.
  occupy_job_slot();
  EXPECT_EQ(failure(h.call("import_from_folder", R"({"name":"Mine.fm","cloud":false})")),
            "BUSY A save is already loading");
  // The id shows that the refused start neither replaced nor cleared the handle that was there.
  EXPECT_EQ((*h.state().job.lock())->id, "running");
}

// Follows the active snapshot through refused, successful and repeated commands. The first
// add_snapshot makes its snapshot active; the second passes false and leaves the first one active.
TEST_F(SaveCommandsTest, SelectCloseAndReload) {
  fs::path save = h.data_folder() / "Career.fm";
  write_file(save, "a save");
  // The temporary connection closes at the end of the statement, so the file is complete before it
  // is added. Creating a table makes SQLite write a real database file.
  fs::path fixture = h.data_folder() / "fixture.sqlite";
  { qv::sqlite::Connection(fixture.string()).exec("CREATE TABLE t (x)"); }
  std::string first = h.add_snapshot(fixture);
  std::string second = h.add_snapshot(save, false);

  EXPECT_EQ(failure(h.call("select_snapshot", R"({"id":"nope"})")), "NOT_FOUND Unknown snapshot");
  EXPECT_EQ(failure(h.call("reload_snapshot", R"({"id":"nope"})")), "NOT_FOUND Unknown snapshot");
  EXPECT_EQ(h.call("overview").reply_json()["active"]["id"], first);

  EXPECT_EQ(failure(h.call("select_snapshot", R"({"id":")" + second + R"("})")), "reply null");
  EXPECT_EQ(h.call("overview").reply_json()["active"]["id"], second);
  EXPECT_EQ(failure(h.call("close_save")), "reply null");
  // Closing again with nothing open is no error and gives the same null reply.
  EXPECT_EQ(failure(h.call("close_save")), "reply null");
  EXPECT_EQ(h.call("overview").reply_json()["active"], nullptr);

  const std::string moved =
      "MISSING That save isn't where it was last loaded from. Choose it again.";
  fs::remove(save);
  EXPECT_EQ(failure(h.call("reload_snapshot", R"({"id":")" + second + R"("})")), moved);
  // A folder under the save's old name must be refused like a missing file: that the path exists
  // isn't enough to reload from it.
  fs::create_directories(save);
  EXPECT_EQ(failure(h.call("reload_snapshot", R"({"id":")" + second + R"("})")), moved);
  EXPECT_FALSE(h.state().job.lock()->has_value());
}

// Checks the stored texts "on" and "off" first, then how the overview reads values that the
// commands themselves don't write.
TEST_F(SaveCommandsTest, FlagsAndTheOverviewsReadingOfThem) {
  EXPECT_EQ(failure(h.call("set_auto_reload", R"({"enabled":false})")), "reply null");
  EXPECT_EQ(setting("auto_reload"), "off");
  EXPECT_EQ(failure(h.call("set_open_last_save", R"({"enabled":true})")), "reply null");
  EXPECT_EQ(setting("open_last_save"), "on");
  EXPECT_EQ(h.call("overview").reply_json()["autoReload"], false);
  EXPECT_EQ(h.call("overview").reply_json()["openLastSave"], true);

  struct Case {
    std::optional<std::string> value;
    bool auto_reload;
    bool open_last;
  };
  // The two flags have opposite defaults. Automatic reload is on unless the text is exactly "off";
  // opening the last save is off unless it is exactly "on". So "OFF" gives true and false, the
  // same as no setting at all.
  for (const Case& c : std::vector<Case>{{"off", false, false},
                                         {"on", true, true},
                                         {std::nullopt, true, false},
                                         {"OFF", true, false},
                                         {"On", true, false}}) {
    SCOPED_TRACE(c.value.value_or("absent"));
    {
      auto db = h.state().catalog.lock();
      // Both rows are deleted on each round, so the nullopt case really finds no setting and not
      // the previous round's value.
      db->exec("DELETE FROM settings WHERE key IN ('auto_reload', 'open_last_save')");
      if (c.value) {
        ASSERT_TRUE(catalog::set_setting(*db, "auto_reload", *c.value));
        ASSERT_TRUE(catalog::set_setting(*db, "open_last_save", *c.value));
      }
    }
    Json overview = h.call("overview").reply_json();
    EXPECT_EQ(overview["autoReload"], c.auto_reload);
    EXPECT_EQ(overview["openLastSave"], c.open_last);
  }
}

// Builds the catalog up step by step and reads the overview after each change: empty, importing,
// three snapshots, a linked career, a dangling career and a dangling active id.
TEST_F(SaveCommandsTest, OverviewOfTheCatalog) {
  Json empty = h.call("overview").reply_json();
  // Comparing the dumped text also fixes the order of the keys and that the empty fields are sent
  // as null instead of being left out.
  EXPECT_EQ(empty.dump(), R"({"active":null,"career":null,"snapshots":[],"importing":false,)"
                          R"("autoReload":true,"openLastSave":false,"following":null})");
  occupy_job_slot();
  EXPECT_EQ(h.call("overview").reply_json()["importing"], true);
  h.state().job.lock()->reset();

  fs::path fixture = h.data_folder() / "Club.fm";
  write_file(fixture, "x");
  // The three snapshots share one source file, so their order can only come from the dates set
  // below; `a` is the active one.
  std::string a = h.add_snapshot(fixture);
  std::string b = h.add_snapshot(fixture, false);
  std::string c = h.add_snapshot(fixture, false);
  {
    // `a` and `b` tie on the game date, so the later import, `b` in March against `a` in February,
    // comes first. `c` has no game date and goes last, which gives b, a, c.
    auto db = h.state().catalog.lock();
    db->exec(
        "UPDATE snapshots SET game_date = '2027-01-01', imported_at = '2027-02-01T00:00:00Z'"
        " WHERE id = '" +
        a + "'");
    db->exec(
        "UPDATE snapshots SET game_date = '2027-01-01', imported_at = '2027-03-01T00:00:00Z'"
        " WHERE id = '" +
        b + "'");
    db->exec("UPDATE snapshots SET game_date = NULL WHERE id = '" + c + "'");
    db->exec(
        "INSERT INTO careers (id, name, manager_name, club_name, confirmed)"
        " VALUES ('k1', 'Me', NULL, 'Club', 1)");
  }
  Json overview = h.call("overview").reply_json();
  std::vector<std::string> order;
  for (const Json& s : overview["snapshots"]) order.push_back(s["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{b, a, c}));
  EXPECT_EQ(overview["active"]["id"], a);
  EXPECT_EQ(overview["following"], "Club.fm");
  EXPECT_EQ(overview["career"], nullptr);

  {
    auto db = h.state().catalog.lock();
    // One update changes two answers: the career link fills "career", and the missing source path
    // turns "following" from "Club.fm" into null.
    db->exec("UPDATE snapshots SET career_id = 'k1', source_path = NULL WHERE id = '" + a + "'");
  }
  overview = h.call("overview").reply_json();
  EXPECT_EQ(overview["following"], nullptr);
  EXPECT_EQ(overview["career"].dump(),
            R"({"id":"k1","name":"Me","managerName":null,"clubName":"Club","confirmed":true})");
  {
    auto db = h.state().catalog.lock();
    // Without this SQLite could refuse the link to a career that has no row, which is the state
    // under test.
    db->exec("PRAGMA foreign_keys = OFF");
    db->exec("UPDATE snapshots SET career_id = 'none' WHERE id = '" + a + "'");
  }
  EXPECT_EQ(h.call("overview").reply_json()["career"], nullptr);
  {
    auto db = h.state().catalog.lock();
    // An active id without a snapshot row reads as nothing active, while the three snapshots stay
    // listed.
    ASSERT_TRUE(catalog::set_active(*db, "no-row"));
  }
  overview = h.call("overview").reply_json();
  EXPECT_EQ(overview["active"], nullptr);
  EXPECT_EQ(overview["snapshots"].size(), 3u);
}

// Two files count, 10 + 20 = 30 bytes. Another extension, a bare ".sqlite" and a file in a
// subfolder don't; their sizes of 40 and 80 would show in the sum.
TEST_F(SaveCommandsTest, SnapshotStorageCountsSnapshotFiles) {
  fs::path dir = h.state().paths.snapshots;
  // Empties the folder first, so that the totals come from the files written below and nothing
  // else.
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  write_file(dir / "a.sqlite", std::string(10, 'a'));
  write_file(dir / "b.sqlite", std::string(20, 'b'));
  write_file(dir / "c.partial", std::string(40, 'c'));
  write_file(dir / ".sqlite", std::string(80, 'd'));
  write_file(dir / "sub" / "d.sqlite", std::string(80, 'd'));
  EXPECT_EQ(h.call("snapshot_storage").reply, R"({"count":2,"bytes":30})");
  // A missing folder is reported as an error, not as a count of zero.
  fs::remove_all(dir);
  auto removed = h.call("snapshot_storage");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error["code"], "FILE");
}

// Compares the replies with the example files by their keys, so changed names or missing fields
// are found while values such as ids and paths may differ.
TEST_F(SaveCommandsTest, RepliesFollowTheirExamplesKeyForKey) {
  write_file(games() / "Career.fm", "a");
  fs::path save = h.data_folder() / "Club.fm";
  write_file(save, "x");
  std::string id = h.add_snapshot(save);
  {
    // Gives the active snapshot a career and a date, so that the overview has a filled career
    // object to compare.
    auto db = h.state().catalog.lock();
    db->exec(
        "INSERT INTO careers (id, name, manager_name, club_name, confirmed)"
        " VALUES ('k1', 'Me', 'Sam', 'Club', 1)");
    db->exec("UPDATE snapshots SET career_id = 'k1', game_date = '2027-01-01'");
  }
  write_file(h.state().paths.snapshots / "extra.sqlite", "x");
  dialogs->then(DialogAnswer::chosen(games()));
  // The order matters: overview runs before close_save leaves nothing active, and the reset
  // follows the choice it undoes. The single queued dialog answer is for choose_saves_folder.
  for (std::string command :
       {"saves_folder", "overview", "snapshot_storage", "select_snapshot", "close_save",
        "set_auto_reload", "set_open_last_save", "choose_saves_folder", "reset_saves_folder"}) {
    SCOPED_TRACE(command);
    std::ifstream file(fs::path(QV_SOURCE_DIR) / "testing/ipc/examples" / (command + ".json"));
    Json example = Json::parse(file);
    Json args = example["args"];
    // The id in the example file isn't in this catalog, so the one created above takes its place.
    if (command == "select_snapshot") args["id"] = id;
    auto out = h.call(command, args.dump());
    ASSERT_TRUE(out.ok()) << failure(out);
    // A null reply has no keys to compare, so null against non-null is checked on its own.
    EXPECT_EQ(example["reply"].is_null(), out.reply_json().is_null());
    EXPECT_EQ(qv::testing::key_differences(out.reply_json(), example["reply"], command),
              std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qv::host::saves
