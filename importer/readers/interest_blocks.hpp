// The clubs interested in a player, read from the interest block inside the
// player's record in game_db: a count and ascending club indexes that end
// just before a 13-byte tail. The tail's fixed bytes are common, so each
// tail is tried against every count it could close and the bytes around the
// count must look like the game's; records are scanned in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gamesave/save.hpp"

namespace qv::importer {

inline constexpr uint32_t MAX_INTEREST = 300;  // counts tried at a tail: 0 to 299
inline constexpr size_t INTEREST_TAIL_BYTES = 13;

// Club indexes listed in one player record, in record order (possibly none),
// or nothing when the record holds no acceptable list. The first tail with a
// list ends the search; at one tail a count of 0 yields to any longer list,
// since it also fits inside lists whose last index is below 256. Reads only
// `record`.
std::optional<std::vector<uint32_t>> interest_in_record(gamesave::ByteView record,
                                                        size_t club_count);

// Player uid to the uids of the interested clubs. A player is a key only
// when his record gave a non-empty list; indexes the club index lacks are
// left out, which can leave a key with an empty list.
using InterestMap = std::unordered_map<int64_t, std::vector<int64_t>>;

// The interest map over every player record of game_db. The record bounds
// come from the package; a record past the section, or ending before it
// starts, is empty.
InterestMap interest_map(gamesave::ByteView game_db, const gamesave::PlayerRecords& records,
                         const std::vector<int64_t>& uid_by_club_index);

// The same over the open save; the package's errors pass through.
InterestMap fm_interest(gamesave::Save& save);

}  // namespace qv::importer
