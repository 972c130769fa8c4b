/*
 * Answers two read-only questions about players, building the JSON reply from their rows.
 * player_roles reads one row, projects its attributes and passes the current and projected maps to
 * best_roles together. squad_benchmarks loads a club's players once, then scores them in memory
 * role by role, so a single SQL pass serves the whole role table. Both run inside capture, which
 * hands back either the reply or the error.
 */
#include "host/models/roles_queries.hpp"

#include <algorithm>
#include <compare>
#include <optional>
#include <vector>

#include "host/base/required_columns.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::roles {

namespace {

using Json = nlohmann::ordered_json;

Json map_json(const AttributeMap& map) {
  // Starts as an object so that an empty map is written as {} and not as null.
  Json out = Json::object();
  for (const auto& [name, value] : map) out[name] = value;
  return out;
}

// Growth stops at an adjusted age of 27, as in the projection.
bool at_potential(std::optional<int64_t> ca, std::optional<int64_t> pa, std::optional<int64_t> age,
                  bool goalkeeper) {
  // With ca or pa unknown, or ca already at pa, there is no growth to show. With room left but no
  // age, the answer is false.
  if (!ca || !pa || *ca >= *pa) return true;
  if (!age) return false;
  // Goalkeepers count as two years younger: one aged 28 adjusts to 26 and is still growing, one
  // aged 29 adjusts to 27 and has stopped. Others stop at 27.
  return (goalkeeper ? *age - 2 : *age) >= 27;
}

// Holds owned, parsed copies, because the statement moves on to the next row and the JSON would
// otherwise be parsed again for each role.
struct SquadRow {
  std::string uid;
  std::optional<std::string> name;
  AttributeMap attributes;
  PositionMap positions;
};

// row points into the squad vector, which must not grow or be reordered while candidates are in
// use.
struct Candidate {
  double score;
  const SquadRow* row;
};

}  // namespace

Result<Json> player_roles(qv::sqlite::Connection& db, const std::string& uid) {
  return capture([&]() -> Result<Json> {
    auto stmt = db.prepare(
        "SELECT attributes_json, positions_json, ca, pa, age FROM players WHERE uid = ?1");
    stmt.bind(1, uid);
    if (!stmt.step()) return AppError::coded(codes::NOT_FOUND, std::string(PLAYER_NOT_FOUND));
    const AttributeMap attributes = json_numbers(query::optional_text(stmt, 0));
    const PositionMap positions = json_numbers(query::optional_text(stmt, 1));
    const auto ca = stmt.column_int_or_null(2), pa = stmt.column_int_or_null(3),
               age = stmt.column_int_or_null(4);
    // Decided once and given to both project and at_potential, so the flag and the projected
    // values rest on the same age adjustment.
    const bool goalkeeper = counts_as_goalkeeper(positions);
    const AttributeMap projected = project(attributes, ca, pa, age, goalkeeper);

    Json fits = Json::array();
    for (const RoleFit& fit : best_roles(attributes, projected, positions))
      fits.push_back(to_json(fit));
    Json out;
    out["roles"] = std::move(fits);
    out["projected"] = map_json(projected);
    out["atPotential"] = at_potential(ca, pa, age, goalkeeper);
    return out;
  });
}

Result<Json> squad_benchmarks(qv::sqlite::Connection& db, const std::string& club_uid) {
  return capture([&]() -> Result<Json> {
    // Rowid order made explicit: it is the order the club index returns and
    // the one that breaks ties.
    auto stmt = db.prepare(
        "SELECT uid, name, club_name, attributes_json, positions_json FROM players "
        "WHERE club_uid = ?1 ORDER BY rowid");
    stmt.bind(1, club_uid);
    std::vector<SquadRow> squad;
    std::optional<std::string> club_name;
    while (stmt.step()) {
      // Takes the first name that isn't null, in rowid order. A club with no players still gets a
      // reply, with a null name and no roles.
      if (!club_name) club_name = query::optional_text(stmt, 2);
      squad.push_back(SquadRow{std::string(query::required_text(stmt, 0)),
                               query::optional_text(stmt, 1),
                               json_numbers(query::optional_text(stmt, 3)),
                               json_numbers(query::optional_text(stmt, 4))});
    }

    Json roles = Json::array();
    std::vector<Candidate> candidates;
    for (const Role& role : ROLES) {
      candidates.clear();
      for (const SquadRow& row : squad) {
        if (role.positions.empty() || row.positions.empty()) continue;
        std::optional<double> known = familiarity(role, row.positions);
        if (!known || *known < 15) continue;
        std::optional<double> fit = raw_fit(role.id, row.attributes);
        if (!fit) continue;
        // Rounded before sorting, so ties are judged on the score shown: 71.24 and 71.16 both
        // become 71.2, and the lower rowid goes first.
        candidates.push_back(Candidate{scores::round1(*fit * familiarity_factor(known)), &row});
      }
      if (candidates.empty()) continue;
      // strong_order is a total order even over NaN, which the sort needs; stability keeps the
      // rowid order among equals.
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Candidate& a, const Candidate& b) {
                         return std::strong_order(a.score, b.score) > 0;
                       });
      // The level averages up to three scores and divides by how many there are: 80 and 70 give
      // 75. With 80, 75.5, 70 and 60 it is 225.5 / 3, rounded to 75.2, while count is 4.
      const size_t counted = std::min<size_t>(candidates.size(), 3);
      double sum = 0;
      for (size_t i = 0; i < counted; ++i) sum += candidates[i].score;

      Json benchmark;
      benchmark["id"] = role.id;
      benchmark["best"] = candidates[0].score;
      benchmark["bestUid"] = candidates[0].row->uid;
      benchmark["bestName"] = or_null(candidates[0].row->name);
      benchmark["second"] = candidates.size() > 1 ? Json(candidates[1].score) : Json(nullptr);
      benchmark["level"] = scores::round1(sum / static_cast<double>(counted));
      benchmark["count"] = candidates.size();
      roles.push_back(std::move(benchmark));
    }

    Json out;
    out["clubUid"] = club_uid;
    out["clubName"] = or_null(club_name);
    out["roles"] = std::move(roles);
    return out;
  });
}

}  // namespace qv::host::roles
