#include "host/query/ca_change_pages.hpp"

#include <fmt/format.h>

#include "host/query/player_search.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {

Result<std::optional<PageIds>> ca_change_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled, bool bypass,
                                                   uint32_t limit, uint32_t offset) {
  if (sort.field != SortField::caChange || bypass) return std::optional<PageIds>();
  return capture([&]() -> std::optional<PageIds> {
    keep_ca_changes(db, sort.direction == Direction::asc);
    // The order of CA_CHANGE_SQL's key (NULLs last both ways), then the uid.
    const std::string order =
        sort.direction == Direction::desc
            ? std::string("ca_change_value DESC, ca_change_uid ASC")
            : std::string("(ca_change_value) IS NULL, ca_change_value ASC, ca_change_uid ASC");
    PageIds page;
    page.total = match_count(db, compiled);
    qv::sqlite::Statement stmt = db.prepare(fmt::format(
        "SELECT ca_change_player FROM temp.ca_change_kept WHERE EXISTS (SELECT 1 FROM players "
        "WHERE players.rowid = ca_change_player AND ({})) ORDER BY {} LIMIT {} OFFSET {}",
        compiled.where_sql, order, limit, offset));
    bind_values(stmt, compiled.params);
    while (stmt.step()) page.rowids.push_back(stmt.column_int(0));
    return page;
  });
}

}  // namespace qv::host::query
