// The player card: every column of a player's players row and player_details
// row, the fee and the reachable potential, and the values derived at call
// time (personality label, media handling, loyalty bonus still due, the
// market-value model's report, home-grown status). Unlike every other reply
// of the search, the card's keys come out in the byte order of their texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/personality.hpp"

namespace qv::host::query {

// The card under construction: key to value, ordered by the key's bytes.
using Card = std::map<std::string, nlohmann::ordered_json>;

// The card of the player `uid` (bound as given), as a JSON object with its
// keys in byte order. NOT_FOUND when the snapshot has no such player.
Result<nlohmann::ordered_json> get_player(qv::sqlite::Connection& db, const std::string& uid);

// Days from the date in the first ten bytes of `from` to that of `to`, each
// split at every "-" into year, month and day (signed, not range-checked);
// none when either text does not hold one. A time after the date is ignored.
std::optional<int64_t> days_between(std::string_view from, std::string_view to);

// {nation, status, trainedIn} from the card's home-grown lists and contract
// club and nation, or null when the card has neither list. A failing lookup
// of the contract nation's name is an error; one of a trained-in nation only
// leaves that name out.
Result<nlohmann::ordered_json> homegrown_json(qv::sqlite::Connection& db, const Card& card);

// How the player handles the media: one or more of "Short-tempered",
// "Volatile", "Outspoken", "Evasive", "Media-friendly", "Confrontational",
// "Unflappable", "Reserved", or "Level-headed" alone.
std::vector<std::string_view> media_handling(const personality::Traits& traits);

}  // namespace qv::host::query
