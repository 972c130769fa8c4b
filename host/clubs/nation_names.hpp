// The map from nation id to nation name that the club list and the club
// detail show: the derived table nation_names when the snapshot has it, else
// the same pairs read from the players by NATION_NAMES_QUERY.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

using NationNames = std::unordered_map<int64_t, std::string>;

// A repeated id takes the later row's name. A row whose id is not an integer
// or whose name is not text (NULL included) fails the call as DATABASE.
Result<NationNames> nation_names(qv::sqlite::Connection& db);

}  // namespace qv::host::clubs
