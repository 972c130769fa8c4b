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

void plug_setup(setup::Services& services) {
  services.self_test = [](AppHandle& app) { return self_test(app); };
  services.import_start = [](AppHandle& app, const std::filesystem::path& save, bool automatic) {
    return start(app, save, automatic);
  };
}

}  // namespace qv::host::import
