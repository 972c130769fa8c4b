// The import tests' set-up: a data folder of the test's own with its catalog
// and AppState registered on a fake application handle, an import Config
// (fake worker environment, fake models, captured diagnostics) registered
// beside it, a fixture snapshot the scripted worker hands over, and waits for
// a job's final event.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/state.hpp"
#include "host/core/test_support.hpp"
#include "host/import/job.hpp"
#include "testing/fake_worker.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::import::test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A build the host knows, for summaries and error lines.
inline constexpr std::string_view KNOWN_BUILD = "27.2.0+2531741";

// The "done" line of a worker that wrote a current snapshot.
inline std::string done_line(int players = 3) {
  Json summary = {
      {"schema_version", 34}, {"game_date", "2026-07-15"}, {"build", KNOWN_BUILD},
      {"known_build", true},  {"players", players},        {"clubs", 1},
      {"manager", nullptr},   {"warnings", Json::array()}, {"importer_version", "test"}};
  return Json{{"type", "done"}, {"summary", summary}}.dump();
}

// Models that answer at once: no estimates, no labels, no outlooks.
inline derived::Models quick_models() {
  derived::Models models;
  models.labels = [](qv::sqlite::Connection&) -> Result<personality::Labels> {
    return personality::Labels{};
  };
  models.outlook = [](qv::sqlite::Connection&) -> Result<outlook::Pairs> {
    return outlook::Pairs{};
  };
  models.value_model =
      [](qv::sqlite::Connection&, const valuation::Progress&,
         const valuation::RowsRead&) -> Result<std::optional<valuation::Estimates>> {
    return std::optional<valuation::Estimates>();
  };
  return models;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qv::host::test::fresh_test_root("qv_import_");
    paths = Paths::under(root / "data");
    fs::create_directories(paths.snapshots);
    fs::create_directories(paths.imports);
    auto catalog = catalog::open(paths.data / "catalog.sqlite");
    ASSERT_TRUE(catalog) << catalog.error().text();
    state = std::make_shared<AppState>(paths, std::move(*catalog), catalog::reads());
    app.state().manage(state);

    fixture = root / "fixture.sqlite";
    {
      qv::testing::SnapshotFixture snapshot(fixture);
      snapshot.club({{"uid", "C1"}, {"name", "Club One"}});
      for (int i = 0; i < 3; ++i) snapshot.player({{"club_uid", "C1"}, {"ca", 100 + i}});
      snapshot.indexes().close();
    }
    config = std::make_shared<Config>();
    config->models = quick_models();
    config->diagnostics = &diagnostics;
    app.state().manage(config);
    use_worker(worker());
  }

  // A scripted worker in the test's folder, not yet written.
  qv::testing::FakeWorker worker(const std::string& name = "worker") {
    return qv::testing::FakeWorker(root / name);
  }
  // The usual good run: the snapshot, a phase line, the done line.
  qv::testing::FakeWorker good_worker() {
    auto w = worker();
    w.create_out(fixture).out(R"({"type": "phase", "phase": "reading"})").out(done_line());
    return w;
  }
  void use_worker(const qv::testing::FakeWorker& w) {
    w.write();
    config->env = env_from(w.env());
    runs_log = w.log();
  }
  size_t worker_runs() const {
    return qv::testing::FakeWorker(runs_log.parent_path()).runs().size();
  }

  fs::path save(const std::string& name, const std::string& bytes = "a save's bytes") {
    fs::path file = root / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

  // The job's events, in order.
  std::vector<Json> events_of(const std::string& job) const {
    std::vector<Json> out;
    for (const auto& e : app.events_named("import"))
      if (e.payload["jobId"] == job) out.push_back(e.payload);
    return out;
  }
  // Waits (at most wait_limit) for the job's final event and answers it.
  Json wait_final(const std::string& job) const {
    auto until = std::chrono::steady_clock::now() + wait_limit;
    while (std::chrono::steady_clock::now() < until) {
      for (const Json& e : events_of(job))
        if (e["phase"] == "finished") return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no final event for " << job;
    return Json();
  }
  // Starts an import and waits for its end.
  Json import_save(const fs::path& file, bool automatic = false) {
    Result<std::string> job = start(app, file, automatic);
    if (!job) {
      ADD_FAILURE() << job.error().text();
      return Json();
    }
    last_job = *job;
    return wait_final(*job);
  }
  std::vector<std::string> phases_of(const std::string& job) const {
    std::vector<std::string> out;
    for (const Json& e : events_of(job)) out.push_back(e["phase"]);
    return out;
  }

  int64_t count(const std::string& sql) {
    auto db = state->catalog.lock();
    auto stmt = db->prepare(sql);
    stmt.step();
    return stmt.column_int(0);
  }
  std::vector<std::string> files_in(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root, fixture, runs_log;
  Paths paths;
  fakes::FakeAppHandle app;
  std::shared_ptr<AppState> state;
  std::shared_ptr<Config> config;
  std::ostringstream diagnostics;
  std::string last_job;
  std::chrono::minutes wait_limit{1};
};

}  // namespace qv::host::import::test
