// Generated worlds imported as the app imports them: through import::start
// with the built worker and the real models, into a data folder inside the
// run's folder, the worker finding the language database under the run's
// home folder. For qv::e2e::RunSpec::importer; test support only (link
// qv_host_import, qv_host_core_fakes and qv_world_import).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/state.hpp"
#include "host/import/job.hpp"
#include "testing/world_import.hpp"

namespace qv::host::import::test {

// The pipeline's final event, or null after `limit`.
inline nlohmann::ordered_json final_import_event(const fakes::FakeAppHandle& app,
                                                 const std::string& job,
                                                 std::chrono::minutes limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& event : app.events_named("import"))
      if (event.payload["jobId"] == job && event.payload["phase"] == "finished")
        return event.payload;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// Sets status 0 and snapshot to the active snapshot's file when the import
// ends "ready"; otherwise status 1 with the final event and the pipeline's
// lines in err.
inline void import_through_pipeline(qv::e2e::ImportRun& run) {
  const Paths paths = Paths::under(run.dir / "data");
  std::filesystem::create_directories(paths.snapshots);
  std::filesystem::create_directories(paths.imports);
  auto catalog = catalog::open(paths.data / "catalog.sqlite");
  if (!catalog) {
    run.status = 1;
    run.err = catalog.error().text();
    return;
  }
  fakes::FakeAppHandle app;
  app.set_resources(std::filesystem::path(QV_BUILD_DIR) / "resources");
  app.state().manage(std::make_shared<AppState>(paths, std::move(*catalog), catalog::reads()));
  auto config = std::make_shared<Config>();
  std::ostringstream diagnostics;
  config->env = env_from({});
  config->diagnostics = &diagnostics;
  app.state().manage(config);

  // The worker inherits the process's environment, HOME with it.
  const char* home = ::getenv("HOME");
  const std::optional<std::string> saved_home =
      home ? std::optional<std::string>(home) : std::nullopt;
  ::setenv("HOME", (run.dir / "home").c_str(), 1);
  Result<std::string> job = start(app, run.save, false);
  nlohmann::ordered_json last =
      job ? final_import_event(app, *job, std::chrono::minutes(20)) : nlohmann::ordered_json();
  if (saved_home) {
    ::setenv("HOME", saved_home->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }

  if (job && last.is_object() && last["state"] == "ready") {
    run.status = 0;
    run.snapshot = paths.snapshots / (last["snapshotId"].get<std::string>() + ".sqlite");
  } else {
    run.status = 1;
    run.err = (job ? last.dump() : job.error().text()) + "\n" + diagnostics.str();
  }
}

// A copy of the snapshot of a generated world of `players` and `seed`
// imported through the pipeline, made once per process under `name`, for a
// test that reads it as an imported, post-processed snapshot; throws when the
// import fails.
inline std::filesystem::path imported_world(const std::string& name, size_t players,
                                            uint64_t seed) {
  qv::e2e::RunSpec spec;
  spec.world.players = players;
  spec.world.seed = seed;
  spec.importer = import_through_pipeline;
  const qv::e2e::ImportRun& run = qv::e2e::imported(name, spec);
  if (run.status != 0) throw std::runtime_error("import failed: " + run.err);
  return qv::e2e::copy_snapshot(run, name + ".sqlite");
}

}  // namespace qv::host::import::test
