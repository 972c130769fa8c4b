// The key under which a save's context caches the person table of game_db
// once player_records() has walked it (a std::vector<PersonEntry>, in
// ordinal order), so another reader of the table takes that walk instead of
// making its own.
#pragma once

#include <string_view>

namespace gamesave {

inline constexpr std::string_view PERSON_TABLE_CACHE_KEY = "gamesave.person_table";

}  // namespace gamesave
