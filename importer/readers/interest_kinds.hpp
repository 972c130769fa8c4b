// Whether each club's interest in a player is active or only rumoured, and
// the deal type the game records for the player, from the club interest
// records of transfer_man. Each record names a team and ranks players; a
// club is active on a player it ranks near the top. Records are found by
// their two-byte marker, so every occurrence is tested, including those
// inside records already accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/readers/interest_blocks.hpp"
#include "importer/readers/section_fields.hpp"

namespace qv::importer {

inline constexpr size_t INTEREST_ACTIVE_RANKS = 3;
// Deal code to deal type, in this order.
inline constexpr std::pair<uint8_t, std::string_view> INTEREST_DEALS[3] = {
    {7, "free"}, {4, "transfer"}, {2, "transfer"}};

inline constexpr std::string_view INTEREST_ACTIVE = "active";
inline constexpr std::string_view INTEREST_RUMOURED = "rumoured";

// Kinds per player, aligned with his list in the interest map; a club listed
// twice has the same kind both times.
struct InterestSplit {
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, std::string_view>>> kinds;
  // Players of the interest map whose first deal code has a deal type.
  std::unordered_map<int64_t, std::string_view> deals;

  // INTEREST_ACTIVE or INTEREST_RUMOURED for a pair of the interest map,
  // else nothing.
  std::optional<std::string_view> kind(int64_t player_uid, int64_t club_uid) const;
};

// Team id to club uid: affiliate teams first, then the clubs' own teams,
// which win for a team in both.
using TeamClubs = std::unordered_map<int64_t, int64_t>;
TeamClubs interest_team_clubs(const gamesave::ClubIndex& clubs);

// The split over the bytes of transfer_man; `human_club` is the human
// manager's club, active for every pair no record lists.
InterestSplit split_interest(gamesave::ByteView transfer_man, const InterestMap& interest,
                             const PersonMap& persons, const TeamClubs& team_clubs,
                             std::optional<int64_t> human_club);

// The same over the open save. The package's errors pass through, except
// those of asking for the managed clubs, which mean no human club.
InterestSplit interest_split(gamesave::Save& save, const InterestMap& interest);

}  // namespace qv::importer
