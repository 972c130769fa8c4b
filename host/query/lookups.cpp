/*
 * Runs the read queries behind the pickers for nations, clubs and a club's teams, and turns nation
 * and club rows into JSON. Each query runs inside capture, so an error thrown while preparing,
 * stepping or reading a required column comes back as a failed Result and not as a partly filled
 * list. The club search works out its key, pattern and short-name matches before its statement,
 * which binds all three.
 */
#include "host/query/lookups.hpp"

#include "host/base/first_column_texts.hpp"
#include "host/base/like_pattern.hpp"
#include "host/base/required_columns.hpp"
#include "host/base/search_key.hpp"
#include "host/core/white_space.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/search_text.hpp"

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

Result<std::vector<ClubHit>> search_clubs(qv::sqlite::Connection& db, std::string_view text) {
  const std::string key = search_key(text::trim_white_space(text));
  // The key is used twice: escaped inside the pattern for the containing match, and plain as ?2 to
  // rank exact names first.
  const std::string pattern = like_contains(key);
  // SQLite fails a LIKE whose pattern is over its length limit, so this check has to come before
  // the statement for the caller to get a query error.
  if (std::optional<AppError> refused = refuse_long_pattern(db, pattern)) return *refused;
  // Clubs whose short name holds the text, which their name key may not.
  const std::string by_short_name = clubs_matching(db, text);
  return capture([&] {
    // IS, not =: a club without a short name is no exact match, where = would
    // make the term NULL and sort the club after every club that has one.
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT c.uid, c.name, c.gender, c.reputation,\n"
        "(SELECT count(*) FROM players p WHERE p.club_uid = c.uid) AS n\n"
        "FROM clubs c WHERE c.name_key LIKE ?1 ESCAPE '\\' OR c.uid IN (SELECT value FROM "
        "json_each(?4))\n"
        "ORDER BY (c.name_key = ?2 OR lower(c.short_name) IS ?2) DESC, n > 0 DESC, c.reputation "
        "DESC NULLS LAST LIMIT ?3");
    stmt.bind(1, pattern).bind(2, key).bind(3, SEARCH_CLUBS_LIMIT).bind(4, by_short_name);
    std::vector<ClubHit> out;
    while (stmt.step())
      out.push_back({std::string(required_text(stmt, 0)), std::string(required_text(stmt, 1)),
                     optional_text(stmt, 2), stmt.column_int_or_null(3), required_int(stmt, 4)});
    return out;
  });
}

Result<std::vector<std::string>> squad_teams(qv::sqlite::Connection& db,
                                             std::string_view club_uid) {
  // Preparing the statement below would fail on a missing column, so the column is looked for
  // first.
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
  // An absent value is written as null, so the object has the same keys for each club.
  out["gender"] = club.gender ? Json(*club.gender) : Json(nullptr);
  out["reputation"] = club.reputation ? Json(*club.reputation) : Json(nullptr);
  out["players"] = club.players;
  return out;
}

}  // namespace qv::host::query
