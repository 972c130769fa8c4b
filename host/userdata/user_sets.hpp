// The active career and its player sets. Every user-data command first finds
// the active career (the career of the active snapshot); searches and exports
// mark or filter rows by the career's sets of player uids, each the compact
// JSON text of an array of uid strings, ready to bind as one parameter and
// expand with json_each.
//
// active_career and user_sets_for take the catalog lock themselves and
// release it before they return: call them holding no lock of AppState.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/snapshot_info.hpp"

namespace qv::host {
class AppState;
}

namespace qv::host::userdata {

inline constexpr std::string_view NO_CAREER_MESSAGE =
    "Load this save again to attach it to a career";
inline constexpr std::string_view NOT_OWNED_MESSAGE =
    "That list belongs to another career or no longer exists";

struct UserSets {
  std::string shortlisted_uids;  // members of any list of the career, favourites too, each once
  std::string noted_uids;        // players with a note of the career
  std::string favourite_uids;    // members of the career's favourites list
  std::optional<std::string> list_member_uids;  // members of the one list the caller named
  std::optional<std::string> ca_baseline;       // filled by callers that run a player search

  // Three "[]" sets, no list members, no baseline; touches no database.
  static UserSets empty();
};

// The active snapshot's catalog row, for a caller that holds the catalog
// lock: NO_SNAPSHOT without an active snapshot, none when its row is gone.
Result<std::optional<catalog::SnapshotInfo>> active_row(qv::sqlite::Connection& catalog);

// The career id of the active snapshot: NO_SNAPSHOT without one, NO_CAREER
// when its catalog row is missing or has no career.
Result<std::string> active_career(AppState& state);

// The active career's sets, with the members of `list_id` when given. No
// active snapshot or career gives the empty sets, not an error; a list of
// another career is NOT_FOUND.
Result<UserSets> user_sets_for(AppState& state, const std::optional<std::string>& list_id);

// Succeeds when list `list_id` belongs to career `career_id`; NOT_FOUND
// otherwise.
Result<void> owned_list(qv::sqlite::Connection& catalog, std::string_view career_id,
                        std::string_view list_id);

// Runs `sql` with `parameter` bound as ?1 and gives column 0 of every row, as
// text, as a compact JSON array in row order.
Result<std::string> uid_array(qv::sqlite::Connection& catalog, std::string_view sql,
                              std::string_view parameter);

}  // namespace qv::host::userdata
