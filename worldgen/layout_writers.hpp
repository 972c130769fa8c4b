// The writers of the layouts the importer's own readers scan: the tables
// below the name pools of game_db, the interest block in a player's record,
// and the raw manager sections. Internal to the generator.
#pragma once

#include <cstdint>
#include <vector>

#include "worldgen/bytes.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen::detail {

// The club in-game data table (after a decoy of its signature), the
// currency table and the team records, appended to game_db in that order.
void write_club_ratings(Bytes& db, const World& world);
void write_currencies(Bytes& db, const World& world);
void write_team_texts(Bytes& db, const World& world);

// One interest block; `seed` varies the bytes the importer does not read.
void write_interest_block(Bytes& db, const InterestBlock& block, uint64_t seed);

std::vector<uint8_t> transfer_man_bytes(const World& world, const PersonReferences& persons);
std::vector<uint8_t> injury_manager_bytes(const World& world, const PersonReferences& persons);
std::vector<uint8_t> retirement_manager_bytes(const World& world, const PersonReferences& persons);
// std::logic_error when the list starts the importer's walk would find are
// not exactly the lists written.
std::vector<uint8_t> scout_man_bytes(const World& world, const PersonReferences& persons);

}  // namespace gamesave::worldgen::detail
