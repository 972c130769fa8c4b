// The world the reader tests share: one generated world of 1,500 players
// with every special case, written as a save and opened once per test
// process, with lookups from uids to the world's records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gamesave/package.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen::testing {

struct ReaderWorld {
  World world;
  std::vector<uint8_t> bytes;
  std::unique_ptr<Save> save;
  std::unordered_map<int64_t, size_t> player_at;  // uid -> index in world.players
  std::unordered_map<int64_t, size_t> club_at;    // uid -> index in world.clubs

  const WorldPlayer& player(int64_t uid) const { return world.players.at(player_at.at(uid)); }
  const ClubRecord& club(int64_t uid) const { return world.clubs.at(club_at.at(uid)); }
  // The club whose own (non-affiliate) team this is.
  int64_t team_owner(int64_t team_id) const;
  int64_t managed_club() const { return world.managed_clubs.at(0).club_uid; }
  // A fresh save of the same bytes, for a test that changes the package.
  std::unique_ptr<Save> reopen() const;
};

const ReaderWorld& reader_world();

// The world's save written with one change to the world first.
std::unique_ptr<Save> open_changed(World world);

}  // namespace gamesave::worldgen::testing
