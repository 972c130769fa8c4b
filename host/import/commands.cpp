#include "host/import/commands.hpp"

#include <memory>

#include "host/import/job.hpp"
#include "host/import/worker.hpp"

namespace qv::host::import {

CommandResult ImportCommands::cancel_import(AppState& state) {
  return Json(cancel(state));
}

void plug_commands(Services& services) {
  services.catalog = std::make_shared<ImportCommands>(std::move(services.catalog));
}

namespace {

// A registration refused because one is there keeps that one (tests').
void register_stages(AppHandle& app, const Stages& stages) {
  auto config = std::make_shared<Config>();
  config->stages = stages;
  app.state().manage(std::move(config));
}

}  // namespace

void plug_setup(setup::Services& services, Stages stages) {
  services.self_test = [](AppHandle& app) { return self_test(app); };
  services.import_start = [stages](AppHandle& app, const std::filesystem::path& save,
                                   bool automatic) {
    register_stages(app, stages);
    return start(app, save, automatic);
  };
  // The start screen's imports and the watcher's reloads call start() on
  // their own: the stages are registered before the watcher starts, so that
  // every import of the process joins its career and records its history.
  services.watcher_spawn = [stages, spawn = std::move(services.watcher_spawn)](AppHandle& app) {
    register_stages(app, stages);
    if (spawn) spawn(app);
  };
}

}  // namespace qv::host::import
