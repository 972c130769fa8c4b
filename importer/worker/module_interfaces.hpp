// The interfaces the worker expects of helper modules whose own headers are
// not in the tree yet. Each declaration moves to its module's header when the
// module lands, and the worker then includes that header instead.
#pragma once

#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

// reader_patches.so: installs the reader corrections into the package. The
// first call does the work; later calls return at once.
struct ReaderPatchesModule {
  void (*apply)();
};

// staff_rescue.so: the save's staff table, read again with unowned staff
// contracts accepted when that is the only failed check.
struct StaffRescueModule {
  gamesave::StaffTable (*staff_table)(gamesave::Save& save);
};

}  // namespace qv::importer
