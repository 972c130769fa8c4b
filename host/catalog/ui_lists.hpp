// The host's fixed name lists that the UI settings accept: the sort keys a new
// search may start with, the player-table columns that may be hidden, and the
// 52 player attribute keys (the player search uses the same list). Matching
// against them is exact: case-sensitive, nothing trimmed.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "host/base/roles_attributes.hpp"

namespace qv::host {

inline constexpr std::array<std::string_view, 9> DEFAULT_SORT_FIELDS = {
    "name", "age", "ca", "pa", "fee", "wage", "value", "outlook", "contractEnd",
};

inline constexpr std::array<std::string_view, 14> HIDEABLE_COLUMNS = {
    "age",     "positions",   "club",  "nation",  "foot", "ca",          "pa",
    "outlook", "development", "value", "release", "wage", "contractEnd", "fee",
};

// PLAYER_ATTRIBUTES is the models' list (host/base/roles_attributes.hpp).

template <size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace qv::host
