// The club list's query record, as the command's argument reader fills it
// (host/core/services/records.cpp) and clubs::list reads it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host::clubs {

// The nine sort keys, in the order of their names below.
enum class ClubSort : uint8_t {
  name,
  strength,
  players,
  age,
  wages,
  value,
  balance,
  transferBudget,
  reputation,
};

inline constexpr std::array<std::string_view, 9> CLUB_SORT_NAMES = {
    "name",  "strength", "players",        "age",       "wages",
    "value", "balance",  "transferBudget", "reputation"};

struct ClubQuery {
  std::optional<std::string> text;
  std::optional<std::string> gender;
  ClubSort sort = ClubSort::strength;
  bool ascending = false;
  bool finances_only = false;
  uint32_t offset = 0;
  uint32_t limit = 0;
};

}  // namespace qv::host::clubs
