// The approach filter: the players a club can approach to sign now, on a
// youth, amateur or non-contract deal, or inside their contract's
// pre-contract window. The window depends on the nation the contract runs
// under and on the buyer's nation (England, Türkiye and Russia have their
// own); a buyer from the United States cannot approach youth players under
// that nation's contracts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_query.hpp"
#include "host/stats/top_performers.hpp"

namespace qv::host::query {

// A condition over players with anonymous "?" markers and its values.
using Condition = stats::SqlCondition;

// The filter as worked out for one search, read by approach_sql's text and
// by a caller that tests players in memory: the contract types it keeps (in
// the text's order), the nation whose youth contracts a United States buyer
// cannot approach, and the pre-contract windows by contract nation (the
// first listed nation that matches, else the general window), with the game
// date as julianday gives it (none when it does not read).
struct ApproachRule {
  bool by_type = false;
  bool pre_contract = false;
  std::optional<int64_t> buyer;
  std::vector<std::string_view> types;
  std::optional<int64_t> youth_nation_left_out;
  struct Window {
    int64_t nation_id = 0;
    int64_t days = 0;
    // With a known buyer: the days at home and from abroad.
    std::optional<std::pair<int64_t, int64_t>> domestic;
  };
  std::vector<Window> windows;
  std::optional<double> today;

  int64_t window_days(std::optional<int64_t> contract_nation) const;
};

Result<ApproachRule> approach_rule(qv::sqlite::Connection& db, const ApproachFilter& filter,
                                   std::optional<std::string_view> game_date,
                                   const std::optional<interest::Target>& target);
Condition approach_condition(const ApproachRule& rule);

// The buyer is the target's club, else the human manager's club; an unknown
// buyer gets the general window and no United States rule. Only numbers read
// from the snapshot and the window constants are written into the text; the
// game date is bound as its julianday. Refused (INSUFFICIENT_DATA) only for a pre-contract
// filter without a game date. All four flags false: "0".
Result<Condition> approach_sql(qv::sqlite::Connection& db, const ApproachFilter& filter,
                               std::optional<std::string_view> game_date,
                               const std::optional<interest::Target>& target);

}  // namespace qv::host::query
