// The club list's, the club detail's and the squad analysis' query records, as the commands'
// argument readers fill them (host/core/services/records.cpp) and clubs::list
// and clubs::detail read them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One club's detail: the formation (none for the first option), the role
// asked for each slot by index, and what the XI is built from.
struct ClubDetailQuery {
  std::string uid;
  std::optional<std::string> formation;
  std::vector<std::optional<std::string>> roles;
  bool leave_out_injured = true;
  bool at_potential = false;
  std::optional<std::string> try_player;
  bool light = false;
};

}  // namespace qv::host::clubs

namespace qv::host::squad {

// The squad analysis of one club: the formation none for the first option.
struct SquadAnalysisQuery {
  std::string uid;
  std::optional<std::string> formation;
};

}  // namespace qv::host::squad
