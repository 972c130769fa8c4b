// League standings for generated seasons: the goals a side scores, the table
// counts one result adds, and the table order. The season's first half and
// the later advances share them, so both give the same figures for a seed.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesave/records.hpp"
#include "worldgen/rng.hpp"

namespace gamesave::worldgen::detail {

struct Standing {
  int played = 0, won = 0, drawn = 0, lost = 0, goals_for = 0, goals_against = 0;
  int points() const { return won * 3 + drawn; }
};

// Goals from an expectation in hundredths: six chances.
int match_goals(Rng& rng, int expected);

// One result into both sides' counts.
void record_result(Standing& home, Standing& away, int home_goals, int away_goals);

// The table rows in order: points, goal difference, goals scored, then the
// lower club uid. club_uids[k] is the club of table[k].
std::vector<LeagueTableRow> ranked_rows(const std::vector<Standing>& table,
                                        const std::vector<int64_t>& club_uids);

}  // namespace gamesave::worldgen::detail
