/*
 * Looks one player up by uid and turns an error captured during the SQL into the same empty
 * PlayerRef as a missing row.
 */
#include "host/query/player_ref.hpp"

namespace qv::host::query {

PlayerRef player_ref_on(qv::sqlite::Connection& db, std::string_view uid) {
  Result<PlayerRef> found = capture([&] {
    PlayerRef ref;
    qv::sqlite::Statement stmt = db.prepare("SELECT name, unique_id FROM players WHERE uid = ?1");
    stmt.bind(1, uid);
    if (stmt.step()) {
      ref.name = stmt.column_opt_text(0);
      ref.unique_id = stmt.column_opt_text(1);
    }
    return ref;
  });
  // The captured error is dropped here, so callers cannot tell it from an unknown uid.
  return found ? *found : PlayerRef{};
}

Result<PlayerRef> player_ref_data(AppState& state, std::string_view uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return player_ref_on(active.connection, uid); });
}

}  // namespace qv::host::query
