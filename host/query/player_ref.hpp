// The name and unique id of one player of the active snapshot, which the
// favourite, note and list commands store beside his uid so that their rows
// stay readable once a later snapshot no longer holds him.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/state.hpp"

namespace qv::host::query {

struct PlayerRef {
  std::optional<std::string> name;
  std::optional<std::string> unique_id;
};

// Through the active-snapshot access: only the access's own errors
// (NO_SNAPSHOT, STALE_SNAPSHOT, opening the file) come back; an unknown uid
// or a failing statement gives both values absent.
Result<PlayerRef> player_ref_data(AppState& state, std::string_view uid);

// The same on a connection the caller already holds inside the access.
PlayerRef player_ref_on(qv::sqlite::Connection& db, std::string_view uid);

}  // namespace qv::host::query
