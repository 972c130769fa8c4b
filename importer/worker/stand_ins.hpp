// Stand-ins for readers that are not wired into the worker yet. Each has the
// name and arguments of its real reader and fails the way a failing reader
// does, so an import runs to the end through the callers' guards and the
// snapshot's warnings say what is missing. They live in their own namespace
// so the real readers can be linked beside them; wiring a reader in replaces
// its stand-in at the call site.
#pragma once

#include "common/error.hpp"
#include "common/json.hpp"
#include "gamesave/save.hpp"
#include "importer/modules/background/background.hpp"

namespace qv::importer::stand_in {

// A reader that this build does not have yet.
QV_DEFINE_ERROR(NotAvailableError, qv::Error);

// The staff table's rows (lists of 20 values in column order); reports its
// progress through `progress` when given.
json::Value read_staff_rows(gamesave::Save& save, const background::Kwargs::Callback* progress);

}  // namespace qv::importer::stand_in
