// Plugs the catalog into the setup hook's services: the open, the settings
// read, clearing the active snapshot, the application icon of the UI
// settings, the snapshot files the rows name, and the active-snapshot reads.
#pragma once

#include "host/core/setup.hpp"

namespace qv::host::catalog {

void plug_setup(setup::Services& services);

}  // namespace qv::host::catalog
