// The host's fixed name lists that the UI settings accept: the sort keys a new
// search may start with, the player-table columns that may be hidden, and the
// 52 player attribute keys (the player search uses the same list). Matching
// against them is exact: case-sensitive, nothing trimmed.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::host {

inline constexpr std::array<std::string_view, 9> DEFAULT_SORT_FIELDS = {
    "name", "age", "ca", "pa", "fee", "wage", "value", "outlook", "contractEnd",
};

inline constexpr std::array<std::string_view, 14> HIDEABLE_COLUMNS = {
    "age",     "positions",   "club",  "nation",  "foot", "ca",          "pa",
    "outlook", "development", "value", "release", "wage", "contractEnd", "fee",
};

// Technical, mental, physical, goalkeeping, then hidden attributes.
inline constexpr std::array<std::string_view, 52> PLAYER_ATTRIBUTES = {
    // technical
    "corners",
    "crossing",
    "dribbling",
    "finishing",
    "first_touch",
    "free_kick_taking",
    "heading",
    "long_shots",
    "long_throws",
    "marking",
    "passing",
    "penalty_taking",
    "tackling",
    "technique",
    // mental
    "aggression",
    "anticipation",
    "bravery",
    "composure",
    "concentration",
    "decisions",
    "determination",
    "flair",
    "leadership",
    "off_the_ball",
    "positioning",
    "teamwork",
    "vision",
    "work_rate",
    // physical
    "acceleration",
    "agility",
    "balance",
    "jumping_reach",
    "natural_fitness",
    "pace",
    "stamina",
    "strength",
    // goalkeeping
    "aerial_reach",
    "command_of_area",
    "communication",
    "eccentricity",
    "handling",
    "kicking",
    "one_on_ones",
    "punching",
    "reflexes",
    "rushing_out",
    "throwing",
    // hidden
    "consistency",
    "dirtiness",
    "important_matches",
    "injury_proneness",
    "versatility",
};

template <size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace qv::host
