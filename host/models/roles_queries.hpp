// Two of the role commands' queries over a snapshot connection: a player's
// fit for every role now and at his potential, and a club's benchmarks per
// role (best score and who holds it, the second score, the level of the best
// three, how many count). Each reads the snapshot afresh and keeps nothing;
// the weights in force are looked up for every fit.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::roles {

inline constexpr std::string_view PLAYER_NOT_FOUND = "That player is not in this snapshot";

// {roles, projected, atPotential}; NOT_FOUND for an unknown uid.
Result<nlohmann::ordered_json> player_roles(qv::sqlite::Connection& db, const std::string& uid);

// {clubUid, clubName, roles}: the roles, in table order, that at least one of
// the club's players counts for (familiarity 15 or more, every weighted
// attribute present). Ties keep the players' rowid order.
Result<nlohmann::ordered_json> squad_benchmarks(qv::sqlite::Connection& db,
                                                const std::string& club_uid);

}  // namespace qv::host::roles
