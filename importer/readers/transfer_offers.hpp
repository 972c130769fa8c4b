// Transfer offers and agreed transfers from the raw transfer_man section.
// The section mixes several record kinds, so offer records are found by
// their anchor (any byte, then 14 00) and a fixed set of byte checks that
// reject false hits; whatever does not resolve to a player, a club and a
// date is passed over without a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/section_fields.hpp"

namespace qv::importer {

inline constexpr std::string_view TRANSFER_SECTION = "transfer_man";
inline constexpr size_t TM_RECORD_BYTES = 64;
inline constexpr uint8_t TM_OPEN = 19;
inline constexpr uint8_t TM_AGREED_TRANSFER = 1;
inline constexpr uint8_t TM_OFFER_TYPES[2] = {2, 8};

inline constexpr std::string_view MOVE_JOINS = "joins";
inline constexpr std::string_view MOVE_OFFER = "offer";

struct TransferMove {
  int64_t player_uid = 0;
  std::string status;  // MOVE_JOINS or MOVE_OFFER
  int64_t club_uid = 0;
  Date date;
  bool operator==(const TransferMove&) const = default;
};

// The club of a team for the offer records: only teams of team_to_club
// count, and an affiliate entry of the same team, when there is one, gives
// the club.
std::optional<int64_t> offer_club_of(const gamesave::ClubIndex& clubs, int64_t team_id);

// Every offer and agreed transfer in `section`, in section order.
std::vector<TransferMove> scan_transfer_offers(gamesave::ByteView section, const PersonMap& persons,
                                               const gamesave::ClubIndex& clubs);

// The same over the open save; the package's errors pass through.
std::vector<TransferMove> transfer_offers(gamesave::Save& save);

}  // namespace qv::importer
