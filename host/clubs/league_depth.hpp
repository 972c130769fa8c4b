// One club's squad set against every club of its league, position by
// position of the chosen formation: how many accomplished players, the best
// and the second-best CA, each with the league average and the club's rank,
// and with a squad plan the same once its moves have happened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/clubs/plan.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

// The LeagueDepth record; none when the club has no league or is its
// league's only club. DATABASE when a query or a row fails.
Result<std::optional<nlohmann::ordered_json>> league_depth(
    qv::sqlite::Connection& db, const std::string& club_uid,
    const std::vector<std::string>& slot_codes, const std::optional<SquadPlan>& plan);

}  // namespace qv::host::clubs
