// Test program: imports one save into a data folder and, at the named point
// of the pipeline, kills itself with SIGKILL, as a crash or a forced quit
// would end the host. The crash test then looks at what the data folder holds.
//
//   import_crash_probe DATA_DIR SAVE WORKER_SCRIPT POINT
//
// POINT is a checkpoint of import::Config ("none" imports to the end and
// exits 0 when the import ended ready). The worker is WORKER_SCRIPT run by
// /bin/sh; the models are the quick stand-ins.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/import/import_test_support.hpp"
#include "host/import/job.hpp"

int main(int argc, char** argv) {
  using namespace qv::host;
  if (argc != 5) {
    std::cerr << "usage: import_crash_probe DATA_DIR SAVE WORKER_SCRIPT POINT\n";
    return 2;
  }
  const std::string point = argv[4];
  Paths paths = Paths::under(argv[1]);
  std::filesystem::create_directories(paths.snapshots);
  std::filesystem::create_directories(paths.imports);
  auto db = catalog::open(paths.data / "catalog.sqlite");
  if (!db) {
    std::cerr << db.error().text() << "\n";
    return 1;
  }
  fakes::FakeAppHandle app;
  auto state = std::make_shared<AppState>(paths, std::move(*db), catalog::reads());
  app.state().manage(state);
  auto config = std::make_shared<import::Config>();
  config->env = env_from({{"QUORVANE_PYTHON", "/bin/sh"}, {"QUORVANE_IMPORTER", argv[3]}});
  config->models = import::test::quick_models();
  config->checkpoint = [point](std::string_view reached) {
    if (reached == point) ::kill(::getpid(), SIGKILL);
  };
  app.state().manage(config);

  auto job = import::start(app, argv[2], false);
  if (!job) {
    std::cerr << job.error().text() << "\n";
    return 1;
  }
  for (;;) {
    for (const auto& event : app.events_named("import"))
      if (event.payload["phase"] == "finished") {
        std::cout << event.payload.dump() << "\n";
        return event.payload["state"] == "ready" ? 0 : 1;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
