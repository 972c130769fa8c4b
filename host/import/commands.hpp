// Plugs the import into the executables: the command cancel_import in front
// of the catalog area's other commands, and the setup hook's self-test and
// import start.
#pragma once

#include "host/shell/services/services.hpp"
#include "host/shell/setup.hpp"

namespace qv::host::import {

class ImportCommands : public CatalogServiceForward {
 public:
  using CatalogServiceForward::CatalogServiceForward;
  // True when an import was running (now asked to stop), false otherwise.
  CommandResult cancel_import(AppState& state) override;
};

void plug_commands(Services& services);
void plug_setup(setup::Services& services);

}  // namespace qv::host::import
