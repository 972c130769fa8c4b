// One club of the active snapshot in one record: finances, facility ratings,
// league, the whole squad, the formation options with the best eleven and
// its score, the tried player's score in every slot, and, unless the light
// form is asked for, the season-end squad plan, the league comparison and
// the squad health checks. It only reads the snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/clubs/best_xi.hpp"
#include "host/clubs/plan.hpp"
#include "host/core/error.hpp"
#include "host/core/services/club_query.hpp"

namespace qv::host::clubs {

inline constexpr std::string_view CLUB_NOT_FOUND = "That club is not in this snapshot";

struct Facilities {
  std::optional<int64_t> training, youth_facilities, youth_coaching, youth_recruitment;
};

struct SquadPlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::optional<std::string> positions;
  std::optional<int64_t> ca, pa, value, wage;
  std::optional<std::string> contract_end, injured_until;
  bool on_loan_in = false;
  std::optional<std::string> loaned_out_to;
};

struct FormationId {
  std::string id, label;
};

struct ClubDetail {
  std::string uid;
  std::optional<std::string> name, nation;
  std::optional<int64_t> reputation, league_position;
  std::optional<std::string> finance_month;
  std::optional<int64_t> balance, transfer_budget, transfer_budget_allocated, wage_budget,
      wage_payroll;
  std::optional<std::string> corporate_facilities;
  std::optional<Facilities> facilities;
  std::optional<std::string> league;
  std::optional<SquadPlan> plan;
  std::optional<nlohmann::ordered_json> league_depth;
  std::vector<FormationId> formations;
  std::string formation;
  nlohmann::ordered_json xi;  // the XiSlot records, in slot order
  std::optional<double> xi_score;
  std::vector<SquadPlayer> squad;
  nlohmann::ordered_json health;                                 // the HealthCheck records
  std::optional<std::vector<std::optional<double>>> try_scores;  // only with a try player
};

void to_json(nlohmann::ordered_json& out, const Facilities& facilities);
void to_json(nlohmann::ordered_json& out, const SquadPlayer& player);
void to_json(nlohmann::ordered_json& out, const FormationId& option);
// The ClubDetail record; tryScores only when the detail has try scores.
void to_json(nlohmann::ordered_json& out, const ClubDetail& detail);

// The four ratings; none when all are NULL, the club has no row, or the
// lookup fails.
std::optional<Facilities> facilities(qv::sqlite::Connection& db, const std::string& club_uid);

// NOT_FOUND for a uid that is no club or a try player who is no player,
// INVALID_QUERY for a formation the club is not offered, DATABASE on a query
// failure; the errors of the sub-builds pass through.
Result<ClubDetail> detail(qv::sqlite::Connection& db, const ClubDetailQuery& query);

}  // namespace qv::host::clubs
