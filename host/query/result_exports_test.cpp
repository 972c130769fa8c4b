/*
 * Runs export_csv and save_results_as_list through the command harness, with scripted answers in
 * place of the save dialog. Each test builds a small snapshot with world(), queues a dialog answer
 * where a path is asked for, calls the command by name with JSON, and then checks the reply, the
 * output folder or the catalog. The output folder is listed as well as read, so that a leftover
 * temporary file would show. The save_image command is run beside the CSV export where both must
 * treat a chosen file alike.
 */
#include "host/query/result_exports.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <sys/stat.h>

#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/query/whole_search_test_support.hpp"
#include "host/userdata/exports.hpp"
#include "host/userdata/test_support.hpp"
#include "host/userdata/whole_file.hpp"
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
using userdata::test::catalog_exec;
using userdata::test::catalog_text;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Takes text whose last line ends in a line feed, as the next line starts one past the one found:
// "a\nb\n" gives "a" and "b", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}
Json error_of(std::string_view code, std::string_view message) {
  return Json{{"code", std::string(code)}, {"message", std::string(message)}};
}
// Sorted, because directory_iterator gives the entries in no set order and the tests compare whole
// lists.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Holds the harness, the dialogs it asks and an empty output folder inside the harness's data
// folder. A test calls world() before any command, since the snapshot is added there.
class ResultExports : public ::testing::Test {
 protected:
  ResultExports() : harness(CommandHarness::Options{true, true, false}) {
    harness.app().state().manage<DialogFacility>(dialogs);
    exports::plug_commands(harness.services());
    // Plugged last, so that it wraps whatever service services.userdata holds by then and the
    // other commands stay reachable through it.
    plug_result_exports(harness.services());
    out = harness.data_folder() / "out";
    fs::create_directories(out);
  }
  // The seam is set outside the fixture, so a test that stops at a failed assertion would
  // otherwise leave it in place for the next one.
  ~ResultExports() override { whole_file::set_seam(std::nullopt); }

  // `count` players p0… of club "home" (ca 100 + i), and three named to
  // test the cells; the snapshot joins career c1 unless told otherwise.
  void world(int count, bool career = true) {
    const fs::path file = harness.data_folder() / "world.sqlite";
    {
      // The inner scope destroys the fixture before the file is added to the harness as a
      // snapshot.
      SnapshotFixture fixture(file);
      fixture.club(Row{{"uid", "home"}, {"name", "+Home"}, {"gender", "Male"}});
      fixture.club(Row{{"uid", "away"}, {"name", "-12.5"}, {"gender", "Male"}});
      // Abilities run from 100 to at most 189 and then repeat, so caMin 100 takes all of these
      // players and caMin 199 takes none.
      for (int i = 0; i < count; ++i)
        fixture.player(Row{{"uid", fmt::format("p{}", i)},
                           {"ca", int64_t{100 + i % 90}},
                           {"age", int64_t{20 + i % 15}},
                           {"club_uid", "home"},
                           {"club_name", "+Home"},
                           {"unique_id", std::to_string(5000 + i)}});
      // One player beyond `count`, so an open search finds count + 1. Its ability of 10 keeps it
      // out of any search with caMin 100, its name starts like a formula, and its club's name is a
      // plain negative number.
      fixture.player(Row{{"uid", "formula"},
                         {"name", "=SUM(A1:A9)"},
                         {"ca", int64_t{10}},
                         {"club_uid", "away"},
                         {"club_name", "-12.5"}});
    }
    const std::string snapshot = harness.add_snapshot(file);
    if (career) {
      userdata::test::place(harness.state(), snapshot, "c1", "2026-07-15");
      // A second career with a list of its own, for the refusals of a list that is not the active
      // career's.
      catalog_exec(harness.state(),
                   "INSERT INTO careers (id, name) VALUES ('c2', 'Theirs');"
                   "INSERT INTO shortlists (id, career_id, name) VALUES ('theirs', 'c2', 'x')");
    }
  }

  // The answer is queued before the call, because the command asks for the path while it runs.
  CommandOutcome export_to(const fs::path& path, const std::string& query = "{}") {
    dialogs->then(DialogAnswer::chosen(path));
    return harness.call("export_csv", R"({"query": )" + test::with_paging(query) + "}");
  }
  // The name and the list id are pasted in as raw JSON, so a caller passes null or a string with
  // its own quotes.
  CommandOutcome save_list(const std::string& query, const std::string& name,
                           const std::string& list_id) {
    return harness.call("save_results_as_list", R"({"query": )" + test::with_paging(query) +
                                                    R"(, "name": )" + name + R"(, "listId": )" +
                                                    list_id + "}");
  }

  // Shared with the app's state, so a test can queue answers here and read back which dialogs were
  // shown.
  std::shared_ptr<fakes::ScriptedDialogs> dialogs = std::make_shared<fakes::ScriptedDialogs>();
  CommandHarness harness;
  fs::path out;
};

TEST_F(ResultExports, TheCsvHoldsEveryMatchAndTellsHowFarItHasCome) {
  world(1200);
  CommandOutcome written = export_to(out / "players.csv", R"({"sort": {"field": "ca"}})");
  ASSERT_TRUE(written.ok()) << written;
  // The 1200 players and the formula player; the reply leaves out the header, which makes the file
  // 1202 lines long.
  EXPECT_EQ(written.reply, "1201");
  EXPECT_EQ(qv::testing::key_differences(written.reply_json(), test::example_reply("export_csv"),
                                         "export_csv"),
            std::vector<std::string>{});
  const std::vector<std::string> lines = lines_of(read_text(out / "players.csv"));
  ASSERT_EQ(lines.size(), 1202u);
  EXPECT_TRUE(lines[0].starts_with("Name,Age,Gender,"));
  // Nothing but the chosen file may remain, which also rules out a temporary file beside it.
  EXPECT_EQ(entries(out), std::vector<std::string>{"players.csv"});

  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_EQ(dialogs->shown()[0].title, "Export players");
  EXPECT_EQ(dialogs->shown()[0].suggested_name, "quorvane-players.csv");
  ASSERT_EQ(dialogs->shown()[0].filters.size(), 1u);
  EXPECT_EQ(dialogs->shown()[0].filters[0].name, "CSV");
  EXPECT_EQ(dialogs->shown()[0].filters[0].extensions, std::vector<std::string>{"csv"});

  const auto events = harness.app().events_named(EXPORT_PROGRESS_EVENT);
  ASSERT_FALSE(events.empty());
  // The result takes several pages: the first event comes after 500 player lines, the last one
  // when the lines reach the total.
  EXPECT_EQ(events.front().payload, (Json{{"lines", 500}, {"total", 1201}}));
  EXPECT_EQ(events.back().payload, (Json{{"lines", 1201}, {"total", 1201}}));
}

TEST_F(ResultExports, CellsASpreadsheetWouldReadAsFormulasAreQuoted) {
  world(1);
  ASSERT_TRUE(export_to(out / "cells.csv").ok());
  const std::string text = read_text(out / "cells.csv");
  // A cell read as a formula gets an apostrophe in front and double quotes around it. The name is
  // the first cell of its line, so no comma is expected before it.
  EXPECT_NE(text.find("\"'=SUM(A1:A9)\","), std::string::npos) << text;
  EXPECT_NE(text.find(",\"'+Home\","), std::string::npos) << text;
  // A leading minus alone does not make a formula: a cell that is a number stays bare, so it can
  // still be used as one.
  EXPECT_NE(text.find(",-12.5,"), std::string::npos) << text;
}

TEST_F(ResultExports, TheDialogsAnswersAndRefusalsBeforeAnyFile) {
  world(3);
  dialogs->then(DialogAnswer::cancel());
  // Called directly, since export_to would queue a chosen path behind the cancel.
  CommandOutcome cancelled =
      harness.call("export_csv", R"({"query": )" + test::with_paging("{}") + "}");
  ASSERT_TRUE(cancelled.ok()) << cancelled;
  EXPECT_EQ(cancelled.reply, "null");
  // Three answers that give no usable path: the dialog fails, the place is not a local file, or
  // the path is relative. The last must not end up in the working folder, which is checked at the
  // end.
  const std::pair<DialogAnswer, std::string_view> failures[] = {
      {DialogAnswer::failure("gone"), exports::DIALOG_FAILED_MESSAGE},
      {DialogAnswer::elsewhere("smb://share/out.csv"), exports::NOT_WRITABLE_MESSAGE},
      {DialogAnswer::chosen("out.csv"), exports::NOT_WRITABLE_MESSAGE},
  };
  for (const auto& [answer, message] : failures) {
    dialogs->then(answer);
    EXPECT_EQ(harness.call("export_csv", R"({"query": )" + test::with_paging("{}") + "}").error,
              error_of("DIALOG", message));
  }
  // Here the dialog does give a good path. The list is checked after the dialog but before the
  // file is opened, so the folder stays empty.
  EXPECT_EQ(export_to(out / "x.csv", R"({"filters": {"shortlistId": "theirs"}})").error,
            error_of("NOT_FOUND", "That list belongs to another career or no longer exists"));
  EXPECT_TRUE(entries(out).empty());
  EXPECT_FALSE(fs::exists("out.csv"));
}

TEST_F(ResultExports, WithoutACareerTheExportRunsOnTheEmptyBaseline) {
  world(4, false);
  // With no career there is no earlier state to measure a change of ability against, so nobody
  // passes. The export still succeeds, with the header as its one line.
  CommandOutcome written =
      export_to(out / "p.csv", R"({"filters": {"caChange": {"months": 6, "min": 1}}})");
  ASSERT_TRUE(written.ok()) << written;
  EXPECT_EQ(written.reply, "0");
  EXPECT_EQ(lines_of(read_text(out / "p.csv")).size(), 1u);
  // A list belongs to a career, so here the missing career is an error.
  EXPECT_EQ(save_list("{}", R"("New")", "null").error,
            error_of("NO_CAREER", "Load this save again to attach it to a career"));
}

// Both chosen-file writers, the CSV's and the picture's, onto what is there.
TEST_F(ResultExports, ChosenFilesAreWrittenWholeOrNotAtAll) {
  world(600);
  const std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  // Queues the path and runs either command, as both ask the same dialog for it. The query is used
  // by the CSV export alone.
  auto run = [&](const std::string& command, const fs::path& path,
                 const std::string& query = "{}") {
    dialogs->then(DialogAnswer::chosen(path));
    if (command == "export_csv")
      return harness.call("export_csv", R"({"query": )" + test::with_paging(query) + "}");
    return harness.call("save_image", R"({"name": "x", "png": )" + Json(png).dump() + "}");
  };
  for (const std::string command : {"export_csv", "save_image"}) {
    SCOPED_TRACE(command);
    const fs::path folder = out / command;
    fs::create_directories(folder / "through");
    const fs::path file = folder / "mine";
    // Given an uncommon mode next, so that finding the same mode after the write shows it was
    // taken over from the old file and is not a default.
    std::ofstream(file) << "the user's own file";
    ::chmod(file.c_str(), 0604);

    // The seam makes the write fail. The old content must survive it, and the listing must show no
    // temporary file.
    whole_file::set_seam(whole_file::Seam{4, {}});
    EXPECT_EQ(run(command, file).error.value("code", ""), "FILE");
    whole_file::set_seam(std::nullopt);
    EXPECT_EQ(read_text(file), "the user's own file");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"mine", "through"}));

    ASSERT_TRUE(run(command, file).ok());
    EXPECT_NE(read_text(file), "the user's own file");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0604));

    // A folder as the target and a parent folder that does not exist both end in the same error
    // code.
    EXPECT_EQ(run(command, folder / "through").error.value("code", ""), "FILE");
    EXPECT_EQ(run(command, folder / "missing" / "f").error.value("code", ""), "FILE");
    // The path resolves to "up" beside "through", so "through" itself must stay empty.
    ASSERT_TRUE(run(command, folder / "through" / ".." / "up").ok());
    EXPECT_TRUE(fs::is_empty(folder / "through"));
    // The link's target is relative and so resolved in the link's own folder. Writing to the link
    // must replace the content of "mine" and leave the link a link.
    fs::create_symlink("mine", folder / "link");
    fs::remove(file);
    std::ofstream(file) << "before";
    ASSERT_TRUE(run(command, folder / "link").ok());
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_NE(read_text(file), "before");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"link", "mine", "through", "up"}));
  }
  // A search that fails leaves no file where none was.
  EXPECT_EQ(run("export_csv", out / "none.csv",
                R"({"filters": {"statRanges": [{"key": "no_such_stat", "min": 1}]}})")
                .error.value("code", ""),
            "INVALID_QUERY");
  EXPECT_FALSE(fs::exists(out / "none.csv"));
  // Just the two folders made in the loop: the failed search left no temporary file either.
  EXPECT_EQ(entries(out), (std::vector<std::string>{"export_csv", "save_image"}));
}

TEST_F(ResultExports, ResultsSavedAsAList) {
  world(30);
  catalog_exec(harness.state(),
               "INSERT INTO shortlists (id, career_id, name) VALUES ('l1', 'c1', 'Mine'), "
               "('l2', 'c1', 'Other')");
  for (int i = 0; i < 10; ++i)
    catalog_exec(harness.state(), fmt::format("INSERT INTO shortlist_members (shortlist_id, "
                                              "player_uid) VALUES ('l1', 'p{}')",
                                              i));
  // Five members the search cannot find, which must stay on the list: with the ten above
  // overlapping the thirty matches, 30 + 5 gives the count of 35.
  for (int i = 0; i < 5; ++i)
    catalog_exec(harness.state(), fmt::format("INSERT INTO shortlist_members (shortlist_id, "
                                              "player_uid) VALUES ('l1', 'gone{}')",
                                              i));
  // Abilities of 100 to 129 match; the formula player with 10 does not.
  const std::string thirty = R"({"filters": {"caMin": 100}})";
  CommandOutcome into = save_list(thirty, "null", R"("l1")");
  ASSERT_TRUE(into.ok()) << into;
  EXPECT_EQ(into.reply_json(), (Json{{"listId", "l1"}, {"added", 30}, {"count", 35}}));
  EXPECT_EQ(qv::testing::key_differences(into.reply_json(), test::example_reply("save_results_as_list"),
                                         "save_results_as_list"),
            std::vector<std::string>{});

  // Both a name and a list id: the name wins, so the reply holds a new id and "l2" gets no
  // members.
  CommandOutcome fresh = save_list(thirty, R"("Fresh")", R"("l2")");
  ASSERT_TRUE(fresh.ok()) << fresh;
  EXPECT_EQ(fresh.reply_json()["count"], 30);
  EXPECT_NE(fresh.reply_json()["listId"], "l2");
  EXPECT_EQ(catalog_text(harness.state(),
                         "SELECT count(*) FROM shortlist_members WHERE shortlist_id = 'l2'"),
            "0");

  // No ability reaches 199, yet the list is created and simply stays empty.
  CommandOutcome nobody = save_list(R"({"filters": {"caMin": 199}})", R"("Empty")", "null");
  ASSERT_TRUE(nobody.ok()) << nobody;
  EXPECT_EQ(nobody.reply_json()["added"], 0);
  EXPECT_EQ(nobody.reply_json()["count"], 0);
  EXPECT_EQ(catalog_text(harness.state(), "SELECT count(*) FROM shortlists WHERE name = 'Empty'"),
            "1");

  EXPECT_EQ(save_list(thirty, "null", "null").error,
            error_of("INVALID_INPUT", NO_TARGET_LIST_MESSAGE));
  // One character above the limit of 80.
  EXPECT_EQ(save_list(thirty, "\"" + std::string(81, 'n') + "\"", "null").error,
            error_of("INVALID_INPUT", "A list name needs 1 to 80 characters"));
  EXPECT_EQ(save_list(thirty, "null", R"("theirs")").error.value("code", ""), "NOT_FOUND");
}

TEST_F(ResultExports, TooManyMatchesComesBeforeTheMissingTarget) {
  // With the formula player 5001 match, one too many. The call also lacks a name and a list, and
  // the search's error must win, because the target is looked at after the matches are collected.
  world(5000);
  EXPECT_EQ(save_list("{}", "null", "null").error,
            error_of("TOO_MANY",
                     "That search matches 5001 players. Narrow it to 5000 or fewer "
                     "to save it as a list."));
}

}  // namespace
}  // namespace qv::host::query
