// The priced sample behind the value-for-money chart: every player a compiled
// search matches, highest current ability first (ties by uid), with the price
// the chart's basis asks for. The chart spreads its points over this list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"

namespace qv::host::query {

struct SampleRow {
  std::string uid;
  std::optional<std::string> name;
  // The accepted market value when the basis is exactly "value", else the
  // wage; none without one.
  std::optional<int64_t> price;
};

// Binds the compiled values in order; the first statement or row that fails
// ends it with its database error and no rows.
Result<std::vector<SampleRow>> vfm_sample(qv::sqlite::Connection& db, const Compiled& compiled,
                                          std::string_view basis);

}  // namespace qv::host::query
