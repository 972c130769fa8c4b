// The staff search: a StaffQuery compiled into one WHERE text with its bound
// values and one ORDER BY text over the snapshot's staff table, then counted
// and read one page at a time. No text of the query reaches the SQL: role
// expressions come from the staff role table, a sort field is written as the
// fixed list's own constant, and every value is bound, in the order the
// conditions are assembled, to both the count and the page statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/staff_query.hpp"
#include "host/stats/lines.hpp"

namespace qv::host {
class AppState;
}

namespace qv::host::staff {

using Json = nlohmann::ordered_json;

struct StaffSql {
  std::string where;                    // the conditions joined with " AND ", or "1"
  std::vector<stats::SqlValue> values;  // for the where's "?" markers, in order
  std::string order_by;
  std::string role_score;  // the role's score expression, or "NULL"
  std::string interest;    // the interest expression, or "NULL"
};

std::string count_sql(const StaffSql& sql);
// The page statement: its fifteen columns, the order made total by the
// numeric uid, limit and offset written as numbers.
std::string page_sql(const StaffSql& sql, uint32_t limit, uint32_t offset);

// Checks the query and compiles it, in the order of its refusals: the page
// size, the role, the interest club (registering vm_staff_interest for it and
// the game date) and level, the minimum score and the sort field. A star sort
// by ability first makes sure the index staff_ca_star_levels exists.
// `list_members` is the JSON array of the staff list's uids when the query
// names a list.
Result<StaffSql> compile(qv::sqlite::Connection& db, const StaffQuery& query,
                         const std::optional<std::string>& game_date,
                         const std::optional<std::string>& list_members);

// One page, {"rows", "total", "offset"}: compile, count, read the page. A row
// that does not read (a value of another storage class than its column's)
// fails the whole page with DATABASE.
Result<Json> query_in(qv::sqlite::Connection& db, const StaffQuery& query,
                      const std::optional<std::string>& game_date,
                      const std::optional<std::string>& list_members);

// The uids of the active career's staff list `list_id` as a JSON array text,
// read holding the catalog lock, which is released on return: NO_SNAPSHOT or
// NO_CAREER without a career, NOT_FOUND for a list of another career.
Result<std::string> list_members(AppState& state, const std::string& list_id);

}  // namespace qv::host::staff
