// The player search's top-performer filter: only the best few percent of one
// position group at one statistic, the threshold taken from the same sorted
// distribution (position group, snapshot floor, no partial season, gender,
// leagues) that the players are then compared against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/lines.hpp"

namespace qv::host::stats {

struct TopPerformers {
  std::string key;
  uint32_t top = 0;  // percent, valid 1 to 50
  std::string group;
  ListPool pool = ListPool::all;
};

// A condition over players with anonymous "?" markers, and the values they
// are bound to in order.
struct SqlCondition {
  std::string sql;
  std::vector<SqlValue> values;
};

inline constexpr std::string_view TOP_RANGE_MESSAGE = "Top performers must be the top 1% to 50%";

// `gender`: the search's gender, none when it covers both.
Result<SqlCondition> top_performers_sql(qv::sqlite::Connection& db,
                                        const std::optional<std::string>& gender,
                                        const TopPerformers& filter);

}  // namespace qv::host::stats
