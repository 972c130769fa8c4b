#include "host/query/star_index.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"

namespace qv::host::stars {
namespace {

bool index_exists(qv::sqlite::Connection& db, std::string_view index_name) {
  try {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1)");
    stmt.bind(1, index_name);
    return stmt.step() && stmt.column_int(0) != 0;
  } catch (const qv::sqlite::SqliteError&) {
    return false;
  }
}

}  // namespace

void build_index(qv::sqlite::Connection& db, std::string_view index_name, std::string_view batch) {
  if (index_exists(db, index_name)) return;
  try {
    db.exec(batch);
    return;
  } catch (const qv::sqlite::SqliteError&) {
    // A read-only connection: the second connection below writes instead.
  }
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  if (!file || !*file || !qv::utf8::valid(file)) return;
  try {
    // Read-write without create: a snapshot file that has gone stays gone.
    qv::sqlite::Connection writer(file, qv::sqlite::Connection::Mode::ReadWrite,
                                  qv::sqlite::Connection::Threads::OneThread);
    host::apply_busy_timeout(writer);
    writer.exec(batch);
    writer.close();
  } catch (const qv::sqlite::SqliteError&) {
    // Searched without the indexes.
  }
}

}  // namespace qv::host::stars

namespace qv::host::query {

void star_sort_index(qv::sqlite::Connection& db, std::string_view sort_field) {
  std::string rated;
  std::string_view name;
  if (sort_field == "ca") {
    rated = "ca";
    name = "players_ca_stars";
  } else if (sort_field == "pa") {
    rated = reachable_pa_sql();
    name = "players_reach_stars";
  } else if (sort_field == "outlook") {
    rated = "outlook_ca24";
    name = "players_outlook_stars";
  } else {
    return;
  }
  const std::string stars = stars::half_stars_sql(rated);
  // The pair is analysed whole as it is made: the snapshot's statistics
  // predate it, and an index without them looks so selective on gender that
  // the planner would pick it for every gender search and sort through a
  // B-tree. A sampled analysis misjudges gender the same way between two
  // pairs (the outlook's, mostly NULL, against the reachable ability's).
  const std::string batch = fmt::format(
      "CREATE INDEX IF NOT EXISTS {0} ON players(gender, {1} DESC, name_key ASC, {2} ASC);\n"
      "         CREATE INDEX IF NOT EXISTS {0}_all ON players({1} DESC, name_key ASC, {2} ASC);\n"
      "         PRAGMA analysis_limit = 0; ANALYZE {0}; ANALYZE {0}_all;",
      name, stars, UID_ORDER_SQL);
  stars::build_index(db, name, batch);
}

}  // namespace qv::host::query
