// A player's football skills from his role and ability: the 52 attributes
// (and their stored 0..100 form), the 15 position ratings with the natural
// and accomplished positions they imply, feet and height. Key attributes of
// the role sit above the player's level, the others below, so a rating
// profile reads like the position it belongs to.
#pragma once

#include "gamesave/records.hpp"
#include "worldgen/rng.hpp"

namespace gamesave::worldgen {

enum class Role {
  goalkeeper,
  centre_back,
  full_back,
  defensive_mid,
  central_mid,
  wide_mid,
  attacking_mid,
  winger,
  striker
};

// A squad's role mix: goalkeepers, defenders, midfielders, forwards.
Role draw_role(Rng& rng);

// Fills attributes, raw_attributes, positions, natural_positions,
// accomplished_positions, left_foot, right_foot and height_cm.
void fill_skills(Rng& rng, Role role, int current_ability, bool female, PlayerRecord& player);

// The Coded form of a position by its index in POSITION_LABELS.
Coded position_code(int label_index);

}  // namespace gamesave::worldgen
