/*
 * Prints where the team scan over the game_db bytes departs from the planted, non-decoy team
 * texts; it asserts nothing and reports on standard output. It stops at the first mismatch, then
 * scans again to locate the last few hits.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "gamesave/format.hpp"
#include "gamesave/worldgen/readers_world.hpp"
#include "importer/readers/team_records.hpp"
namespace gamesave::worldgen {
TEST(Dbg, Bytes) {
  const auto& rw = testing::reader_world();
  SaveContext& ctx = rw.save->context();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  size_t end = ctx.name_pools().end_offset;
  std::cout << "pools " << ctx.name_pools().offset << " persons " << end << "\n";
  auto all = qv::importer::team_hits(db.bytes(), end);
  std::vector<const TeamText*> planted;
  for (auto& t : rw.world.team_texts) if (!t.decoy) planted.push_back(&t);
  std::cout << all.size() << " vs " << planted.size() << "\n";
  for (size_t i = 0; i < all.size(); ++i) if (i >= planted.size() || all[i].team_id != planted[i]->team_id) {
    std::cout << "at " << i << " hit " << all[i].team_id << " type " << int(all[i].type) << " name " << (all[i].name ? std::string(*all[i].name) : "-") << "\n"; break; }
  size_t prev = 0;
  for (size_t b = 31000; b < end; ++b) {
    // Rescans the whole prefix for each end b; a rise in the count means the newest hit first fits
    // at this end.
    size_t n = qv::importer::team_hits(db.bytes(), b).size();
    if (n != prev) { if (n > all.size() - 3) { auto h = qv::importer::team_hits(db.bytes(), b).back(); std::cout << "hit at " << b - 15 << " id " << h.team_id << "\n";} prev = n; }
  }
}
}
