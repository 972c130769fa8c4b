// Plugs the catalog into the setup hook's services: the open, the settings
// read, clearing the active snapshot, the application icon of the UI
// settings, the snapshot files the rows name, and the active-snapshot reads.
#pragma once

#include "host/shell/setup.hpp"

namespace qv::host::catalog {

void plug_into(setup::Services& services);

}  // namespace qv::host::catalog
