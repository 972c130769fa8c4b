// The built worker imports one generated world twice, once with the
// background jobs inline and once forked, and both snapshots must hold the
// same rows in every table. Needs the worker, its modules and the save
// generator in the build tree; without them the test is skipped.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/sqlite.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path IMPORTER_DIR = fs::path(QV_BUILD_DIR) / "resources" / "importer";
const fs::path WORKER = IMPORTER_DIR / "run_import";
const fs::path SAVE_GENERATOR = fs::path(QV_BUILD_DIR) / "bin" / "quorvane-savegen";

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with `args`; `env` replaces those variables.
Outcome spawn(const fs::path& dir, const fs::path& program, std::vector<std::string> args,
              const std::map<std::string, std::string>& env = {}) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Outcome run;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

// Every table's rows, in rowid order, each value quoted.
std::map<std::string, std::vector<std::string>> dump(const fs::path& snapshot) {
  qv::sqlite::Connection db(snapshot.string(), qv::sqlite::Connection::Mode::ReadOnly);
  std::vector<std::string> tables;
  {
    auto stmt = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (stmt.step()) tables.push_back(stmt.column_text(0));
  }
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& table : tables) {
    // Tables without rowid go in key order.
    std::string order = " ORDER BY rowid";
    try {
      db.prepare("SELECT rowid FROM " + table + " LIMIT 0");
    } catch (const qv::sqlite::SqliteError&) {
      order = " ORDER BY 1";
    }
    auto stmt = db.prepare("SELECT * FROM " + table + order);
    std::vector<std::string>& rows = out[table];
    while (stmt.step()) {
      std::string row;
      for (int c = 0; c < stmt.column_count(); ++c)
        row += (stmt.is_null(c) ? std::string("NULL") : "'" + stmt.column_text(c) + "'") + "|";
      rows.push_back(std::move(row));
    }
  }
  return out;
}

using Snapshot = std::map<std::string, std::vector<std::string>>;

void expect_same(const Snapshot& a, const Snapshot& b) {
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [table, rows] : a) {
    SCOPED_TRACE(table);
    const std::vector<std::string>& other = b.at(table);
    ASSERT_EQ(rows.size(), other.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], other[i]) << "row " << i + 1;
  }
}

class SnapshotModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(WORKER) || !fs::exists(IMPORTER_DIR / "gamesave.so") ||
        !fs::exists(SAVE_GENERATOR))
      GTEST_SKIP() << "needs the worker, its modules and the save generator";
    std::string pattern = (fs::temp_directory_path() / "qv_modes_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path generate(int players) {
    const fs::path save = dir_ / "world.fm";
    const Outcome generated =
        spawn(dir_, SAVE_GENERATOR,
              {"--seed", "11", "--players", std::to_string(players), "--out", save.string()});
    EXPECT_EQ(generated.status, 0) << generated.err;
    return save;
  }
  // The snapshot of one import, and the worker's event lines.
  Snapshot import(const fs::path& save, const std::string& name,
                  const std::map<std::string, std::string>& env, std::string* events = nullptr) {
    const fs::path out = dir_ / (name + ".db");
    const Outcome run = spawn(dir_, WORKER, {"--save", save.string(), "--out", out.string()}, env);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    if (events) *events = run.out;
    return run.status == 0 ? dump(out) : Snapshot{};
  }
  fs::path dir_;
};

TEST_F(SnapshotModesTest, InlineAndForkedJobsWriteTheSameSnapshot) {
  const fs::path save = generate(1200);
  Snapshot snapshots[2];
  for (int forked = 0; forked < 2; ++forked) {
    SCOPED_TRACE(forked ? "forked" : "inline");
    std::string out;
    snapshots[forked] =
        import(save, forked ? "forked" : "inline", {{"QUORVANE_NO_FORK", forked ? "" : "1"}}, &out);
    const std::string worker =
        std::string("{\"type\": \"worker\", \"forked\": ") + (forked ? "true" : "false") + "}\n";
    EXPECT_NE(out.find(worker), std::string::npos) << out;
  }
  EXPECT_GT(snapshots[0]["players"].size(), 1000u);
  expect_same(snapshots[0], snapshots[1]);
}

// The per-player pass on one thread and on several: the same rows, rowids,
// warnings and meta, over several progress steps (a step every 5,000 rows and at the last),
// with the season result taken while the pass runs (the in-process pass
// tests take it before as well).
TEST_F(SnapshotModesTest, OneThreadAndManyWriteTheSameSnapshot) {
  const fs::path save = generate(6001);
  const Snapshot one = import(save, "one", {{"QUORVANE_PASS_THREADS", "1"}});
  const Snapshot many = import(save, "many", {{"QUORVANE_PASS_THREADS", "5"}});
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.at("players").size(), 6001u);
  expect_same(one, many);
}

}  // namespace
