// Plugs the import into the executables: the command cancel_import in front
// of the catalog area's other commands, and the setup hook's self-test and
// import start.
#pragma once

#include "host/core/services/services.hpp"
#include "host/core/setup.hpp"
#include "host/import/stages.hpp"

namespace qv::host::import {

class ImportCommands : public CatalogServiceForward {
 public:
  using CatalogServiceForward::CatalogServiceForward;
  // True when an import was running (now asked to stop), false otherwise.
  CommandResult cancel_import(AppState& state) override;
};

void plug_commands(Services& services);
// The import start runs with `stages` unless a Config is registered already.
void plug_setup(setup::Services& services, Stages stages = standin_stages());

}  // namespace qv::host::import
