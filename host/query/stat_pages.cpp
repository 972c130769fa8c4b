/*
 * Produces one page of players sorted by a statistic, reading player_stats in the order of an
 * index made on first use. Players with a usable value come first, in the order of that value;
 * when they do not fill the page, the remaining places go to the other matching players by uid.
 * The two queries split the players on the same value expression, so nobody is listed twice or
 * lost between pages. An empty optional means that this path does not apply.
 */
#include "host/query/stat_pages.hpp"

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/base/has_table.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/star_index.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::query {
namespace {

// The text with every "player_stats." qualifier dropped.
std::string unqualified(std::string text) {
  constexpr std::string_view QUALIFIER = "player_stats.";
  // The search resumes where the erased text stood: "player_stats.minutes >= 90" becomes "minutes
  // >= 90".
  for (size_t at = text.find(QUALIFIER); at != std::string::npos; at = text.find(QUALIFIER, at))
    text.erase(at, QUALIFIER.size());
  return text;
}

std::vector<int64_t> rowids_of(qv::sqlite::Statement& stmt) {
  std::vector<int64_t> out;
  while (stmt.step()) out.push_back(stmt.column_int(0));
  return out;
}

}  // namespace

Result<std::optional<PageIds>> stat_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                              const Compiled& compiled, bool bypass, uint32_t limit,
                                              uint32_t offset) {
  if (sort.field != SortField::stat || !sort.attribute || bypass || compiled.costly_filters)
    return std::optional<PageIds>();
  const stats::StatDef* def = stats::stat(*sort.attribute);
  if (!def || !clubs::has_table(db, "player_stats")) return std::optional<PageIds>();
  return capture([&]() -> std::optional<PageIds> {
    // Every statement is done before an index is made: the writing
    // connection waits for this one's readers.
    int64_t floor = 90;
    {
      // The inner block destroys this statement after its single step, which ends its read before
      // build_index runs.
      qv::sqlite::Statement floor_read = db.prepare(fmt::format("SELECT {}", STATS_FLOOR_SQL));
      if (floor_read.step()) floor = floor_read.column_int(0);
    }
    // The player's sort value as the order's subquery gives it, over his
    // row, with the columns unqualified as an index expression has them.
    const std::string value = unqualified(
        fmt::format("(CASE WHEN player_stats.minutes >= {} AND NOT {} THEN {} END)", floor,
                    stats::partial_sql("player_stats"), stats::sql_value(*def, "player_stats")));
    // Fewer is better: the direction turns round.
    const bool ascending = (sort.direction == Direction::asc) != def->lower_is_better;
    // A descending sort on a lower-is-better statistic gives false != true, hence ASC. The floor
    // is written in as a literal because an index expression cannot hold bound parameters.
    const std::string order =
        fmt::format("{} {}, CAST(uid AS INTEGER) ASC", value, ascending ? "ASC" : "DESC");
    // The name hashes the whole order text, so another floor, statistic or direction leads to
    // another index.
    const std::string index = fmt::format("player_stats_order_{:016x}", order_text_hash(order));
    stars::build_index(db, index,
                       fmt::format("CREATE INDEX IF NOT EXISTS {0} ON player_stats({1});\n"
                                   "PRAGMA analysis_limit = 0; ANALYZE {0};",
                                   index, order));

    PageIds page;
    page.total = match_count(db, compiled);
    // Yields NULL for a player the filter rejects, which the outer "r IS NOT NULL" then drops,
    // while player_stats stays the table that sets the order.
    const std::string player = fmt::format(
        "(SELECT players.rowid FROM players WHERE players.uid = player_stats.uid AND ({}))",
        compiled.where_sql);
    qv::sqlite::Statement counted = db.prepare(
        fmt::format("SELECT {} AS r FROM player_stats WHERE {} IS NOT NULL AND r IS NOT NULL "
                    "ORDER BY {} LIMIT {} OFFSET {}",
                    player, value, order, limit, offset));
    bind_values(counted, compiled.params);
    page.rowids = rowids_of(counted);
    if (page.rowids.size() == limit) return page;

    // Past the players with a value: the rest in uid order.
    uint32_t rest_offset = 0;
    if (offset > 0) {
      // Counts the players the first query could return without a limit. With 120 of them, offset
      // 100 and limit 50 give 20 rows there and a rest_offset of 0; offset 150 gives none and a
      // rest_offset of 30.
      qv::sqlite::Statement with_value = db.prepare(fmt::format(
          "SELECT count(*) FROM player_stats WHERE {} IS NOT NULL AND EXISTS (SELECT 1 FROM "
          "players WHERE players.uid = player_stats.uid AND ({}))",
          value, compiled.where_sql));
      bind_values(with_value, compiled.params);
      with_value.step();
      const int64_t before = with_value.column_int(0);
      // Only one step was made, so the reset ends the read before the next index is made.
      with_value.reset();
      rest_offset = offset > before ? static_cast<uint32_t>(offset - before) : 0;
    }
    ensure_sort_index(db, "CAST(uid AS INTEGER) ASC", leads_with_gender(compiled.where_sql));
    // Covers players with no player_stats row as well as those whose value is NULL. The limit is
    // above zero here, since a full page has already returned.
    qv::sqlite::Statement rest = db.prepare(fmt::format(
        "SELECT rowid FROM players WHERE ({}) AND NOT EXISTS (SELECT 1 FROM player_stats WHERE "
        "player_stats.uid = players.uid AND {} IS NOT NULL) ORDER BY CAST(uid AS INTEGER) ASC "
        "LIMIT {} "
        "OFFSET {}",
        compiled.where_sql, value, limit - page.rowids.size(), rest_offset));
    bind_values(rest, compiled.params);
    for (const int64_t rowid : rowids_of(rest)) page.rowids.push_back(rowid);
    return page;
  });
}

}  // namespace qv::host::query
