#include "host/query/ca_change_pages.hpp"

#include <fmt/format.h>

#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {
namespace {

// Each player's change as CA_CHANGE_SQL gives it (the baseline's uid is its
// key, so the join finds the subquery's one row), his uid as the tie-break
// reads it, and his row. Its names are none of the players table's, so the
// search's condition inside the lookup below reads the players row alone.
constexpr std::string_view KEEP_SQL =
    "CREATE TEMP TABLE ca_change_kept (ca_change_player INTEGER PRIMARY KEY, ca_change_value, "
    "ca_change_uid INTEGER);\n"
    "INSERT INTO temp.ca_change_kept SELECT players.rowid, players.ca - b.ca, CAST(players.uid "
    "AS INTEGER) FROM players LEFT JOIN temp.ca_base b ON b.uid = players.uid;\n"
    "CREATE INDEX temp.ca_change_kept_desc ON ca_change_kept (ca_change_value DESC, "
    "ca_change_uid);\n"
    "CREATE INDEX temp.ca_change_kept_asc ON ca_change_kept ((ca_change_value) IS NULL, "
    "ca_change_value, ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept;";

bool kept(qv::sqlite::Connection& db) {
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT EXISTS (SELECT 1 FROM temp.sqlite_master WHERE name = 'ca_change_kept_asc')");
  return stmt.step() && stmt.column_int(0) != 0;
}

}  // namespace

void drop_kept_ca_changes(qv::sqlite::Connection& db) {
  db.exec("DROP TABLE IF EXISTS temp.ca_change_kept;");
}

Result<std::optional<PageIds>> ca_change_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled, bool bypass,
                                                   uint32_t limit, uint32_t offset) {
  if (sort.field != SortField::caChange || bypass) return std::optional<PageIds>();
  return capture([&]() -> std::optional<PageIds> {
    if (!kept(db)) {
      // Half a table is never taken for the kept one.
      drop_kept_ca_changes(db);
      try {
        db.exec(KEEP_SQL);
      } catch (const qv::sqlite::SqliteError&) {
        drop_kept_ca_changes(db);
        throw;
      }
    }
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
