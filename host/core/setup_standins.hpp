// Placeholders for what the setup hook calls, for an executable built before
// the owning subsystems plug in their real ones. They keep start-up safe:
// the catalog is opened as every host connection is (WAL, foreign keys, the
// busy wait), no snapshot is ever active, the snapshot list is unavailable
// (so no snapshot file is removed), the importer is missing, and the watcher,
// the icon and the role weights do nothing.
#pragma once

#include "host/core/setup.hpp"

namespace qv::host::setup {

Services standin_services();

}  // namespace qv::host::setup
