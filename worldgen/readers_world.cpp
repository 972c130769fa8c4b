/*
 * Turns a generated world into save bytes, opens them through the package, and indexes the world's
 * players and clubs by uid. The shared instance is built on the first call and handed out const
 * afterwards. Separate saves come from its stored bytes or from a world the caller passes in.
 */
#include "worldgen/readers_world.hpp"

#include <stdexcept>

namespace gamesave::worldgen::testing {
namespace {

std::unique_ptr<Save> open_bytes(std::vector<uint8_t> bytes) {
  return pkg().save->open_bytes(std::move(bytes), "world.fm", OpenOptions{});
}

}  // namespace

int64_t ReaderWorld::team_owner(int64_t team_id) const {
  // Affiliate entries are skipped because another club's team can be listed there; an unowned id
  // throws.
  for (const ClubRecord& c : world.clubs)
    for (const Team& t : c.teams)
      if (t.team_id == team_id && !t.is_affiliate) return c.uid;
  throw std::out_of_range("no club owns team " + std::to_string(team_id));
}

std::unique_ptr<Save> ReaderWorld::reopen() const {
  return open_bytes(bytes);
}

const ReaderWorld& reader_world() {
  static const ReaderWorld shared = [] {
    ReaderWorld w;
    WorldOptions o;
    o.seed = 20;
    o.players = 1500;
    w.world = build_world(o);
    w.bytes = encode_world(w.world);
    w.save = open_bytes(w.bytes);
    // On a repeated uid, emplace would keep the first index.
    for (size_t i = 0; i < w.world.players.size(); ++i)
      w.player_at.emplace(w.world.players[i].record.uid, i);
    for (size_t i = 0; i < w.world.clubs.size(); ++i) w.club_at.emplace(w.world.clubs[i].uid, i);
    return w;
  }();
  return shared;
}

std::unique_ptr<Save> open_changed(World world) {
  return open_bytes(encode_world(world));
}

}  // namespace gamesave::worldgen::testing
