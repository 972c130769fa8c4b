// What every SQLite connection of the host shares: the 5-second wait for a
// lock that another connection holds, and the read-only snapshot open that
// never creates a missing file.
#pragma once

#include <filesystem>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host {

inline constexpr int BUSY_TIMEOUT_MS = 5000;

// Waits up to BUSY_TIMEOUT_MS for a lock held by another connection.
void apply_busy_timeout(qv::sqlite::Connection& db);

// A snapshot file opened read-only, without SQLite's per-call mutex (the caller
// keeps it to one thread at a time), with the busy wait and memory-mapped reads
// of up to 4 GiB. Any failure is the Database variant.
Result<qv::sqlite::Connection> open_snapshot_read_only(const std::filesystem::path& file);

}  // namespace qv::host
