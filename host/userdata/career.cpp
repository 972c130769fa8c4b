/*
 * Reads one careers row by id into a Career and writes a Career as a JSON object with camelCase
 * keys. The read runs inside capture, which makes its outcome the Result.
 */
#include "host/userdata/career.hpp"

#include "host/core/or_null.hpp"

namespace qv::host::userdata {

Result<std::optional<Career>> career(qv::sqlite::Connection& catalog, const std::string& id) {
  return capture([&]() -> std::optional<Career> {
    auto stmt = catalog.prepare(
        "SELECT id, name, manager_name, club_name, confirmed FROM careers WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    Career out;
    out.id = stmt.column_text(0);
    out.name = stmt.column_text(1);
    // A null column leaves the optional empty, which stays distinct from a stored empty string.
    if (!stmt.is_null(2)) out.manager_name = stmt.column_text(2);
    if (!stmt.is_null(3)) out.club_name = stmt.column_text(3);
    out.confirmed = stmt.column_int(4) != 0;
    return out;
  });
}

void to_json(nlohmann::ordered_json& out, const Career& career) {
  out = nlohmann::ordered_json::object();
  out["id"] = career.id;
  out["name"] = career.name;
  out["managerName"] = or_null(career.manager_name);
  out["clubName"] = or_null(career.club_name);
  out["confirmed"] = career.confirmed;
}

}  // namespace qv::host::userdata
