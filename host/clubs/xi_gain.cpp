/*
 * Turns a club's best eleven into an SQL expression that scores a players row, plus the lowest CA
 * worth scoring. The light club detail is built once; each slot with a starter and a known role
 * then adds one "fit minus starter score" term, and the terms are joined under a single max(). The
 * same loop tracks the weakest starter's CA, from which the floor is taken.
 */
#include "host/clubs/xi_gain.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/base/fragments.hpp"
#include "host/clubs/detail.hpp"
#include "host/core/error_codes.hpp"
#include "host/models/roles.hpp"

namespace qv::host::clubs {

Result<XiGain> xi_gain_sql(qv::sqlite::Connection& db, std::string_view club_uid,
                           std::optional<std::string_view> formation) {
  ClubDetailQuery query;
  query.uid = std::string(club_uid);
  if (formation) query.formation = std::string(*formation);
  query.leave_out_injured = true;
  query.light = true;
  Result<ClubDetail> club = detail(db, query);
  if (!club) return std::move(club).error();

  // Starts at the maximum so the first counted starter sets it; it is read only after the empty
  // check below.
  int64_t weakest = std::numeric_limits<int64_t>::max();
  std::vector<std::string> terms;
  for (const nlohmann::ordered_json& slot : club->xi) {
    const nlohmann::ordered_json& starter = slot["starter"];
    if (starter.is_null()) continue;
    const roles::Role* role = roles::by_id(slot["roleId"].get<std::string>());
    if (!role) continue;
    weakest = std::min(weakest, starter["ca"].is_null() ? int64_t{0} : starter["ca"].get<int64_t>());
    // The position as the fixed table spells it, so only its 15 codes reach
    // the SQL; a slot elsewhere scores at familiarity 0.
    const std::string position = slot["position"].get<std::string>();
    const auto code = std::find(query::POSITION_CODES.begin(), query::POSITION_CODES.end(), position);
    const std::string familiarity =
        code == query::POSITION_CODES.end()
            ? std::string("0")
            : fmt::format("coalesce(json_extract(positions_json, '$.{}'), 0)", *code);
    // A role without an SQL fit becomes NULL, which the term's coalesce turns into -999.
    const std::optional<std::string> fit = roles::sql_fit(*role, familiarity);
    const std::string score = fit ? "(" + *fit + ")" : std::string("NULL");
    // With a starter on 60.0, a row whose fit is 63.4 contributes 3.4 here.
    terms.push_back(
        fmt::format("coalesce({} - {:.1f}, -999)", score, starter["score"].get<double>()));
  }
  if (terms.empty()) return AppError::coded(codes::INVALID_QUERY, std::string(NO_XI_TO_COMPARE));
  // One argument would make max() SQLite's aggregate.
  if (terms.size() == 1) terms.emplace_back("-999");
  // A stored CA near the least 64-bit value keeps the floor there.
  const int64_t floor = weakest < std::numeric_limits<int64_t>::min() + 10
                            ? std::numeric_limits<int64_t>::min()
                            : weakest - 10;
  return XiGain{fmt::format("round(max({}), 1)", fmt::join(terms, ", ")), floor};
}

}  // namespace qv::host::clubs
