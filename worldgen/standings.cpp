/*
 * Draws goals, adds results to running counts and ranks those counts into table rows. The counts
 * live in the caller's Standing objects, and points are derived from wins and draws when the rows
 * are ranked, so no stored total can drift.
 */
#include "worldgen/standings.hpp"

#include <algorithm>

namespace gamesave::worldgen::detail {

int match_goals(Rng& rng, int expected) {
  // Spreads the expectation over six chances: 150 becomes 250 per mille, and six of those average
  // 1.5 goals. The clamp keeps the chance between 33 and 583.
  const uint32_t per_mille = static_cast<uint32_t>(std::clamp(expected, 20, 350) * 1000 / 600);
  int g = 0;
  for (int i = 0; i < 6; ++i) g += rng.chance(per_mille) ? 1 : 0;
  return g;
}

void record_result(Standing& home, Standing& away, int home_goals, int away_goals) {
  ++home.played;
  ++away.played;
  home.goals_for += home_goals;
  home.goals_against += away_goals;
  away.goals_for += away_goals;
  away.goals_against += home_goals;
  if (home_goals > away_goals) {
    ++home.won;
    ++away.lost;
  } else if (home_goals < away_goals) {
    ++away.won;
    ++home.lost;
  } else {
    ++home.drawn;
    ++away.drawn;
  }
}

std::vector<LeagueTableRow> ranked_rows(const std::vector<Standing>& table,
                                        const std::vector<int64_t>& club_uids) {
  std::vector<size_t> ranked(table.size());
  // Sorts indices, not standings, so each still finds its uid in club_uids, which must be at least
  // as long as table.
  for (size_t k = 0; k < ranked.size(); ++k) ranked[k] = k;
  std::sort(ranked.begin(), ranked.end(), [&](size_t x, size_t y) {
    const Standing &p = table[x], &q = table[y];
    if (p.points() != q.points()) return p.points() > q.points();
    const int dp = p.goals_for - p.goals_against, dq = q.goals_for - q.goals_against;
    if (dp != dq) return dp > dq;
    if (p.goals_for != q.goals_for) return p.goals_for > q.goals_for;
    // std::sort is not stable; distinct uids make the order of level clubs definite.
    return club_uids[x] < club_uids[y];
  });
  std::vector<LeagueTableRow> rows;
  rows.reserve(ranked.size());
  for (size_t pos = 0; pos < ranked.size(); ++pos) {
    const Standing& s = table[ranked[pos]];
    rows.push_back(LeagueTableRow{club_uids[ranked[pos]], static_cast<int>(pos) + 1, s.played,
                                  s.won, s.drawn, s.lost, s.goals_for, s.goals_against,
                                  s.points()});
  }
  return rows;
}

}  // namespace gamesave::worldgen::detail
