// One table read in runs of rowids at once, for scans of every row that
// would otherwise keep one core busy: each run on a read-only connection of
// its own to the database file, on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/sqlite.hpp"

namespace qv::host {

// Reads the rowids `low` to `high` (low <= high; at least `runs` of them) in
// `runs` runs of nearly equal width, in order: `read(connection, run, first,
// last)` is called once for each run. Run 0 is read on the calling thread,
// on `here` when given, else on a connection of its own to `file` like every
// other run; a run with no thread to spare is read on the calling thread.
// The first failure is rethrown once every run has ended.
void read_rowid_runs(
    const std::string& file, qv::sqlite::Connection* here, size_t runs, int64_t low,
    int64_t high,
    const std::function<void(qv::sqlite::Connection&, size_t, int64_t, int64_t)>& read);

}  // namespace qv::host
