#include "host/query/sort_index.hpp"

#include <sqlite3.h>

#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "host/query/star_index.hpp"

namespace qv::host::query {
namespace {

bool index_exists(qv::sqlite::Connection& db, std::string_view name) {
  try {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1)");
    stmt.bind(1, name);
    return stmt.step() && stmt.column_int(0) != 0;
  } catch (const qv::sqlite::SqliteError&) {
    return false;
  }
}

// Whether SQLite gives the order without a sort of its own.
bool served(qv::sqlite::Connection& db, std::string_view order_by, bool by_gender) {
  try {
    qv::sqlite::Statement plan =
        db.prepare(fmt::format("EXPLAIN QUERY PLAN SELECT rowid FROM players{} ORDER BY {} LIMIT 1",
                               by_gender ? " WHERE gender = ?1" : "", order_by));
    if (by_gender) plan.bind(1, "Male");
    while (plan.step())
      if (plan.column_text(3).find("TEMP B-TREE") != std::string::npos) return false;
    return true;
  } catch (const qv::sqlite::SqliteError&) {
    return true;  // nothing to build on a question that fails
  }
}

std::string file_of(qv::sqlite::Connection& db) {
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return file ? file : "";
}

// Orders of a file that need nothing more: an index already serves them, or
// making one failed. A search in such an order asks SQLite nothing again.
struct Settled {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> orders;
};

Settled& settled() {
  static Settled* s = new Settled;  // never destroyed: searches may run at exit
  return *s;
}

void settle(const std::pair<std::string, std::string>& key) {
  Settled& s = settled();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.orders.insert(key);
}

}  // namespace

uint64_t order_text_hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

bool leads_with_gender(std::string_view where_sql) {
  constexpr std::string_view GENDER = "gender = ?";
  return where_sql == GENDER ||
         (where_sql.starts_with(GENDER) && where_sql.substr(GENDER.size()).starts_with(" AND "));
}

std::optional<SortIndex> sort_index_for(std::string_view order_by, bool by_gender) {
  // Index expressions may not hold subqueries or the host's own functions
  // (the writing connection has none), and a bypassed order is meant to be
  // sorted.
  for (std::string_view word : {"SELECT", "vm_", "+(", "temp."})
    if (order_by.find(word) != std::string_view::npos) return std::nullopt;
  SortIndex index;
  index.name =
      fmt::format("players_order_{:016x}{}", order_text_hash(order_by), by_gender ? "" : "_all");
  index.create_sql = fmt::format("CREATE INDEX IF NOT EXISTS {} ON players({}{})", index.name,
                                 by_gender ? "gender, " : "", order_by);
  return index;
}

void ensure_sort_index(qv::sqlite::Connection& db, std::string_view order_by, bool by_gender) {
  const std::optional<SortIndex> index = sort_index_for(order_by, by_gender);
  if (!index) return;
  const std::pair<std::string, std::string> key{file_of(db), index->name};
  {
    Settled& s = settled();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.orders.contains(key)) return;
  }
  if (index_exists(db, index->name)) return;
  if (served(db, order_by, by_gender)) {
    settle(key);
    return;
  }
  // Analysed whole as it is made, as the star indexes are: without its
  // statistics the planner misjudges a gender-led index.
  stars::build_index(
      db, index->name,
      fmt::format("{};\nPRAGMA analysis_limit = 0; ANALYZE {};", index->create_sql, index->name));
  if (!index_exists(db, index->name)) settle(key);
}

}  // namespace qv::host::query
