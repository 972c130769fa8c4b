#include "worldgen/trait_cases.hpp"

namespace gamesave::worldgen::detail {

void plant_trait_cases(World& world) {
  SpecialCases& sc = world.special;
  // Players without traits, in save order; the fully planted contract keeps
  // the bits its own case gave it.
  for (WorldPlayer& p : world.players) {
    PlayerRecord& r = p.record;
    if (r.trait_bits.value_or(0) != 0 || r.uid == sc.full_contract_player) continue;
    if (!sc.named_traits_player) {
      r.trait_bits = NAMED_TRAIT_BITS;
      sc.named_traits_player = r.uid;
    } else {
      r.trait_bits = HIDDEN_TRAIT_BITS;
      sc.hidden_trait_player = r.uid;
      return;
    }
  }
}

}  // namespace gamesave::worldgen::detail
