// Whether a player would get into a club's best eleven, and where: the light
// club detail built without him and again with him in the pool, on the same
// formation, with his score and gain in every slot of the current eleven.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

// The TryInXi record; the club detail's errors pass through.
Result<nlohmann::ordered_json> try_in_xi(qv::sqlite::Connection& db, const std::string& club,
                                         const std::optional<std::string>& formation,
                                         const std::string& player);

}  // namespace qv::host::clubs
