// The squad health checks of one club: contracts running out within a year,
// players paid well above their level, hidden weaknesses, difficult
// personalities, long injuries and coming retirements. Only checks that list
// somebody are returned, in their fixed order.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

// A weekly wage as the overpaid check shows it: £850, £43k, £1.3m.
std::string money(int64_t wage);

// The HealthCheck records; the empty list without a game date. DATABASE when
// a query or a row fails.
Result<nlohmann::ordered_json> health(qv::sqlite::Connection& db, const std::string& club_uid);

}  // namespace qv::host::clubs
