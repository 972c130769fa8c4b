/*
 * Fills the lookup record with two lambdas: the first turns the query side's player reference into
 * the user-data one and passes a lookup error through, the second reports whether filters read and
 * drops the reason.
 */
#include "host/query/user_data_lookups.hpp"

#include "host/query/player_query.hpp"
#include "host/query/player_ref.hpp"

namespace qv::host::query {

userdata::PlayerLookups user_data_lookups() {
  return {
      [](AppState& state, const std::string& uid) -> Result<userdata::PlayerRef> {
        Result<PlayerRef> found = player_ref_data(state, uid);
        if (!found) return std::move(found).error();
        return userdata::PlayerRef{uid, std::move(found->name), std::move(found->unique_id)};
      },
      [](const Json& filters) { return read_player_filters(filters).has_value(); },
  };
}

}  // namespace qv::host::query
