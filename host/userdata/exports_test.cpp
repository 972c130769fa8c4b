/*
 * Exercises the three export commands through the command harness, with scripted dialogs and a
 * recording clipboard in place of the desktop's. The fixture creates the game's shortlists folder
 * inside the harness's data folder and answers HOME from a map, so a test can change the
 * environment between two calls. List tests first build a snapshot, a career and a list, then read
 * the written file back with a separate reader. Picture tests script the dialog's or clipboard's
 * answer before the call, then check both the reply and what the fakes received.
 */
#include "host/userdata/exports.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/fakes/recording_clipboard.hpp"
#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/platform_paths.hpp"
#include "host/userdata/fm_shortlist.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/fmf_reader.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::exports {
namespace {

namespace fs = std::filesystem;
namespace fmf = qv::testing::fmf;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using userdata::test::catalog_exec;

// At eight bytes this is also the shortest picture the commands accept, so it serves as the valid
// image throughout.
const std::vector<uint8_t> SIGNATURE = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A vector of bytes becomes a JSON array of numbers, starting [137,80, which is the form the
// commands take a picture in.
std::string bytes_json(const std::vector<uint8_t>& bytes) {
  return Json(bytes).dump();
}
std::vector<uint8_t> read_bytes(const fs::path& path) {
  // Binary mode and the unformatted iterator keep white space and line-end bytes, which the
  // signature contains. A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// The reply of the command's example in testing/ipc/.
Json example_reply(const std::string& command) {
  std::ifstream in(fs::path(QV_SOURCE_DIR) / "testing/ipc/examples" / (command + ".json"));
  return Json::parse(in)["reply"];
}
void like_example(const CommandOutcome& outcome, const std::string& command) {
  // Comparing the list of differences with an empty one makes a failure print the keys concerned.
  EXPECT_EQ(qv::testing::key_differences(outcome.reply_json(), example_reply(command), command),
            std::vector<std::string>{});
  // Replies such as true, null or a file name have no keys, so their type is compared as well.
  EXPECT_EQ(outcome.reply_json().type(), example_reply(command).type()) << command;
}

// Tests compare the whole object, so an unexpected extra field in an error fails too.
Json error_of(const std::string& code, std::string_view message) {
  return Json{{"code", code}, {"message", std::string(message)}};
}

// The fakes are shared with the harness, so a test can script answers and inspect the calls
// through its own pointers.
class Exports : public ::testing::Test {
 protected:
  Exports() : harness(CommandHarness::Options{true, true, false}) {
    // Registered under the interface types, because copy_image asks the state for an
    // ImageClipboard and not for the fake.
    harness.app().state().manage<DialogFacility>(dialogs);
    harness.app().state().manage<ImageClipboard>(clipboard);
    home = harness.data_folder() / "home";
    shortlists = platform_paths::cloud_shortlists_folder(home);
    // The export does not create this folder, so it has to exist before a list can be written.
    fs::create_directories(shortlists);
    env = {{"HOME", home.string()}};
    // The lookup goes through the fixture's map at each call, so a HOME changed after this point
    // still takes effect.
    exports::plug_commands(harness.services(), [this](std::string_view name) {
      auto it = env.find(std::string(name));
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
  }

  // A snapshot of the career "c1" with players p1 to p6 (p4 without a
  // unique id), and the list "Targets" holding `members` in that order.
  void world(const std::vector<std::pair<std::string, std::optional<std::string>>>& players,
             const std::vector<std::string>& members, const std::string& name = "Targets") {
    const fs::path file = harness.data_folder() / "world.sqlite";
    {
      // The block closes the snapshot file before the harness takes it over.
      SnapshotFixture fixture(file);
      for (const auto& [uid, unique] : players) {
        Row row{{"uid", uid}};
        // Leaving the field out differs from setting an empty text; the first test has a player of
        // both kinds.
        if (unique) row.set("unique_id", *unique);
        fixture.player(row);
      }
    }
    const std::string snapshot = harness.add_snapshot(file);
    userdata::test::place(harness.state(), snapshot, "c1", "2026-07-15");
    // The second career owns the list "other", which an export from c1 must refuse.
    userdata::test::add_career(harness.state(), "c2");
    // The list name is placed directly in the SQL text, so it must not contain an apostrophe.
    catalog_exec(harness.state(),
                 "INSERT INTO shortlists (id, career_id, name) VALUES ('l1', 'c1', '" + name +
                     "'), ('other', 'c2', 'Theirs')");
    // Separate inserts make the rowids follow the order of `members`. The stored unique_id of 999
    // is a decoy: it would show up in the file if the export took ids from the list and not from
    // the snapshot.
    for (const std::string& uid : members)
      catalog_exec(harness.state(),
                   "INSERT INTO shortlist_members (shortlist_id, player_uid, unique_id) VALUES "
                   "('l1', '" +
                       uid + "', '999')");
  }

  CommandOutcome export_list(const std::string& id = "l1") {
    return harness.call("export_fm_shortlist", R"({"listId": ")" + id + R"("})");
  }

  // Both fakes are created by their initialisers, before the constructor body registers them.
  std::shared_ptr<fakes::ScriptedDialogs> dialogs = std::make_shared<fakes::ScriptedDialogs>();
  std::shared_ptr<fakes::RecordingClipboard> clipboard =
      std::make_shared<fakes::RecordingClipboard>();
  CommandHarness harness;
  fs::path home;
  fs::path shortlists;
  std::map<std::string, std::string> env;
};

TEST_F(Exports, TheShortlistHoldsTheResolvableMembersInTheOrderAdded) {
  // The unique ids cover the ways a text can fail: signed, absent, empty, with a trailing letter,
  // and 4294967296, one more than 32 bits can hold.
  world({{"p1", "30"},
         {"p2", "+5"},
         {"p3", "-5"},
         {"p4", std::nullopt},
         {"p5", ""},
         {"p6", "5a"},
         {"p7", "4294967296"},
         {"p8", "30"},
         {"p9", "12"}},
        {"p9", "p1", "gone", "p2", "p3", "p4", "p5", "p6", "p7", "p8"});
  CommandOutcome first = export_list();
  ASSERT_TRUE(first.ok()) << first;
  EXPECT_EQ(first.reply_json(), "Targets.fmf");
  like_example(first, "export_fm_shortlist");
  const fmf::File file = fmf::read(read_bytes(shortlists / "Targets.fmf"));
  ASSERT_TRUE(file.ok()) << ::testing::PrintToString(file.problems);
  const fmf::ListRecord list = fmf::read_list(file.members[0].content);
  ASSERT_TRUE(list.ok);
  // In list order p9 gives 12 and p1 gives 30; "gone" is not in the snapshot; p2's "+5" reads as
  // 5; p3 to p7 give nothing; and p8 repeats 30, which is written once.
  EXPECT_EQ(list.ids, (std::vector<uint32_t>{12, 30, 5}));
  EXPECT_EQ(list.name, "Targets");

  CommandOutcome second = export_list();
  ASSERT_TRUE(second.ok()) << second;
  // The first file is kept and the second export takes a numbered name.
  EXPECT_EQ(second.reply_json(), "Targets 2.fmf");
}

TEST_F(Exports, TheShortlistsRefusals) {
  // The list starts with p1 alone, who has no unique id, so it has a member but nobody to write.
  world({{"p1", std::nullopt}, {"p2", "8"}}, {"p1"});
  EXPECT_EQ(export_list("other").error,
            error_of("NOT_FOUND", "That list belongs to another career or no longer exists"));
  EXPECT_EQ(export_list("nothing").error.value("code", ""), "NOT_FOUND");
  EXPECT_EQ(export_list().error, error_of("INVALID_LIST", fm_shortlist::NO_PLAYERS_MESSAGE));
  // With p2 the list has a player to write, so the refusals that follow are about the folder.
  catalog_exec(harness.state(),
               "INSERT INTO shortlist_members (shortlist_id, player_uid) VALUES ('l1', 'p2')");
  // HOME is in turn unset, empty and relative; the three must give the same refusal.
  for (const std::map<std::string, std::string>& home_env :
       {std::map<std::string, std::string>{}, {{"HOME", ""}}, {{"HOME", "relative/home"}}}) {
    env = home_env;
    EXPECT_EQ(export_list().error, error_of("NO_FM_FOLDER", fm_shortlist::NO_HOME_MESSAGE));
  }
  env = {{"HOME", home.string()}};
  // HOME is valid again but the folder is gone, which has the same code and another message.
  fs::remove_all(shortlists);
  EXPECT_EQ(export_list().error, error_of("NO_FM_FOLDER", fm_shortlist::NO_FOLDER_MESSAGE));
  // A refused export must not create the folder on its way.
  EXPECT_FALSE(fs::exists(shortlists));
}

// The list "l1" does not exist in either step, so these answers also show that the snapshot and
// career are checked before the list.
TEST_F(Exports, NoCareerAndNoSnapshotComeFirst) {
  EXPECT_EQ(export_list().error.value("code", ""), "NO_SNAPSHOT");
  harness.add_snapshot(userdata::test::empty_snapshot(harness.data_folder() / "bare.sqlite"));
  EXPECT_EQ(export_list().error,
            error_of("NO_CAREER", "Load this save again to attach it to a career"));
}

TEST_F(Exports, APictureIsSavedUnchangedWhereTheDialogSays) {
  const fs::path target = harness.data_folder() / "card.png";
  // The answer has to be queued before the call, since save_image waits for the dialog.
  dialogs->then(DialogAnswer::chosen(target));
  CommandOutcome saved = harness.call(
      "save_image", R"({"name": "Ann Lee - Quorvane", "png": )" + bytes_json(SIGNATURE) + "}");
  ASSERT_TRUE(saved.ok()) << saved;
  EXPECT_EQ(saved.reply, "true");
  like_example(saved, "save_image");
  // The file must equal the input byte for byte, as the host does not re-encode.
  EXPECT_EQ(read_bytes(target), SIGNATURE);
  ASSERT_EQ(dialogs->shown().size(), 1u);
  const fakes::ScriptedDialogs::Shown shown = dialogs->shown()[0];
  EXPECT_EQ(shown.kind, "save_file");
  EXPECT_EQ(shown.title, "Save image");
  EXPECT_EQ(shown.suggested_name, "Ann Lee - Quorvane.png");
  ASSERT_EQ(shown.filters.size(), 1u);
  EXPECT_EQ(shown.filters[0].name, "PNG image");
  EXPECT_EQ(shown.filters[0].extensions, std::vector<std::string>{"png"});
}

TEST_F(Exports, TheDialogsAnswers) {
  const std::string png = bytes_json(SIGNATURE);
  const fs::path untouched = harness.data_folder() / "untouched.png";
  struct Case {
    DialogAnswer answer;
    std::string reply;  // or the error's message
  };
  // Cancelling succeeds with false. A failed dialog has its own message, while a remote place and
  // a relative path share one.
  const Case cases[] = {
      {DialogAnswer::cancel(), "false"},
      {DialogAnswer::failure("gone"), "The save dialog closed unexpectedly"},
      {DialogAnswer::elsewhere("sftp://host/card.png"), "That location cannot be written"},
      {DialogAnswer::chosen("relative/card.png"), "That location cannot be written"},
  };
  for (const Case& c : cases) {
    dialogs->then(c.answer);
    CommandOutcome outcome = harness.call("save_image", R"({"name": "x", "png": )" + png + "}");
    // Both branches compare with the same field, so a case that succeeds where it should fail, or
    // the reverse, does not match either.
    if (outcome.ok()) {
      EXPECT_EQ(outcome.reply, c.reply);
    } else {
      EXPECT_EQ(outcome.error, error_of("DIALOG", c.reply)) << outcome;
    }
  }
  // The relative path must not have been created under the working directory.
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(fs::exists(untouched));
}

TEST_F(Exports, SuggestedPictureNames) {
  // A hundred letters are cut to 80 before the extension is added, so that name has 84 characters.
  // Names of punctuation or emoji alone fall back to the default, and the comma before 23
  // disappears while its space stays.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(100, 'a'), std::string(80, 'a') + ".png"},
      {"!?#*", "quorvane.png"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", "quorvane.png"},
      {"J\xC3\xA9r\xC3\xB4me Dupont-Leclerc, 23", "J\xC3\xA9r\xC3\xB4me Dupont-Leclerc 23.png"},
      {"  Ann_Lee.v2  ", "Ann_Lee.v2.png"},
      {"\xD9\xA3\xE2\x85\xA0 x", "\xD9\xA3\xE2\x85\xA0 x.png"},  // Arabic-Indic three, Roman one
  };
  for (const auto& [name, suggested] : cases) EXPECT_EQ(suggested_image_name(name), suggested);
}

TEST_F(Exports, PicturesThatAreNoPngAreRefusedBeforeAnythingIsShown) {
  // One byte below the minimum length, with what is there correct.
  const std::vector<uint8_t> seven(SIGNATURE.begin(), SIGNATURE.end() - 1);
  // Ten bytes, long enough to pass the length check, so the signature is what refuses it.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  for (const auto& bytes : {seven, jpeg}) {
    EXPECT_EQ(
        harness.call("save_image", R"({"name": "x", "png": )" + bytes_json(bytes) + "}").error,
        error_of("IMAGE", IMAGE_MESSAGE));
    EXPECT_EQ(harness.call("copy_image", R"({"png": )" + bytes_json(bytes) + "}").error,
              error_of("IMAGE", IMAGE_MESSAGE));
  }
  // None of these fits in a byte. They are refused with a plain text error and not a coded one, so
  // they never count as a picture that failed the check.
  for (const char* element : {"256", "-1", "1.5"}) {
    CommandOutcome bad =
        harness.call("copy_image", std::string(R"({"png": [137, )") + element + "]}");
    EXPECT_EQ(bad.kind, CommandOutcome::Kind::text) << bad;
  }
  // The fakes saw nothing, so the checks come before the dialog and the clipboard.
  EXPECT_TRUE(dialogs->shown().empty());
  EXPECT_TRUE(clipboard->pictures().empty());
}

TEST_F(Exports, TheClipboardGetsTheBytesAndItsTwoFailuresTellApart) {
  CommandOutcome copied = harness.call("copy_image", R"({"png": )" + bytes_json(SIGNATURE) + "}");
  ASSERT_TRUE(copied.ok()) << copied;
  EXPECT_EQ(copied.reply, "null");
  like_example(copied, "copy_image");
  ASSERT_EQ(clipboard->pictures().size(), 1u);
  EXPECT_EQ(clipboard->pictures()[0], SIGNATURE);

  // With not_taken the clipboard's own words must reach the reply unchanged.
  clipboard->answer_with({ClipboardOutcome::not_taken, "the event loop has ended"});
  EXPECT_EQ(harness.call("copy_image", R"({"png": )" + bytes_json(SIGNATURE) + "}").error,
            error_of("CLIPBOARD", "the event loop has ended"));
  // A refusal brings no words of its own, so the fixed message stands in.
  clipboard->answer_with({ClipboardOutcome::refused, {}});
  EXPECT_EQ(harness.call("copy_image", R"({"png": )" + bytes_json(SIGNATURE) + "}").error,
            error_of("CLIPBOARD", CLIPBOARD_MESSAGE));
}

}  // namespace
}  // namespace qv::host::exports
