// quorvane-command as a script runs it: replies on standard output, rejections
// on standard error, and its exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/app_config.hpp"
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
                           std::map<std::string, std::optional<std::string>> env = {},
                           std::optional<fs::path> data = std::nullopt) {
    std::vector<std::string> all = {"--data", data.value_or(data_).string()};
    all.insert(all.end(), args.begin(), args.end());
    env.insert({{"QUORVANE_SELF_TEST", std::nullopt},
                {"QUORVANE_IMPORT_ON_START", std::nullopt},
                {"QUORVANE_DATA_DIR", std::nullopt}});
    return qv::testing::run_tool(fs::path(QV_BUILD_DIR) / "bin" / "quorvane-command", all, env);
  }

  // The environment of a worker script written here: it copies `fixture` to
  // its --out file, runs `middle` (shell), and prints a done line with
  // `summary`.
  std::map<std::string, std::optional<std::string>> scripted_worker(
      const fs::path& fixture, const std::string& middle = "",
      const std::string& summary = R"({"schema_version": 34, "players": 1})") {
    const fs::path script = data_ / "worker.sh";
    std::ofstream(script, std::ios::trunc)
        << "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do\n"
        << "  if [ \"$1\" = --out ]; then out=$2; shift; fi\n  shift\ndone\n"
        << "cp '" << fixture.string() << "' \"$out\"\n"
        << middle << "\n"
        << "printf '%s\\n' '{\"type\": \"done\", \"summary\": " << summary << "}'\n";
    ::chmod(script.c_str(), 0755);
    return {{"QUORVANE_PYTHON", "/bin/sh"}, {"QUORVANE_IMPORTER", script.string()}};
  }
  std::string last_state(const qv::testing::ToolRun& run) {
    std::istringstream lines(run.out);
    std::string first;
    std::getline(lines, first);
    if (!nlohmann::ordered_json::accept(first)) return "no event: " + run.out + run.err;
    return nlohmann::ordered_json::parse(first).value("state", "");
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

// Waits for `file` to appear; false when it did not within a minute.
bool appears(const fs::path& file) {
  for (int i = 0; i < 6000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(file);
}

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

// A command that needs no save answers on a folder that has none, as its
// example reply says.
TEST_F(QuorvaneCommand, PersonalityLabelsOnAnEmptyDataFolder) {
  qv::testing::ToolRun labels = run({"personality_labels"});
  ASSERT_EQ(labels.status, 0) << labels.err;
  std::ifstream example(fs::path(QV_SOURCE_DIR) / "testing/ipc/examples/personality_labels.json");
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(example)["reply"];
  const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(labels.out);
  EXPECT_EQ(reply, expected);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_EQ(reply.front(), "Model Citizen");
  EXPECT_EQ(reply.back(), "Mercenary");
}

// A build without a site host (the default) has no update check and no
// problem report: the check says so without running anything.
TEST_F(QuorvaneCommand, TheUpdateCheckIsNotSetUpWithoutASite) {
  if (!qv::config::SITE_HOST.empty()) GTEST_SKIP() << "this build has a site host";
  qv::testing::ToolRun check = run({"check_for_update"});
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out,
            R"({"current":")" + std::string(qv::config::VERSION) +
                R"(","latest":null,"newer":false,"url":null,"notes":null,"canInstall":false})"
                "\n");
  qv::testing::ToolRun report = run({"report_problem", R"({"details":"x"})"});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find("This build has no problem report address"), std::string::npos)
      << report.err;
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
  std::string event_line, timings_line, memory_line;
  std::getline(lines, event_line);
  std::getline(lines, timings_line);
  std::getline(lines, memory_line);
  nlohmann::ordered_json last = nlohmann::ordered_json::parse(event_line);
  EXPECT_EQ(last["state"], "ready");
  EXPECT_EQ(last["sourceName"], "my save.fm");
  ASSERT_EQ(timings_line.rfind("load timings [[\"copy\",", 0), 0u) << ran.out;
  EXPECT_EQ(memory_line.rfind("host peak memory ", 0), 0u) << ran.out;
  EXPECT_NE(ran.err.find("quorvane load timings: "), std::string::npos);

  qv::testing::ToolRun missing = run({"--import", (data_ / "none.fm").string()}, worker_env_);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(nlohmann::ordered_json::parse(missing.out)["error"]["code"], "FILE") << missing.out;

  qv::testing::ToolRun both = run({"--import", save.string(), "overview"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--import takes no command"), std::string::npos) << both.err;
}

// A second process on the data folder while an import runs there: it answers
// read-only commands, refuses to import, and touches none of the running
// import's files, which then ends ready.
TEST_F(QuorvaneCommand, ASecondProcessLeavesARunningImportAlone) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture).player({}).close();
  const fs::path started = data_ / "started", go = data_ / "go";
  // The worker has written its staging file and waits to be let go.
  auto env = scripted_worker(
      fixture, ": > '" + started.string() + "'\n" + "i=0; while [ ! -e '" + go.string() +
                   "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done");
  const fs::path save = data_ / "career.fm", other = data_ / "other.fm";
  std::ofstream(save) << "bytes";
  std::ofstream(other) << "other bytes";

  qv::testing::ToolRun first;
  std::thread importing([&] { first = run({"--import", save.string()}, env); });
  const bool worker_started = appears(started);
  EXPECT_TRUE(worker_started);
  if (worker_started) {
    qv::testing::ToolRun overview = run({"overview"});
    EXPECT_EQ(overview.status, 0) << overview.err;
    EXPECT_TRUE(nlohmann::ordered_json::parse(overview.out).is_object()) << overview.out;
    EXPECT_NE(overview.err.find("another Quorvane process is using"), std::string::npos)
        << overview.err;

    qv::testing::ToolRun second = run({"--import", other.string()}, env);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Quorvane is already using this data folder"), std::string::npos)
        << second.err;
  }
  std::ofstream(go).flush();
  importing.join();
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(last_state(first), "ready");

  // It has ended: the next process imports.
  fs::remove(started);
  qv::testing::ToolRun next = run({"--import", other.string()}, env);
  EXPECT_EQ(last_state(next), "ready") << next.err;
}

// The runner writes the catalog's log back before it exits, so that
// catalog.sqlite alone (say, a backup copied without its -wal file) holds
// every snapshot row.
TEST_F(QuorvaneCommand, TheCatalogFileAloneHoldsTheCatalogAfterARun) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture).player({}).close();
  qv::testing::ToolRun imported = import(fixture, data_ / "career.fm");
  ASSERT_EQ(last_state(imported), "ready") << imported.err;

  std::error_code ec;
  EXPECT_EQ(fs::file_size(data_ / "catalog.sqlite-wal", ec), ec ? uintmax_t(-1) : 0u);
  fs::remove(data_ / "catalog.sqlite-wal");
  fs::remove(data_ / "catalog.sqlite-shm");
  qv::testing::ToolRun overview = run({"overview"});
  ASSERT_EQ(overview.status, 0) << overview.err;
  EXPECT_EQ(nlohmann::ordered_json::parse(overview.out)["snapshots"].size(), 1u) << overview.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(data_ / "snapshots"), {}), 1);
}

// A data folder whose name is not UTF-8: the career's player history and the
// last season are recorded as in any other folder.
TEST_F(QuorvaneCommand, ADataFolderWhoseNameIsNotUtf8RecordsHistory) {
  const fs::path fixture = data_ / "fixture.sqlite";
  {
    qv::testing::SnapshotFixture snapshot(fixture);
    for (int i = 0; i < 3; ++i) snapshot.player({{"ca", 100 + i}});
    snapshot.close();
  }
  const std::string summary = R"({"schema_version": 34, "players": 3, "game_date": "2026-07-15", )"
                              R"("human": {"uid": "77", "name": "Ann Manager"}})";
  auto env = scripted_worker(fixture, "", summary);
  const fs::path folder = data_ / "caf\xe9 \xff";
  for (const char* name : {"first.fm", "second.fm"}) {
    SCOPED_TRACE(name);
    std::ofstream(data_ / name) << name;
    qv::testing::ToolRun imported = run({"--import", (data_ / name).string()}, env, folder);
    EXPECT_EQ(last_state(imported), "ready") << imported.err;
    EXPECT_EQ(imported.err.find("failed"), std::string::npos) << imported.err;
  }
  qv::sqlite::Connection catalog((folder / "catalog.sqlite").string());
  auto stmt = catalog.prepare(
      "SELECT (SELECT count(*) FROM player_latest), "
      "(SELECT count(*) FROM snapshots WHERE history_recorded = 1), "
      "(SELECT count(DISTINCT career_id) FROM snapshots)");
  ASSERT_TRUE(stmt.step());
  EXPECT_EQ(stmt.column_int(0), 3);
  EXPECT_EQ(stmt.column_int(1), 2);
  EXPECT_EQ(stmt.column_int(2), 1);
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

// The staff search and the staff interest model on an imported save.
TEST_F(QuorvaneCommand, StaffSearchAndInterestOnAnImportedSave) {
  const fs::path fixture = data_ / "fixture.sqlite";
  qv::testing::SnapshotFixture(fixture)
      .player({})
      .club({{"uid", "c1"}, {"name", "Northvale"}, {"reputation", 3000}})
      .club({{"uid", "c2"}, {"name", "Westford Town"}, {"reputation", 5000}})
      .staff({{"uid", "7"},
              {"name", "Nina Holt"},
              {"club_uid", "c1"},
              {"club_name", "Northvale"},
              {"ca", 120},
              {"personality_json", R"({"ambition": 17})"}})
      .staff({{"uid", "8"}, {"name", "Ada Park"}, {"ca", 90}})
      .close();
  ASSERT_EQ(run({"set_open_last_save", R"({"enabled": true})"}).status, 0);
  qv::testing::ToolRun imported = import(fixture, data_ / "staff.fm");
  ASSERT_EQ(imported.status, 0) << imported.err;

  qv::testing::ToolRun search =
      run({"query_staff",
           R"({"query": {"filters": {"interestClubUid": "c2", "interestMin": "likely"},)"
           R"( "sort": {"field": "interest", "direction": "desc", "stars": false}, "offset": 0,)"
           R"( "limit": 50}, "generation": 9})"});
  ASSERT_EQ(search.status, 0) << search.err;
  const auto page = nlohmann::ordered_json::parse(search.out);
  EXPECT_EQ(page["generation"], 9);
  EXPECT_EQ(page["page"]["total"], 2);
  ASSERT_EQ(page["page"]["rows"].size(), 2u);
  EXPECT_EQ(page["page"]["rows"][0]["uid"], "7");
  EXPECT_EQ(page["page"]["rows"][0]["interest"], "likely");

  qv::testing::ToolRun interest = run({"staff_interest", R"({"uid": "7", "clubUid": "c2"})"});
  ASSERT_EQ(interest.status, 0) << interest.err;
  const auto assessment = nlohmann::ordered_json::parse(interest.out);
  EXPECT_EQ(assessment["state"], "scored");
  EXPECT_EQ(assessment["score"], 3);  // a clear step up and ambitious
  EXPECT_EQ(assessment["clubName"], "Westford Town");

  qv::testing::ToolRun refused = run({"staff_interest", R"({"uid": "7", "clubUid": "c9"})"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("That club is not in this snapshot"), std::string::npos)
      << refused.err;
}

}  // namespace
