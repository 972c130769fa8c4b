// The least minutes for a season's statistics to count, from the minutes of
// a pool of seasons: 0.4 times the upper quartile, within 90 to 900. The
// snapshot's floor (meta stats_floor) and every pool's floor use this rule.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::host::stats {

inline constexpr int64_t DEFAULT_MINUTES_FLOOR = 90;
inline constexpr int64_t MAX_MINUTES_FLOOR = 900;

// The minutes in any order; 90 for none.
int64_t minutes_floor_of(std::vector<int64_t> minutes);

}  // namespace qv::host::stats
