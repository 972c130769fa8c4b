// The worker's self-test: proves the save-reader package and the helper
// modules load in this installation, without touching any save or file, and
// reports the outcome as exactly one "self-test" event.
#pragma once

#include <array>
#include <string_view>

namespace qv::importer {

// Loaded in this order; the first that fails ends the test.
inline constexpr std::array<std::string_view, 1> SELF_TEST_MODULES = {"gamesave"};

// Writes the "self-test" event; returns the exit status (0 passed, 1 failed).
int self_test();

}  // namespace qv::importer
