// The market-value model: trained on the players whose value the game shows,
// it estimates a value for the others. It only reads the snapshot. Until the
// model lands, it trains on nothing and gives no estimates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite.hpp"
#include "host/shell/error.hpp"

namespace qv::host::valuation {

// The holdout report, stored as meta value_model in this field order.
struct Report {
  std::string version;
  uint64_t trained_on = 0;
  uint64_t holdout = 0;
  double median_factor = 0;
  double within2x = 0;
  double range_low = 0;
  double range_high = 0;
  uint64_t estimated = 0;
};

struct Estimates {
  // (rowid, value in pounds), ascending by rowid, one per estimated player.
  std::vector<std::pair<int64_t, int64_t>> values;
  Report report;
};

// Receives the model's progress, fractions from 0 to at most 0.7.
using Progress = std::function<void(double)>;

// None when there are too few known values to train on.
Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection& db, const Progress& progress);

}  // namespace qv::host::valuation
