// Each player's peak current ability: the highest CA the player has reached
// in the save, one byte at a fixed offset of the player's record in game_db.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gamesave/save.hpp"

namespace qv::importer {

// Offset of the peak byte from the start of a player's record.
inline constexpr size_t PEAK_CA_OFFSET = 118;

// Player uid text -> peak byte (0..255, unchanged). A record whose peak byte
// would lie at or past the section's end is left out; for a uid held by
// several records the last one counts. Fails only when the player records or
// the section cannot be read.
std::unordered_map<std::string, int> peak_cas(gamesave::Save& save);

// The row builder's warning when more than players / 100 (rounded down)
// peaks fell outside CA to PA, else nothing.
std::optional<std::string> peak_outside_warning(size_t outside, size_t players);
inline constexpr std::string_view PEAK_CA_UNAVAILABLE = "Peak CA unavailable: ";

}  // namespace qv::importer
