// The approach filter: the players a club can approach to sign now, on a
// youth, amateur or non-contract deal, or inside their contract's
// pre-contract window. The window depends on the nation the contract runs
// under and on the buyer's nation (England, Türkiye and Russia have their
// own); a buyer from the United States cannot approach youth players under
// that nation's contracts.
#pragma once

#include <optional>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_query.hpp"
#include "host/stats/top_performers.hpp"

namespace qv::host::query {

// A condition over players with anonymous "?" markers and its values.
using Condition = stats::SqlCondition;

// The buyer is the target's club, else the human manager's club; an unknown
// buyer gets the general window and no United States rule. Only numbers read
// from the snapshot and the window constants are written into the text; the
// game date is bound. Refused (INSUFFICIENT_DATA) only for a pre-contract
// filter without a game date. All four flags false: "0".
Result<Condition> approach_sql(qv::sqlite::Connection& db, const ApproachFilter& filter,
                               std::optional<std::string_view> game_date,
                               const std::optional<interest::Target>& target);

}  // namespace qv::host::query
