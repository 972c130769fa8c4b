/*
 * Lookups and SQL fragments that larger queries are put together from. A SQLite error while a
 * lookup's query is prepared or run reads as no value or false, so a snapshot lacking a table or
 * column behaves like one lacking the data. The two functions that return SQL run none of it
 * themselves; the caller places the expression in its own statement.
 */
#include "host/query/building_blocks.hpp"

#include <fmt/format.h>

#include "host/base/has_table.hpp"

namespace qv::host::query {
namespace {

std::optional<int64_t> first_int(qv::sqlite::Statement& stmt) {
  if (!stmt.step()) return std::nullopt;
  return stmt.column_opt_int(0);
}

}  // namespace

std::optional<int64_t> buyer_nation(qv::sqlite::Connection& db,
                                    std::optional<std::string_view> target_club_uid) {
  if (!target_club_uid) return std::nullopt;
  try {
    qv::sqlite::Statement stmt = db.prepare("SELECT nation_id FROM clubs WHERE uid = ?1");
    stmt.bind(1, *target_club_uid);
    return first_int(stmt);
  } catch (const qv::sqlite::SqliteError&) {
    return std::nullopt;
  }
}

// The foreign clause counts when the contract nation differs from the buyer's, the domestic one
// when they are equal and its end date has not passed. A CASE that does not apply yields NULL.
std::string release_sql(std::optional<int64_t> buyer_nation,
                        std::optional<std::string_view> game_date) {
  if (!buyer_nation) return "release_fee";
  std::string date;
  for (char c : game_date.value_or(""))
    if ((c >= '0' && c <= '9') || c == '-') date.push_back(c);
  // The least of the three clauses that are there: each argument of min()
  // is NULL only when all three are, as the least of a set without NULLs
  // is. No subquery, so an index can hold the order it makes.
  const std::string general = "release_fee";
  const std::string foreign = fmt::format(
      "(CASE WHEN contract_nation_id IS NOT NULL AND contract_nation_id <> {} THEN "
      "release_fee_foreign END)",
      *buyer_nation);
  const std::string domestic = fmt::format(
      "(CASE WHEN contract_nation_id = {} AND (release_domestic_until IS NULL OR "
      "release_domestic_until >= '{}') THEN release_fee_domestic END)",
      *buyer_nation, date);
  // SQLite's min() of several arguments is NULL if one of them is, so each argument falls back to
  // the other clauses. With general 50, foreign 30 and domestic NULL it compares 50, 30 and 50 and
  // gives 30.
  return fmt::format("min(coalesce({0}, {1}, {2}), coalesce({1}, {0}, {2}), coalesce({2}, {0}, {1}))",
                     general, foreign, domestic);
}

// The first input set wins: XI fit, then value for money, then the role. A failed XI gain gives
// none and does not fall through to the next.
std::optional<std::string> role_sql_of(qv::sqlite::Connection& db, const RoleInputs& filters,
                                       const RoleSources& sources) {
  if (filters.xi_fit) {
    std::optional<std::string_view> formation;
    if (filters.xi_fit->formation) formation = *filters.xi_fit->formation;
    Result<clubs::XiGain> gain = sources.xi_gain_sql(db, filters.xi_fit->club_uid, formation);
    if (!gain) return std::nullopt;
    return std::move(gain->gain_sql);
  }
  if (filters.value_for_money) return "vm_vfm(uid, 's')";
  if (filters.role_id) {
    const roles::Role* role = sources.role_by_id(*filters.role_id);
    if (!role) return std::nullopt;
    return sources.role_score_sql(*role);
  }
  return std::nullopt;
}

bool has_column(qv::sqlite::Connection& db, std::string_view column) {
  try {
    qv::sqlite::Statement stmt =
        db.prepare("SELECT 1 FROM pragma_table_info('players') WHERE name = ?1");
    stmt.bind(1, column);
    return stmt.step();
  } catch (const qv::sqlite::SqliteError&) {
    return false;
  }
}

std::optional<int64_t> nation_id_named(qv::sqlite::Connection& db, std::string_view nation) {
  // The table name comes from this fixed pair only.
  const std::string_view table = clubs::has_table(db, "nation_names") ? "nation_names" : "players";
  try {
    // Many players share a nation, so one row is enough; skipping NULL ids keeps a row without an
    // id from hiding one that has it.
    qv::sqlite::Statement stmt = db.prepare(fmt::format(
        "SELECT nation_id FROM {} WHERE nation = ?1 AND nation_id IS NOT NULL LIMIT 1", table));
    stmt.bind(1, nation);
    return first_int(stmt);
  } catch (const qv::sqlite::SqliteError&) {
    return std::nullopt;
  }
}

}  // namespace qv::host::query
