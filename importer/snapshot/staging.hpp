// The staging file of one import: the path the host names with --out, where
// the snapshot is written. The worker refuses a path where anything exists
// (a dangling link included, since no link is followed), creates the file
// itself, exclusively, and on failure removes only that file: never one that
// was there before, never one that took its place.
#pragma once

#include <filesystem>

#include "common/error.hpp"

namespace qv::importer {

// The staging path cannot be tested, created or checked; the text says why.
QV_DEFINE_ERROR(StagingFileError, qv::Error);

// True when anything exists at `path`, links not followed. A missing folder
// on the way counts as nothing there; any other failure of the test raises.
bool staging_path_taken(const std::filesystem::path& path);

// Creates an empty file at `path` (never through a link, never over anything
// that exists) and records it as this process's own.
void create_staging_file(const std::filesystem::path& path);

// Raises unless `path` still names the file create_staging_file made.
void check_own_staging_file(const std::filesystem::path& path);

// Removes the file at `path` when it is the one this process created; true
// when it removed it. Anything else at the path is left alone.
bool remove_own_staging_file(const std::filesystem::path& path) noexcept;

}  // namespace qv::importer
