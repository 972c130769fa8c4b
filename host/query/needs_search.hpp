// The squad needs' search of one XI slot, run through the player search:
// the slot's role and position, the club as target, the empty user sets,
// 25 rows by role score, best first.
#pragma once

#include "host/clubs/squad_needs.hpp"

namespace qv::host::query {

Result<std::vector<squad::FoundPlayer>> needs_search(qv::sqlite::Connection& db,
                                                     const squad::SlotSearch& search,
                                                     const std::optional<std::string>& game_date,
                                                     const interest::Target& target);

}  // namespace qv::host::query
