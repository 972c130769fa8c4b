// The fixed geography of generated worlds: each nation's names, its people's
// given and family names (accented and non-Latin where the language has
// them), its club towns and its league pyramid. The tables are constant, so
// a seed alone decides a world.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace gamesave::worldgen {

struct LeagueTier {
  std::string_view name;
  std::string_view short_name;
  uint32_t clubs;  // clubs at full size
};

struct NationProfile {
  std::string_view name;
  std::string_view short_name;
  std::string_view abbreviation;
  std::string_view adjective;
  uint32_t weight;  // share of the world's clubs and players
  std::span<const std::string_view> given_names;
  std::span<const std::string_view> women_given_names;
  std::span<const std::string_view> family_names;
  std::span<const std::string_view> towns;
  std::span<const std::string_view> club_words;  // "FC", "United", "Athletic"...
  std::span<const LeagueTier> tiers;
};

// Every nation of a generated world, in a fixed order.
std::span<const NationProfile> nation_profiles();

// Positions in nation_profiles() of the nations the special cases need.
inline constexpr size_t ENGLAND = 0;
inline constexpr size_t USA = 1;
inline constexpr size_t CANADA = 2;
inline constexpr size_t NORWAY = 7;
inline constexpr size_t SERBIA = 9;  // names in Cyrillic
inline constexpr size_t ICELAND = 12;

// The competitions the special cases look for.
inline constexpr std::string_view MLS_SHORT_NAME = "MLS";
inline constexpr std::string_view WOMEN_LEAGUE_NAME = "Women's Super League";
inline constexpr std::string_view WOMEN_LEAGUE_SHORT = "WSL";

}  // namespace gamesave::worldgen
