// The trait bits every world plants for the importer's trait names: a player
// whose bits mix named traits with the hidden bit 49 and the unnamed bits 53
// and 63, and one whose only bit is the hidden one. Both are named in
// world.special; a world with too few players plants what fits.
#pragma once

#include "worldgen/world.hpp"

namespace gamesave::worldgen::detail {

inline constexpr uint64_t NAMED_TRAIT_BITS = (uint64_t{1} << 7) | (uint64_t{1} << 47) |
                                             (uint64_t{1} << 49) | (uint64_t{1} << 53) |
                                             (uint64_t{1} << 63);
inline constexpr uint64_t HIDDEN_TRAIT_BITS = uint64_t{1} << 49;

void plant_trait_cases(World& world);

}  // namespace gamesave::worldgen::detail
