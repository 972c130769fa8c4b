/*
 * Hooks the import into the service tables: cancelling through a wrapper around the existing
 * catalog, the self-test and start as setup callbacks.
 */
#include "host/import/commands.hpp"

#include <memory>

#include "host/import/job.hpp"
#include "host/import/worker.hpp"

namespace qv::host::import {

CommandResult ImportCommands::cancel_import(AppState& state) {
  return Json(cancel(state));
}

void plug_commands(Services& services) {
  // The wrapper takes over the catalog set so far; one assigned later would replace it.
  services.catalog = std::make_shared<ImportCommands>(std::move(services.catalog));
}

void plug_setup(setup::Services& services, Stages stages) {
  services.self_test = [](AppHandle& app) { return self_test(app); };
  // A registration refused because one is there keeps that one (tests').
  auto register_config = [stages = std::move(stages)](AppHandle& app) {
    auto config = std::make_shared<Config>();
    // Copied because two hooks hold this closure and either may run repeatedly.
    config->stages = stages;
    app.state().manage(std::move(config));
  };
  services.import_config = register_config;
  services.import_start = [register_config](AppHandle& app, const std::filesystem::path& save,
                                            bool automatic) {
    register_config(app);
    return start(app, save, automatic);
  };
}

}  // namespace qv::host::import
