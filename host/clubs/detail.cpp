/*
 * Builds the record of one club from the snapshot and writes it as JSON. The club's row comes
 * first, then one pass over its players yields both the squad list and the smaller pool of
 * candidates, which best_xi places in the slots of the chosen formation. A tried player has to
 * join that pool before the eleven is picked, and the plan has to exist before the league
 * comparison that takes it. Missing values stay empty optionals along the way and turn into null
 * in the JSON. Failures of the main steps end the build, while the facility and league lookups
 * fall back to nothing.
 */
#include "host/clubs/detail.hpp"

#include <numeric>

#include <fmt/format.h>

#include "host/clubs/formations.hpp"
#include "host/clubs/health.hpp"
#include "host/clubs/helpers.hpp"
#include "host/clubs/league_depth.hpp"
#include "host/clubs/nation_names.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/models/roles_queries.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

// A candidate's attributes and positions from the two JSON columns,
// projected to his potential when asked.
Candidate candidate_of(std::string uid, std::optional<std::string> name, std::optional<int64_t> ca,
                       std::optional<int64_t> pa, std::optional<int64_t> age,
                       std::optional<std::string> attributes, std::optional<std::string> positions,
                       bool at_potential) {
  // Positions are parsed here because the projection below needs them to tell a goalkeeper from an
  // outfield player. pa and age matter only to that projection and are not kept.
  Candidate out{std::move(uid), std::move(name), ca, json_numbers(std::move(attributes)),
                json_numbers(std::move(positions))};
  if (at_potential)
    out.attributes =
        roles::project(out.attributes, ca, pa, age, roles::counts_as_goalkeeper(out.positions));
  return out;
}

// Filled by position in club_row, so the fields must stay in the order of its SELECT. Facilities
// and league are missing here on purpose of the build: detail looks them up separately, where a
// failure does not cost the whole record.
struct ClubRow {
  std::optional<std::string> name;
  std::optional<int64_t> nation_id, reputation, league_position;
  std::optional<std::string> finance_month;
  std::optional<int64_t> balance, transfer_budget, transfer_budget_allocated, wage_budget,
      wage_payroll;
  std::optional<std::string> corporate_facilities;
};

// Nothing means the uid is no club, which detail turns into NOT_FOUND. A failed query throws
// instead and is left to the capture there.
std::optional<ClubRow> club_row(qv::sqlite::Connection& db, const std::string& uid) {
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT name, nation_id, reputation, last_league_position, finance_month, balance, "
      "transfer_budget, transfer_budget_allocated,\n    wage_budget, wage_payroll, "
      "corporate_facilities FROM clubs WHERE uid = ?1");
  stmt.bind(1, uid);
  if (!stmt.step()) return std::nullopt;
  // Neighbouring fields share the type optional int64, so two swapped indexes would still compile
  // and put, say, the balance under the transfer budget.
  return ClubRow{text_or_null(stmt, 0),      stmt.column_int_or_null(1), stmt.column_int_or_null(2),
                 stmt.column_int_or_null(3), text_or_null(stmt, 4),      stmt.column_int_or_null(5),
                 stmt.column_int_or_null(6), stmt.column_int_or_null(7), stmt.column_int_or_null(8),
                 stmt.column_int_or_null(9), text_or_null(stmt, 10)};
}

// The whole squad in its order and the XI candidates among it. A player is
// at the club only when his club_uid is the club: the club's own players
// whose club_uid is NULL while on loan count as out on loan, so they follow
// the players at the club and are never picked. Equal CAs go by uid, so
// every build lists the same order.
void read_squad(qv::sqlite::Connection& db, const ClubDetailQuery& query,
                std::vector<SquadPlayer>& squad, std::vector<Candidate>& candidates) {
  // The NULL handling carries the logic. `club_uid IS ?1` gives 0 for a NULL club_uid where `=`
  // would give NULL, and `IS NOT` in the ORDER BY puts such a player after those at the club. `<>`
  // gives NULL for him, so he gets no club name and loaned_out_to stays empty. Columns are read by
  // index below, so a new one belongs at the end.
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT uid, name, age, natural_positions, ca, pa, value, wage, contract_end, injury_until, "
      "coalesce(club_uid = ?1 AND on_loan = 1, 0),\n    CASE WHEN club_uid <> ?1 THEN club_name "
      "END, attributes_json, positions_json, club_uid IS ?1, on_loan\n    FROM players WHERE "
      "club_uid = ?1 OR (loan_parent_uid = ?1 AND on_loan = 1)\n    ORDER BY club_uid IS NOT ?1, "
      "ca DESC, uid");
  stmt.bind(1, query.uid);
  while (stmt.step()) {
    SquadPlayer p;
    const auto uid = stmt.column_text_or_null(0);
    // Picks and the try player are matched by uid, so a row without one stops the build with the
    // same exception type as a failed query.
    if (!uid) throw qv::sqlite::SqliteError("a player without his uid");
    p.uid = std::string(*uid);
    p.name = text_or_null(stmt, 1);
    p.age = stmt.column_int_or_null(2);
    p.positions = text_or_null(stmt, 3);
    p.ca = stmt.column_int_or_null(4);
    p.pa = stmt.column_int_or_null(5);
    p.value = stmt.column_int_or_null(6);
    p.wage = stmt.column_int_or_null(7);
    p.contract_end = text_or_null(stmt, 8);
    p.injured_until = text_or_null(stmt, 9);
    p.on_loan_in = stmt.column_int_or_null(10).value_or(0) != 0;
    p.loaned_out_to = text_or_null(stmt, 11);
    const bool at_club = stmt.column_int_or_null(14).value_or(0) != 0;
    // Having an injury_until is enough to be left out; the date is not compared with the game's
    // date.
    const bool usable = at_club && !(query.leave_out_injured && p.injured_until);
    if (usable) {
      Candidate c = candidate_of(p.uid, p.name, p.ca, p.pa, p.age, text_or_null(stmt, 12),
                                 text_or_null(stmt, 13), query.at_potential);
      // A player without readable attributes cannot be scored, so he stays out of the pool but is
      // still listed in the squad.
      if (!c.attributes.empty()) candidates.push_back(std::move(c));
    }
    // The move empties p, so the candidate has to be built before it.
    squad.push_back(std::move(p));
  }
}

}  // namespace

void to_json(Json& out, const Facilities& f) {
  out = Json::object();
  out["training"] = or_null(f.training);
  out["youthFacilities"] = or_null(f.youth_facilities);
  out["youthCoaching"] = or_null(f.youth_coaching);
  out["youthRecruitment"] = or_null(f.youth_recruitment);
}

void to_json(Json& out, const SquadPlayer& p) {
  out = Json::object();
  out["uid"] = p.uid;
  out["name"] = or_null(p.name);
  out["age"] = or_null(p.age);
  out["positions"] = or_null(p.positions);
  out["ca"] = or_null(p.ca);
  out["pa"] = or_null(p.pa);
  out["value"] = or_null(p.value);
  out["wage"] = or_null(p.wage);
  out["contractEnd"] = or_null(p.contract_end);
  out["injuredUntil"] = or_null(p.injured_until);
  out["onLoanIn"] = p.on_loan_in;
  out["loanedOutTo"] = or_null(p.loaned_out_to);
}

void to_json(Json& out, const FormationId& option) {
  // Both inner lists are pairs that start with a string, which makes the JSON library build an
  // object and not an array.
  out = Json{{"id", option.id}, {"label", option.label}};
}

// The ordered JSON type keeps the order of insertion, so the order of these lines is the order of
// the keys in the reply.
void to_json(Json& out, const ClubDetail& d) {
  out = Json::object();
  out["uid"] = d.uid;
  out["name"] = or_null(d.name);
  out["nation"] = or_null(d.nation);
  out["reputation"] = or_null(d.reputation);
  out["leaguePosition"] = or_null(d.league_position);
  out["financeMonth"] = or_null(d.finance_month);
  out["balance"] = or_null(d.balance);
  out["transferBudget"] = or_null(d.transfer_budget);
  out["transferBudgetAllocated"] = or_null(d.transfer_budget_allocated);
  out["wageBudget"] = or_null(d.wage_budget);
  out["wagePayroll"] = or_null(d.wage_payroll);
  out["corporateFacilities"] = or_null(d.corporate_facilities);
  out["facilities"] = or_null(d.facilities);
  out["league"] = or_null(d.league);
  out["plan"] = or_null(d.plan);
  out["leagueDepth"] = or_null(d.league_depth);
  out["formations"] = d.formations;
  out["formation"] = d.formation;
  out["xi"] = d.xi;
  out["xiScore"] = or_null(d.xi_score);
  out["squad"] = d.squad;
  out["health"] = d.health;
  // Without a try player the key is absent, not null. Inside the array a null marks a slot he has
  // no score for, so the array keeps one entry per slot.
  if (d.try_scores) {
    Json scores = Json::array();
    for (const auto& score : *d.try_scores) scores.push_back(or_null(score));
    out["tryScores"] = std::move(scores);
  }
}

std::optional<Facilities> facilities(qv::sqlite::Connection& db, const std::string& club_uid) {
  try {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT training_facilities, youth_facilities, youth_coaching, youth_recruitment FROM "
        "clubs WHERE uid = ?1");
    stmt.bind(1, club_uid);
    if (!stmt.step()) return std::nullopt;
    Facilities f{stmt.column_int_or_null(0), stmt.column_int_or_null(1), stmt.column_int_or_null(2),
                 stmt.column_int_or_null(3)};
    // One known rating is enough to keep the record, with the others null. The test is on having a
    // value, so a rating of 0 counts as known.
    if (!f.training && !f.youth_facilities && !f.youth_coaching && !f.youth_recruitment)
      return std::nullopt;
    return f;
  } catch (const qv::sqlite::SqliteError&) {
    // The ratings are an extra: a failed lookup shows as no facilities and the rest of the detail
    // is still built.
    return std::nullopt;
  }
}

Result<ClubDetail> detail(qv::sqlite::Connection& db, const ClubDetailQuery& query) {
  Result<NationNames> nations = nation_names(db);
  if (!nations) return std::move(nations).error();

  ClubDetail out;
  out.uid = query.uid;
  std::vector<Candidate> candidates;
  std::optional<size_t> try_index;
  // Club, squad and try player are read under one capture, so an SQL failure in any of them comes
  // back as an error result. The order decides which error is seen: an unknown club, then an
  // unknown player, and after this block an unknown formation.
  Result<std::optional<ClubRow>> row = capture([&]() -> Result<std::optional<ClubRow>> {
    std::optional<ClubRow> club = club_row(db, query.uid);
    if (!club) return club;
    read_squad(db, query, out.squad, candidates);
    if (query.try_player) {
      // Only the pool is searched, not the squad. An own player who is injured, out on loan or
      // without attributes is therefore not found and is read again below.
      for (size_t i = 0; i < candidates.size() && !try_index; ++i)
        if (candidates[i].uid == *query.try_player) try_index = i;
      if (!try_index) {
        qv::sqlite::Statement stmt = db.prepare(
            "SELECT name, ca, pa, age, attributes_json, positions_json FROM players WHERE uid = "
            "?1");
        stmt.bind(1, *query.try_player);
        if (!stmt.step())
          return AppError::coded(codes::NOT_FOUND, std::string(roles::PLAYER_NOT_FOUND));
        // He joins without the checks on club, injury and attributes that read_squad makes, so an
        // injured player can be tried. out.squad stays as it was.
        candidates.push_back(candidate_of(*query.try_player, text_or_null(stmt, 0),
                                          stmt.column_int_or_null(1), stmt.column_int_or_null(2),
                                          stmt.column_int_or_null(3), text_or_null(stmt, 4),
                                          text_or_null(stmt, 5), query.at_potential));
        try_index = candidates.size() - 1;
      }
    }
    return club;
  });
  if (!row) return std::move(row).error();
  // An empty optional inside a good result means that the query worked and found no club.
  if (!*row) return AppError::coded(codes::NOT_FOUND, std::string(CLUB_NOT_FOUND));
  const ClubRow& club = **row;

  Result<FormationChoice> choice = formation_options(db, query.uid, query.formation);
  if (!choice) return std::move(choice).error();
  const FormationOption& chosen = choice->options[choice->chosen];
  out.formation = chosen.id;
  std::vector<std::string> slot_codes;
  for (const SlotDef& slot : chosen.slots) slot_codes.push_back(slot.position);

  // The pool must be complete here: the cells in xi.fits are later read by a candidate's index.
  const BestXi xi = best_xi(chosen.slots, query.roles, candidates);
  out.xi = xi.xi;
  std::vector<double> starter_scores;
  // Empty slots are left out of the mean and do not count as 0. Two starters at 70.5 and 70.0 give
  // 70.25, rounded to 70.3. With no starter the score stays empty, which also avoids a division by
  // zero.
  for (const Json& slot : out.xi)
    if (!slot["starter"].is_null())
      starter_scores.push_back(slot["starter"]["score"].get<double>());
  if (!starter_scores.empty())
    out.xi_score =
        scores::round1(std::accumulate(starter_scores.begin(), starter_scores.end(), 0.0) /
                       static_cast<double>(starter_scores.size()));
  if (try_index) {
    out.try_scores.emplace();
    // There is one row of cells per slot, and the try player's index picks his cell in it.
    for (const auto& cells : xi.fits)
      out.try_scores->push_back(cells[*try_index]
                                    ? std::optional(scores::round1(cells[*try_index]->score))
                                    : std::nullopt);
  }

  if (!query.light) {
    Result<std::optional<SquadPlan>> plan_of = plan(db, query.uid, slot_codes);
    if (!plan_of) return std::move(plan_of).error();
    out.plan = std::move(*plan_of);
  }
  // A nation id without an entry in the map leaves the nation empty.
  if (club.nation_id)
    if (auto it = nations->find(*club.nation_id); it != nations->end()) out.nation = it->second;
  out.facilities = facilities(db, query.uid);
  try {
    qv::sqlite::Statement stmt = db.prepare("SELECT league FROM clubs WHERE uid = ?1");
    stmt.bind(1, query.uid);
    if (stmt.step()) out.league = text_or_null(stmt, 0);
  } catch (const qv::sqlite::SqliteError&) {
    out.league = std::nullopt;
  }
  if (!query.light) {
    // out.plan is an input here, so the plan has to be stored before this call.
    Result<std::optional<Json>> depth = league_depth(db, query.uid, slot_codes, out.plan);
    if (!depth) return std::move(depth).error();
    out.league_depth = std::move(*depth);
  }
  for (const FormationOption& option : choice->options)
    out.formations.push_back({option.id, option.label});
  // Set even in the light form, so the reply holds an empty array and not null.
  out.health = Json::array();
  if (!query.light) {
    Result<Json> checks = health(db, query.uid);
    if (!checks) return std::move(checks).error();
    out.health = std::move(*checks);
  }

  out.name = club.name;
  out.reputation = club.reputation;
  out.league_position = club.league_position;
  out.finance_month = club.finance_month;
  out.balance = club.balance;
  out.transfer_budget = club.transfer_budget;
  out.transfer_budget_allocated = club.transfer_budget_allocated;
  out.wage_budget = club.wage_budget;
  out.wage_payroll = club.wage_payroll;
  out.corporate_facilities = club.corporate_facilities;
  return out;
}

}  // namespace qv::host::clubs
