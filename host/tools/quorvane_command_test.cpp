// quorvane-command as a script runs it: replies on standard output, rejections
// on standard error, and its exit statuses.
#include <gtest/gtest.h>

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
