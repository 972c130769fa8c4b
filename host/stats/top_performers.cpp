/*
 * Turns a top-performer filter into an SQL condition on a player's uid. The filter is checked
 * first, then a threshold is read off the sorted distribution, and the subquery keeps the lines
 * that reach it. Failures come back in the Result.
 */
#include "host/stats/top_performers.hpp"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "host/base/fragments.hpp"

namespace qv::host::stats {

Result<SqlCondition> top_performers_sql(qv::sqlite::Connection& db,
                                        const std::optional<std::string>& gender,
                                        const TopPerformers& filter) {
  const StatDef* def = stat(filter.key);
  if (!def)
    return AppError::coded(codes::INVALID_QUERY, fmt::format("Unknown stat {}", filter.key));
  if (std::find(POSITION_GROUPS.begin(), POSITION_GROUPS.end(), filter.group) ==
      POSITION_GROUPS.end())
    return AppError::coded(codes::INVALID_QUERY,
                           fmt::format("Unknown position group {}", filter.group));
  if (filter.top < 1 || filter.top > 50)
    return AppError::coded(codes::INVALID_QUERY, std::string(TOP_RANGE_MESSAGE));

  Result<Distribution> d = distribution(db, gender, filter.group, *def, filter.pool);
  if (!d) return std::move(d).error();
  const std::vector<double>& values = **d;
  const size_t n = values.size();
  // With no values there is no threshold, and the condition "0" matches nobody.
  if (n == 0) return SqlCondition{"0", {}};

  // k = ceil(n * top / 100), at least 1.
  const size_t k = std::max<size_t>(1, (n * filter.top + 99) / 100);
  // With n = 250 and top = 5, k is 1349 / 100 = 13: the bound is values[237], or values[12] where
  // lower is better. Players level with the bound all pass, so more than k may match.
  const double bound =
      def->lower_is_better ? values[std::min(k, n) - 1] : values[n > k ? n - k : 0];

  std::optional<std::string> leagues;
  if (filter.pool == ListPool::topLeagues) {
    // A search over both genders uses the men's top leagues.
    Result<std::vector<std::string>> top = top_leagues(db, gender.value_or("Male"));
    if (!top) return std::move(top).error();
    leagues = json_text_array(*top);
  }
  SqlCondition out;
  out.sql = fmt::format(
      "uid IN (SELECT a.uid FROM player_stats a WHERE a.pos_group = ? AND a.minutes >= {} AND NOT "
      "{} AND (? IS NULL OR a.gender = ?)\n"
      "             AND (? IS NULL OR a.league IN (SELECT value FROM json_each(?))) AND {} {} ?)",
      query::STATS_FLOOR_SQL, partial_sql("a"), sql_value(*def, "a"),
      def->lower_is_better ? "<=" : ">=");
  const SqlValue g = gender ? SqlValue(*gender) : SqlValue(nullptr);
  const SqlValue l = leagues ? SqlValue(*leagues) : SqlValue(nullptr);
  // In the order of the markers; gender and leagues appear twice, for the NULL test and the
  // comparison.
  out.values = {filter.group, g, g, l, l, bound};
  return out;
}

}  // namespace qv::host::stats
