// The conditions of a similar-players-by-statistics request: how many, how
// old at most, whether the player's own club is left out, and how close the
// current ability must be ("atLeast", "close"; anything else sets none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::host::stats {

struct ProfileQuery {
  std::optional<uint64_t> limit;  // none: 3; 0 counts as 1, above 100 as 100
  std::optional<int64_t> max_age;
  bool exclude_same_club = false;
  std::optional<std::string> level;
};

}  // namespace qv::host::stats
