// The 52 player attribute keys: the exact keys of a players row's
// attributes_json, the only names a player role may weigh, and the list the
// UI settings check attribute columns against. One list for the whole host,
// in five sections in this order: technical, mental, physical, goalkeeping,
// hidden. The sections are views into it, so they cannot drift apart.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace qv::host {

inline constexpr std::array<std::string_view, 52> PLAYER_ATTRIBUTES = {
    // technical
    "corners", "crossing", "dribbling", "finishing", "first_touch", "free_kick_taking", "heading",
    "long_shots", "long_throws", "marking", "passing", "penalty_taking", "tackling", "technique",
    // mental
    "aggression", "anticipation", "bravery", "composure", "concentration", "decisions",
    "determination", "flair", "leadership", "off_the_ball", "positioning", "teamwork", "vision",
    "work_rate",
    // physical
    "acceleration", "agility", "balance", "jumping_reach", "natural_fitness", "pace", "stamina",
    "strength",
    // goalkeeping
    "aerial_reach", "command_of_area", "communication", "eccentricity", "handling", "kicking",
    "one_on_ones", "punching", "reflexes", "rushing_out", "throwing",
    // hidden
    "consistency", "dirtiness", "important_matches", "injury_proneness", "versatility"};

namespace attributes {

inline constexpr std::span<const std::string_view> TECHNICAL{PLAYER_ATTRIBUTES.data(), 14};
inline constexpr std::span<const std::string_view> MENTAL{PLAYER_ATTRIBUTES.data() + 14, 14};
inline constexpr std::span<const std::string_view> PHYSICAL{PLAYER_ATTRIBUTES.data() + 28, 8};
inline constexpr std::span<const std::string_view> GOALKEEPING{PLAYER_ATTRIBUTES.data() + 36, 11};
inline constexpr std::span<const std::string_view> HIDDEN{PLAYER_ATTRIBUTES.data() + 47, 5};

static_assert(PLAYER_ATTRIBUTES.size() == 52);
static_assert(TECHNICAL.size() + MENTAL.size() + PHYSICAL.size() + GOALKEEPING.size() +
                  HIDDEN.size() ==
              PLAYER_ATTRIBUTES.size());
static_assert(MENTAL.front() == "aggression" && PHYSICAL.front() == "acceleration" &&
              GOALKEEPING.front() == "aerial_reach" && HIDDEN.front() == "consistency" &&
              HIDDEN.back() == "versatility");

constexpr bool in(std::span<const std::string_view> section, std::string_view name) {
  for (std::string_view n : section)
    if (n == name) return true;
  return false;
}

}  // namespace attributes

}  // namespace qv::host
