// The gain a player would bring to a club's best eleven, as one SQL
// expression over a players row, for the search's XI-fit filter and its
// roleScore column: the club's XI is built once, here, and the per-player
// work is left to SQLite. The club uid never enters the expression; the
// search binds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

inline constexpr std::string_view NO_XI_TO_COMPARE = "That club has no XI to compare with";

struct XiGain {
  // round(max(...), 1): the largest of the row's fits for a slot's role at
  // the slot's position minus that slot's starter score, over the counted
  // slots; -999 for a slot the row cannot be scored in.
  std::string gain_sql;
  // The weakest counted starter's CA minus 10, a starter without CA counting
  // as 0: the least CA the filter keeps.
  int64_t ca_floor = 0;
};

// The XI compared with is the club's light best eleven with its injured
// players left out. A counted slot has a starter whose role is in ROLES.
// Errors of the club detail pass unchanged; no counted slot is
// INVALID_QUERY "That club has no XI to compare with".
Result<XiGain> xi_gain_sql(qv::sqlite::Connection& db, std::string_view club_uid,
                           std::optional<std::string_view> formation);

}  // namespace qv::host::clubs
