#include "host/query/lookups.hpp"

#include "host/query/building_blocks.hpp"
#include "host/query/first_column_texts.hpp"
#include "host/query/required_columns.hpp"

namespace qv::host::query {

using Json = nlohmann::ordered_json;

Result<std::vector<NationCount>> nations(qv::sqlite::Connection& db) {
  return capture([&] {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT nation, count(*) FROM players WHERE nation IS NOT NULL GROUP BY nation ORDER BY 2 "
        "DESC, 1");
    std::vector<NationCount> out;
    while (stmt.step()) out.push_back({std::string(required_text(stmt, 0)), required_int(stmt, 1)});
    return out;
  });
}

Result<std::vector<std::string>> squad_teams(qv::sqlite::Connection& db,
                                             std::string_view club_uid) {
  if (!has_column(db, "team_label")) return std::vector<std::string>();
  return capture([&] {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT team_label FROM players WHERE club_uid = ?1 AND team_label IS NOT NULL GROUP BY "
        "team_label ORDER BY min(coalesce(team_slot, 99)), team_label");
    stmt.bind(1, club_uid);
    return first_column_texts(stmt);
  });
}

Json to_json(const NationCount& nation) {
  Json out = Json::object();
  out["name"] = nation.name;
  out["players"] = nation.players;
  return out;
}

Json to_json(const ClubHit& club) {
  Json out = Json::object();
  out["uid"] = club.uid;
  out["name"] = club.name;
  out["gender"] = club.gender ? Json(*club.gender) : Json(nullptr);
  out["reputation"] = club.reputation ? Json(*club.reputation) : Json(nullptr);
  out["players"] = club.players;
  return out;
}

}  // namespace qv::host::query
