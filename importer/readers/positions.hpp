// A player's statistics position group, picked from the player's position
// ratings (the positions JSON text parsed back).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/json.hpp"

namespace qv::importer {

// The fifteen position keys in tie order: on equal top ratings the earlier
// key wins.
inline constexpr std::array<std::string_view, 15> POSITION_ORDER = {
    "gk", "sw", "dl", "dc", "dr", "wbl", "dm", "wbr", "ml", "mc", "mr", "aml", "amc", "amr", "stc"};

// Position key to statistics group; every key of POSITION_ORDER has one.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> POSITION_GROUPS = {{
    {"gk", "GK"},
    {"sw", "CB"},
    {"dc", "CB"},
    {"dl", "FB"},
    {"dr", "FB"},
    {"wbl", "FB"},
    {"wbr", "FB"},
    {"dm", "DM"},
    {"mc", "CM"},
    {"ml", "W"},
    {"mr", "W"},
    {"aml", "W"},
    {"amr", "W"},
    {"amc", "AM"},
    {"stc", "ST"},
}};

// The group of the highest rating that is an integer above 0, or nothing.
// Ratings of any other kind (15.0, text, null) are skipped; other keys are
// never looked at.
std::optional<std::string_view> position_group(const json::Map& positions);
// Nothing for null or for any value that is not a map.
std::optional<std::string_view> position_group(const json::Value& positions);

// position_group of a positions text in the flat form the player rows hold
// (`{"gk": 20, "dc": 18}`: distinct plain keys, integer values, single
// spaces), read without building the map. Nothing, meaning "parse it in
// full", for a text of any other form.
std::optional<std::optional<std::string_view>> flat_position_group(std::string_view text);

}  // namespace qv::importer
