// The worker's self-test: proves the save-reader package, the helper modules
// and the Zstandard library load in this installation, without touching any
// save or file, and reports the outcome as exactly one "self-test" event.
#pragma once

#include <array>
#include <string_view>

namespace qv::importer {

// Loaded in this order after the package; the first that fails ends the test.
inline constexpr std::array<std::string_view, 7> SELF_TEST_MODULES = {
    "gender_probe",     "gamedb_names", "gender_policy", "traits",
    "shortlist_decode", "staff",        "background"};

// Raises ModuleLoadError unless the linked Zstandard library round-trips a
// small frame.
void check_zstd();

// Writes the "self-test" event; returns the exit status (0 passed, 1 failed).
// A package that loads but reports no version raises instead (no event).
int self_test();

}  // namespace qv::importer
