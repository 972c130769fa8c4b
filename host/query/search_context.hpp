// The context a whole search runs in, one step shared by the player search,
// the value-for-money chart, the CSV export and the search saved as a list:
// the active career's sets with the members of the list the filters name and
// the CA baseline of their CA-change window, then, inside the active-snapshot
// access and before anything else runs on its connection, the target club's
// interest profile when the filters name one.
#pragma once

#include <optional>

#include "host/core/services/records.hpp"
#include "host/core/state.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_query.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

// The typed search of the dispatcher's query argument, which the dispatcher
// has read already: INVALID_QUERY when it does not read.
Result<PlayerQuery> typed_query(const host::PlayerQuery& argument);

// The sets with the baseline in place. Call it holding no lock of AppState.
Result<userdata::UserSets> search_sets(AppState& state, const PlayerFilters& filters);

// The target club's profile, or none when the filters name no target club.
Result<std::optional<interest::Target>> search_target(qv::sqlite::Connection& db,
                                                      const PlayerFilters& filters);

// Runs op(active, sets, target) inside the active-snapshot access, after the
// sets and the target, each of whose errors ends it.
template <class F>
auto with_search_context(AppState& state, const PlayerFilters& filters, F&& op)
    -> result_of_t<F, ActiveSnapshot&, const userdata::UserSets&,
                   const std::optional<interest::Target>&> {
  Result<userdata::UserSets> sets = search_sets(state, filters);
  if (!sets) return std::move(sets).error();
  return state.with_active(
      [&](ActiveSnapshot& active) -> result_of_t<F, ActiveSnapshot&, const userdata::UserSets&,
                                                 const std::optional<interest::Target>&> {
        Result<std::optional<interest::Target>> target = search_target(active.connection, filters);
        if (!target) return std::move(target).error();
        return op(active, *sets, *target);
      });
}

}  // namespace qv::host::query
