/*
 * Turns a role and a current ability into attributes, position ratings, feet and height. draw_role
 * picks the role by weight; fill_skills then looks up that role's profile, draws around a level
 * derived from the ability, and writes the results into the player record. Values are built in
 * plain arrays indexed by the enums below and copied into the record field by field, so the enums
 * must keep the record's field order. All randomness comes from the caller's Rng, so adding,
 * removing or moving a draw changes everything drawn after it.
 */
#include "worldgen/skills.hpp"

#include <algorithm>
#include <array>

#include "common/record.hpp"

namespace gamesave::worldgen {
namespace {

// Attribute indexes in the order of Attributes::fields.
enum A : int {
  corners,
  crossing,
  dribbling,
  finishing,
  first_touch,
  free_kick_taking,
  heading,
  long_shots,
  long_throws,
  marking,
  passing,
  penalty_taking,
  tackling,
  technique,
  aggression,
  anticipation,
  bravery,
  composure,
  concentration,
  decisions,
  determination,
  flair,
  leadership,
  off_the_ball,
  positioning,
  teamwork,
  vision,
  work_rate,
  acceleration,
  agility,
  balance,
  jumping_reach,
  natural_fitness,
  pace,
  stamina,
  strength,
  aerial_reach,
  command_of_area,
  communication,
  eccentricity,
  handling,
  kicking,
  one_on_ones,
  punching,
  reflexes,
  rushing_out,
  throwing,
  consistency,
  dirtiness,
  important_matches,
  injury_proneness,
  versatility,
  ATTRIBUTE_COUNT
};
// Catches an attribute added or dropped, but not two that swapped places; the order has to be kept
// by hand.
static_assert(ATTRIBUTE_COUNT == 52);
// The first index of each band. Hidden attributes run from 47 to 51, goalkeeping from 36 to 46,
// and the mental band from 14 to 35 takes in the physical attributes too.
constexpr int FIRST_GK = aerial_reach;
constexpr int FIRST_HIDDEN = consistency;
constexpr int FIRST_MENTAL = aggression;

// Positions in the order of Positions::fields.
enum P : int { gk, sw, dl, dc, dr, dm, ml, mc, mr, aml, amc, amr, stc, wbl, wbr, POSITION_COUNT };
static_assert(POSITION_COUNT == 15);
// Positions::fields order -> POSITION_LABELS index.
constexpr std::array<int, 15> LABEL_OF = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 5, 7};

// What sets one role apart. The lists hold indexes into the attribute array, and fill_skills
// passes over negative entries. A rating of 20 is kept exactly, while lower ones are varied, so
// each profile needs at least one 20 to guarantee a natural position.
struct RoleProfile {
  std::array<int8_t, 8> key;        // -1 ends the list
  std::array<int8_t, 8> secondary;  // -1 ends the list
  // Ratings 1..20 of each position for a player of this role at his best.
  std::array<int8_t, 15> ratings;
};

// gk sw dl dc dr dm ml mc mr aml amc amr stc wbl wbr
constexpr std::array<RoleProfile, 9> PROFILES{{
    // goalkeeper
    {{handling, reflexes, one_on_ones, command_of_area, aerial_reach, kicking, -1, -1},
     {communication, rushing_out, throwing, positioning, concentration, -1, -1, -1},
     {20, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    // centre back
    {{marking, tackling, heading, positioning, jumping_reach, strength, -1, -1},
     {bravery, concentration, anticipation, composure, -1, -1, -1, -1},
     {1, 12, 9, 20, 9, 12, 4, 6, 4, 2, 3, 2, 3, 7, 7}},
    // full back
    {{tackling, marking, crossing, pace, stamina, work_rate, -1, -1},
     {positioning, acceleration, teamwork, dribbling, -1, -1, -1, -1},
     {1, 5, 20, 12, 20, 8, 13, 7, 13, 8, 4, 8, 3, 17, 17}},
    // defensive midfielder
    {{tackling, positioning, passing, anticipation, work_rate, teamwork, -1, -1},
     {marking, decisions, stamina, strength, -1, -1, -1, -1},
     {1, 8, 6, 13, 6, 20, 8, 16, 8, 5, 10, 5, 4, 7, 7}},
    // central midfielder
    {{passing, vision, first_touch, decisions, teamwork, stamina, -1, -1},
     {technique, work_rate, long_shots, composure, -1, -1, -1, -1},
     {1, 4, 6, 8, 6, 15, 10, 20, 10, 10, 15, 10, 7, 7, 7}},
    // wide midfielder
    {{crossing, stamina, work_rate, dribbling, pace, passing, -1, -1},
     {technique, teamwork, acceleration, first_touch, -1, -1, -1, -1},
     {1, 2, 10, 4, 10, 7, 20, 13, 20, 16, 10, 16, 8, 13, 13}},
    // attacking midfielder
    {{passing, vision, technique, first_touch, flair, dribbling, -1, -1},
     {long_shots, off_the_ball, decisions, composure, -1, -1, -1, -1},
     {1, 2, 3, 4, 3, 9, 10, 15, 10, 15, 20, 15, 13, 4, 4}},
    // winger
    {{dribbling, pace, acceleration, crossing, flair, technique, -1, -1},
     {agility, off_the_ball, finishing, first_touch, -1, -1, -1, -1},
     {1, 1, 6, 2, 6, 3, 15, 8, 15, 20, 12, 20, 13, 8, 8}},
    // striker
    {{finishing, off_the_ball, composure, first_touch, heading, pace, -1, -1},
     {dribbling, strength, anticipation, acceleration, -1, -1, -1, -1},
     {1, 1, 2, 4, 2, 3, 6, 6, 6, 12, 13, 12, 20, 2, 2}},
}};

// Brings a drawn value back into 1..20. Key attributes need it at high ability: level 17 plus 3 is
// already 20 before the random part.
int clamp20(int v) {
  return std::clamp(v, 1, 20);
}

template <class R>
void set_all(R& record, const std::array<int, 52>& values) {
  size_t i = 0;
  qv::for_each_field(record, [&](std::string_view, std::optional<int>& v) { v = values[i++]; });
}

template <class R>
void set_positions(R& record, const std::array<int, 15>& values) {
  size_t i = 0;
  qv::for_each_field(record, [&](std::string_view, std::optional<int>& v) { v = values[i++]; });
}

}  // namespace

// The index must be valid for POSITION_LABELS, as it is not checked. It is kept as the raw value
// beside the text.
Coded position_code(int label_index) {
  return Coded{Label{std::string(POSITION_LABELS[static_cast<size_t>(label_index)]), label_index},
               label_index};
}

Role draw_role(Rng& rng) {
  // One weight for each Role, in enum order. They are relative and sum to 96, so a goalkeeper
  // comes up about 10 times in 96.
  static constexpr std::array<uint32_t, 9> weights = {10, 14, 13, 8, 12, 8, 8, 9, 14};
  return static_cast<Role>(rng.weighted(weights));
}

void fill_skills(Rng& rng, Role role, int current_ability, bool female, PlayerRecord& player) {
  const auto& profile = PROFILES[static_cast<size_t>(role)];
  const bool keeper = role == Role::goalkeeper;
  // The level a 1..20 attribute centres on: CA 200 gives about 17.
  const int level = 2 + current_ability * 15 / 200;

  std::array<int, 52> values{};
  // The bands are tested from the highest start down. Testing FIRST_MENTAL earlier would swallow
  // the goalkeeping and hidden attributes, whose indexes are larger.
  for (int a = 0; a < ATTRIBUTE_COUNT; ++a) {
    int v;
    if (a >= FIRST_HIDDEN) {
      v = static_cast<int>(rng.range(1, 20));
    } else if (a >= FIRST_GK && a < FIRST_HIDDEN) {
      v = keeper ? level + static_cast<int>(rng.range(-2, 1)) : static_cast<int>(rng.range(1, 4));
    } else if (a >= FIRST_MENTAL) {
      v = level + static_cast<int>(rng.range(-3, 2));
    } else {
      v = keeper ? static_cast<int>(rng.range(1, 8)) : level + static_cast<int>(rng.range(-5, 0));
    }
    values[a] = v;
  }
  // Replaces the band's draw instead of adding to it. At level 11 a key attribute centres near 14
  // and a secondary one near 12.
  for (int8_t a : profile.key)
    if (a >= 0) values[a] = level + 3 + static_cast<int>(rng.range(-1, 2));
  for (int8_t a : profile.secondary)
    if (a >= 0) values[a] = level + 1 + static_cast<int>(rng.range(-2, 1));
  // Kicking is also in the goalkeeper's key list; this later draw replaces that one, so it varies
  // around the level itself.
  if (keeper) values[kicking] = level + static_cast<int>(rng.range(-2, 2));
  // Must come before the raw values are derived, or five times an unclamped 22 would leave the
  // 0..100 scale.
  for (auto& v : values) v = clamp20(v);

  // The stored scale is 0..100; the 1..20 figure is its fifth, rounded up.
  std::array<int, 52> raw{};
  // A 14 with a draw of 3 is stored as 67, and 67 / 5 rounded up gives 14 again, so both forms
  // agree.
  for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
    raw[a] = std::max(1, values[a] * 5 - static_cast<int>(rng.range(0, 4)));

  player.attributes.emplace();
  set_all(*player.attributes, values);
  player.raw_attributes.emplace();
  set_all(*player.raw_attributes, raw);

  // Position ratings: the role's profile, with a second natural position for
  // some versatile players and less polish for weaker ones.
  std::array<int, 15> ratings{};
  for (int p = 0; p < POSITION_COUNT; ++p) {
    const int best = profile.ratings[static_cast<size_t>(p)];
    // A best of 20 takes no draw. A best of 17 can end at 18 and so become natural, or at 15 and
    // stay accomplished.
    ratings[p] = best >= 20 ? 20 : clamp20(best + static_cast<int>(rng.range(-2, 1)));
  }
  if (!keeper && rng.chance(300)) {
    // A second position the player is natural in, among the accomplished ones.
    int best_other = -1;
    // Finds the highest rating below 20, starting at 1 so that an outfield player never gets
    // goalkeeper. On a tie the earlier position stays.
    for (int p = 1; p < POSITION_COUNT; ++p)
      if (ratings[p] < 20 && (best_other < 0 || ratings[p] > ratings[best_other])) best_other = p;
    if (best_other > 0) ratings[best_other] = static_cast<int>(rng.range(18, 19));
  }
  player.positions.emplace();
  set_positions(*player.positions, ratings);

  // Cleared first, so filling a record twice does not pile up positions.
  player.natural_positions.clear();
  player.accomplished_positions.clear();
  // Ratings of 20 go in first, so the role's own positions lead the list before any at 18 or 19.
  // LABEL_OF is needed because the orders differ: wbl is field 13 but label 5.
  for (int p = 0; p < POSITION_COUNT; ++p)
    if (ratings[p] == 20) player.natural_positions.push_back(position_code(LABEL_OF[p]));
  for (int p = 0; p < POSITION_COUNT; ++p)
    if (ratings[p] >= 18 && ratings[p] < 20)
      player.natural_positions.push_back(position_code(LABEL_OF[p]));
  for (int p = 0; p < POSITION_COUNT; ++p)
    if (ratings[p] >= 15 && ratings[p] < 18)
      player.accomplished_positions.push_back(position_code(LABEL_OF[p]));

  // Out of 100 draws, 72 are right-footed, 22 left-footed and the last 6 strong with both feet.
  const uint64_t foot = rng.below(100);
  if (foot < 72) {
    player.right_foot = static_cast<int>(rng.range(17, 20));
    player.left_foot = static_cast<int>(rng.range(1, 12));
  } else if (foot < 94) {
    player.left_foot = static_cast<int>(rng.range(17, 20));
    player.right_foot = static_cast<int>(rng.range(3, 12));
  } else {
    player.left_foot = static_cast<int>(rng.range(15, 20));
    player.right_foot = static_cast<int>(rng.range(15, 20));
  }

  int height = keeper                      ? static_cast<int>(rng.range(184, 200))
               : role == Role::centre_back ? static_cast<int>(rng.range(180, 198))
               : role == Role::striker     ? static_cast<int>(rng.range(170, 196))
                                           : static_cast<int>(rng.range(163, 190));
  // Taken off after the draw, so the same random numbers are used for men and women.
  if (female) height -= 11;
  player.height_cm = height;
}

}  // namespace gamesave::worldgen
