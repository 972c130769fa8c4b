// quorvane-command as a script runs it: replies on standard output, rejections
// on standard error, and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "testing/fake_worker.hpp"
#include "testing/run_tool.hpp"
#include "testing/snapshot_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class QuorvaneCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-command-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    data_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  qv::testing::ToolRun run(std::vector<std::string> args,
                           std::map<std::string, std::optional<std::string>> env = {}) {
    std::vector<std::string> all = {"--data", data_.string()};
    all.insert(all.end(), args.begin(), args.end());
    env.insert({{"QUORVANE_SELF_TEST", std::nullopt},
                {"QUORVANE_IMPORT_ON_START", std::nullopt},
                {"QUORVANE_DATA_DIR", std::nullopt}});
    return qv::testing::run_tool(fs::path(QV_BUILD_DIR) / "bin" / "quorvane-command", all, env);
  }

  // Imports a save through the scripted fake worker, which hands back
  // `snapshot`.
  qv::testing::ToolRun import(const fs::path& snapshot, const fs::path& save) {
    qv::testing::FakeWorker worker(data_ / "worker");
    worker.create_out(snapshot).out(
        R"({"type": "done", "summary": {"schema_version": 34, "players": 1}})");
    worker.write();
    for (const auto& [name, value] : worker.env()) worker_env_[name] = value;
    std::ofstream(save) << "bytes";
    return run({"--import", save.string()}, worker_env_);
  }

  fs::path data_;
  std::map<std::string, std::optional<std::string>> worker_env_;
};

TEST_F(QuorvaneCommand, OverviewOnAnEmptyDataFolder) {
  qv::testing::ToolRun first = run({"overview"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_FALSE(first.out.empty());
  EXPECT_EQ(first.out.find('\n'), first.out.size() - 1) << "one line: " << first.out;
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(first.out);
  EXPECT_TRUE(reply.is_object()) << first.out;
  EXPECT_TRUE(fs::exists(data_ / "catalog.sqlite"));

  qv::testing::ToolRun second = run({"overview", "{}"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

TEST_F(QuorvaneCommand, RejectionsAndUsage) {
  qv::testing::ToolRun unknown = run({"nope"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("Command nope not found\n"), std::string::npos) << unknown.err;

  qv::testing::ToolRun missing = run({"get_player"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("invalid args `uid` for command `get_player`: command get_player "
                             "missing required key uid"),
            std::string::npos)
      << missing.err;

  qv::testing::ToolRun not_json = run({"get_player", "{uid: 1"});
  EXPECT_EQ(not_json.status, 2);
  EXPECT_NE(not_json.err.find("not JSON"), std::string::npos) << not_json.err;
  EXPECT_NE(not_json.err.find("usage: quorvane-command"), std::string::npos) << not_json.err;

  qv::testing::ToolRun no_command = run({});
  EXPECT_EQ(no_command.status, 2);
  EXPECT_NE(no_command.err.find("usage:"), std::string::npos) << no_command.err;
}

// Text that is JSON but that the host refuses reaches the command and ends in
// its argument error (status 1); text that is not JSON is a usage error. No
// payload crashes the runner, whatever the command.
TEST_F(QuorvaneCommand, HostileArgumentsAreRefused) {
  struct Case {
    std::string command;
    std::string json;
    std::string err;  // the start of the argument error
  };
  // As deep as one argument of a command line may be (128 KiB at most).
  const std::string deep = std::string(65'000, '[') + std::string(65'000, ']');
  const std::string too_deep = "the arguments nest deeper than 256 levels";
  const Case cases[] = {
      {"get_player", R"({"uid": 1e400})",
       "invalid args `uid` for command `get_player`: [json.exception.out_of_range.406] number "
       "overflow parsing '1e400'"},
      {"set_auto_reload", R"({"enabled": -1e400})",
       "invalid args `enabled` for command `set_auto_reload`: [json.exception.out_of_range.406]"},
      {"query_players", R"({"query": {"offset": 0, "limit": 1e999}, "generation": 1})",
       "invalid args `query` for command `query_players`: [json.exception.out_of_range.406]"},
      {"save_search", R"({"name": "n", "query": )" + deep + "}",
       "invalid args `query` for command `save_search`: " + too_deep},
      {"get_player", R"({"uid": )" + deep + "}",
       "invalid args `uid` for command `get_player`: " + too_deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.json.substr(0, 40));
    qv::testing::ToolRun ran = run({c.command, c.json});
    EXPECT_EQ(ran.status, 1) << ran.err.substr(0, 400);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.rfind(c.err, 0), 0u) << ran.err.substr(0, 400);
  }

  // Not JSON, however deep or long: the usage error, its text cut short.
  for (const std::string& json :
       {std::string(100'000, '['), R"({"uid": ")" + std::string(100'000, 'a') + "\x01\"}"}) {
    qv::testing::ToolRun ran = run({"get_player", json});
    EXPECT_EQ(ran.status, 2) << ran.err.substr(0, 400);
    EXPECT_NE(ran.err.find("the arguments are not JSON: [json.exception.parse_error.101]"),
              std::string::npos)
        << ran.err.substr(0, 400);
    EXPECT_LT(ran.err.size(), 1000u);
  }
}

// A command that starts an import stays for its end, with or without --wait:
// leaving at once would end the import with the program, nothing imported.
TEST_F(QuorvaneCommand, ACommandThatStartsAnImportWaitsForIt) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture).player({}).close();
  const fs::path home = data_ / "home";
  const fs::path games = home / ".local/share/Sports Interactive/Football Manager 27/games";
  fs::create_directories(games);
  std::ofstream(games / "first.fm") << "first";
  std::ofstream(games / "second.fm") << "second";
  std::ofstream(games / "broken.fm") << "broken";

  qv::testing::FakeWorker worker(data_ / "worker");
  worker.create_out(fixture).out(
      R"({"type": "done", "summary": {"schema_version": 34, "players": 1}})");
  worker.write();
  std::map<std::string, std::optional<std::string>> env{{"HOME", home.string()}};
  for (const auto& [name, value] : worker.env()) env[name] = value;

  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "--wait" : "no --wait");
    const std::string name = wait ? "second.fm" : "first.fm";
    std::vector<std::string> args = {"import_from_folder", R"({"name": ")" + name + "\"}"};
    if (wait) args.insert(args.begin(), "--wait");
    qv::testing::ToolRun ran = run(args, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find(R"("state":"ready")"), std::string::npos) << ran.err;
    qv::testing::ToolRun overview = run({"overview"}, env);
    ASSERT_EQ(overview.status, 0) << overview.err;
    nlohmann::ordered_json reply = nlohmann::ordered_json::parse(overview.out);
    // The next start lists the snapshot among the saves loaded before.
    const nlohmann::ordered_json& snapshots = reply["snapshots"];
    EXPECT_TRUE(std::any_of(snapshots.begin(), snapshots.end(), [&](const auto& s) {
      return s.value("sourceName", "") == name;
    })) << overview.out;
  }

  // An import that fails makes the command fail.
  qv::testing::FakeWorker failing(data_ / "failing");
  failing.out(R"({"type": "error", "code": "CORRUPT_SAVE", "message": "bad"})").exit_with(1);
  failing.write();
  for (const auto& [name, value] : failing.env()) env[name] = value;
  qv::testing::ToolRun failed = run({"import_from_folder", R"({"name": "broken.fm"})"}, env);
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_NE(failed.err.find(R"("code":"CORRUPT_SAVE")"), std::string::npos) << failed.err;

  // --wait on a command that starts none says so and answers as usual.
  qv::testing::ToolRun none = run({"--wait", "overview"}, env);
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("the command started no import"), std::string::npos) << none.err;
}

// --import with the scripted fake worker: the final event and the load
// timings on standard output, the status from the outcome.
TEST_F(QuorvaneCommand, ImportsASave) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture).player({}).close();
  const fs::path save = data_ / "my save.fm";
  qv::testing::ToolRun ran = import(fixture, save);
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::istringstream lines(ran.out);
  std::string event_line, timings_line;
  std::getline(lines, event_line);
  std::getline(lines, timings_line);
  nlohmann::ordered_json last = nlohmann::ordered_json::parse(event_line);
  EXPECT_EQ(last["state"], "ready");
  EXPECT_EQ(last["sourceName"], "my save.fm");
  ASSERT_EQ(timings_line.rfind("load timings [[\"copy\",", 0), 0u) << ran.out;
  EXPECT_NE(ran.err.find("quorvane load timings: "), std::string::npos);

  qv::testing::ToolRun missing = run({"--import", (data_ / "none.fm").string()}, worker_env_);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(nlohmann::ordered_json::parse(missing.out)["error"]["code"], "FILE") << missing.out;

  qv::testing::ToolRun both = run({"--import", save.string(), "overview"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--import takes no command"), std::string::npos) << both.err;
}

// The staff and role-weight commands on an imported save; an override set in
// one run is in force in the next, and a catalog whose role_weights table is
// gone starts without overrides and says so on standard error.
TEST_F(QuorvaneCommand, StaffAndRoleWeightCommandsOnAnImportedSave) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture)
      .player({})
      .staff({{"uid", "s1"},
              {"club_uid", "c1"},
              {"job_code", 58},
              {"attributes_json", R"({"data_analysis": 16, "tactical_knowledge": 12})"}})
      .close();
  ASSERT_EQ(run({"set_open_last_save", R"({"enabled": true})"}).status, 0);
  qv::testing::ToolRun imported = import(fixture, data_ / "staff.fm");
  ASSERT_EQ(imported.status, 0) << imported.err;

  const std::pair<const char*, const char*> commands[] = {
      {"staff_roles", "{}"},
      {"staff_jobs", "{}"},
      {"get_staff", R"({"uid": "s1"})"},
      {"staff_benchmark", R"({"role": "performance_analyst", "clubUid": "c1"})"},
      {"role_catalogue", "{}"},
      {"set_role_weights", R"({"kind": "player", "roleId": "Poacher", "weights": [["pace", 4]]})"},
  };
  std::map<std::string, nlohmann::ordered_json> replies;
  for (const auto& [name, args] : commands) {
    qv::testing::ToolRun ran = run({name, args});
    ASSERT_EQ(ran.status, 0) << name << ": " << ran.err;
    replies[name] = nlohmann::ordered_json::parse(ran.out);
  }
  EXPECT_EQ(replies["staff_roles"].size(), 41u);
  EXPECT_EQ(replies["staff_jobs"][0]["label"], "Performance Analyst");
  EXPECT_EQ(replies["get_staff"]["roleFits"].size(), 41u);
  // 5 x (4 x 16 + 2 x 12) / 6 = 73.3.
  EXPECT_EQ(replies["staff_benchmark"]["score"], 73);
  EXPECT_EQ(replies["role_catalogue"].size(), 79u);

  auto poacher = [](const qv::testing::ToolRun& ran) {
    for (const auto& role : nlohmann::ordered_json::parse(ran.out))
      if (role["id"] == "Poacher") return role;
    return nlohmann::ordered_json();
  };
  qv::testing::ToolRun again = run({"role_catalogue"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(poacher(again)["custom"], true);
  EXPECT_EQ(poacher(again)["weights"], nlohmann::ordered_json::parse(R"([["pace", 4.0]])"));
  EXPECT_EQ(again.err.find("custom role weights"), std::string::npos) << again.err;

  qv::testing::ToolRun reset = run({"reset_role_weights"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, "null\n");
  ASSERT_EQ(run({"set_role_weights",
                 R"({"kind": "player", "roleId": "Poacher", "weights": [["pace", 4]]})"})
                .status,
            0);
  qv::sqlite::Connection((data_ / "catalog.sqlite").string()).exec("DROP TABLE role_weights");
  qv::testing::ToolRun without = run({"role_catalogue"});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(poacher(without)["custom"], false);
  EXPECT_NE(without.err.find("quorvane: custom role weights not loaded: database error: no such "
                             "table: role_weights\n"),
            std::string::npos)
      << without.err;
}

}  // namespace
