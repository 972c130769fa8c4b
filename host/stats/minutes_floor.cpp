/*
 * Derives a minutes threshold from a pool by scaling its upper-quartile value and clamping the
 * result.
 */
#include "host/stats/minutes_floor.hpp"

#include <algorithm>
#include <cmath>

namespace qv::host::stats {

int64_t minutes_floor_of(std::vector<int64_t> minutes) {
  if (minutes.empty()) return DEFAULT_MINUTES_FLOOR;
  const size_t n = minutes.size();
  // For 8 entries at is 6; if minutes[6] is 2000 the floor is 800.
  const size_t at = std::min(n - 1, 3 * n / 4);
  std::nth_element(minutes.begin(), minutes.begin() + static_cast<std::ptrdiff_t>(at),
                   minutes.end());
  // llround rounds halves away from zero.
  const int64_t floor = std::llround(0.4 * static_cast<double>(minutes[at]));
  return std::clamp(floor, DEFAULT_MINUTES_FLOOR, MAX_MINUTES_FLOOR);
}

}  // namespace qv::host::stats
