#include "host/query/scored_indexes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/star_index.hpp"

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
    "ANALYZE temp.ca_change_kept;";

constexpr std::string_view ASCENDING_SQL =
    "CREATE INDEX IF NOT EXISTS temp.ca_change_kept_asc ON ca_change_kept ((ca_change_value) "
    "IS NULL, ca_change_value, ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept_asc;";

bool has_temp(qv::sqlite::Connection& db, std::string_view name) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT EXISTS (SELECT 1 FROM temp.sqlite_master WHERE name = ?)");
  stmt.bind(1, name);
  return stmt.step() && stmt.column_int(0) != 0;
}

}  // namespace

std::string model_inputs_index_sql() {
  // Gender first (every search's first condition), then the club columns
  // the target's own players are told by, the rest of the interest model's
  // inputs, the prices of value for money, the contract columns the approach
  // filter reads for a target's nation, and the uid the CA change and the
  // tie-break read. Nothing in it leads an order or a range, so the plain
  // searches keep their own indexes.
  return fmt::format(
      "CREATE INDEX IF NOT EXISTS {} ON players(gender, club_uid, loan_parent_uid, on_loan, ca, "
      "rep_current, age, club_join_date, contract_start, club_state, club_reputation, wage, "
      "value_state, value, loan_unavailable, contract_type, contract_end, contract_nation_id, "
      "future_move, uid)",
      MODEL_INPUTS_INDEX);
}

std::string role_positions_sql(const roles::Role& role) {
  std::string terms;
  for (std::string_view code : role.positions) {
    const auto known = std::find(POSITION_CODES.begin(), POSITION_CODES.end(), code);
    if (known == POSITION_CODES.end()) continue;
    if (!terms.empty()) terms += " OR ";
    terms += fmt::format("+pos_{} >= 15", *known);
  }
  return terms.empty() ? terms : "(" + terms + ")";
}

std::optional<RoleIndex> role_index_for(std::string_view order_by, std::string_view positions_sql,
                                        bool by_gender) {
  if (positions_sql.empty()) return std::nullopt;
  for (std::string_view word : {"SELECT", "vm_", "+(", "temp."})
    if (order_by.find(word) != std::string_view::npos) return std::nullopt;
  const std::string keyed = fmt::format("{}\n{}", order_by, positions_sql);
  RoleIndex index;
  index.name =
      fmt::format("players_role_{:016x}{}", order_text_hash(keyed), by_gender ? "" : "_all");
  index.create_sql = fmt::format("CREATE INDEX IF NOT EXISTS {} ON players({}{}) WHERE {}",
                                 index.name, by_gender ? "gender, " : "", order_by, positions_sql);
  return index;
}

void ensure_role_index(qv::sqlite::Connection& db, std::string_view order_by,
                       std::string_view positions_sql, bool by_gender) {
  const std::optional<RoleIndex> index = role_index_for(order_by, positions_sql, by_gender);
  if (!index) return;
  stars::build_index(
      db, index->name,
      fmt::format("{};\nPRAGMA analysis_limit = 0; ANALYZE {};", index->create_sql, index->name));
}

void drop_kept_ca_changes(qv::sqlite::Connection& db) {
  db.exec("DROP TABLE IF EXISTS temp.ca_change_kept;");
}

void keep_ca_changes(qv::sqlite::Connection& db, bool ascending_order) {
  // The descending index is made last, so a table without it is half made
  // and never taken for the kept one.
  if (!has_temp(db, "ca_change_kept_desc")) {
    drop_kept_ca_changes(db);
    try {
      db.exec(KEEP_SQL);
    } catch (const qv::sqlite::SqliteError&) {
      drop_kept_ca_changes(db);
      throw;
    }
  }
  if (ascending_order && !has_temp(db, "ca_change_kept_asc")) db.exec(ASCENDING_SQL);
}

std::string ca_change_at_least_sql() {
  return "rowid IN (SELECT ca_change_player FROM temp.ca_change_kept WHERE ca_change_value >= ?)";
}

}  // namespace qv::host::query
