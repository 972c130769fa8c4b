// Constants several parts of the importer share, and the worker's own folders.
// The snapshot's SCHEMA_VERSION lives with its schema (importer/snapshot/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qv::importer {

// Version of the event-line protocol, sent in "hello" and "self-test".
inline constexpr int PROTOCOL_VERSION = 1;
// The importer's version, sent in events and stored in the snapshot's meta.
inline constexpr std::string_view IMPORTER_VERSION = "0.41.5";
// Expected peak memory per player of the save, for the background jobs.
inline constexpr int64_t PEAK_BYTES_PER_PLAYER = 20480;

// The folder of the running executable, absolute with every link resolved.
// Raises std::filesystem::filesystem_error when /proc/self/exe is unreadable.
const std::filesystem::path& HERE();
// The parent folder of HERE().
const std::filesystem::path& ROOT();

}  // namespace qv::importer
