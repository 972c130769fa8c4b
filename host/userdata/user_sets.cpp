/*
 * Turns the active snapshot into its career and reads that career's player uids from the catalog.
 * active_row goes from the active id to the snapshot's row, active_career takes the career id out
 * of it, and user_sets_for runs a small table of queries with that id through uid_array. The
 * catalog lock is taken twice in turn, inside active_career and again for the queries, so the
 * first must be released before the second.
 */
#include "host/userdata/user_sets.hpp"

#include <nlohmann/json.hpp>

#include "host/base/first_column_texts.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/core/state.hpp"

namespace qv::host::userdata {

UserSets UserSets::empty() {
  return UserSets{"[]", "[]", "[]", std::nullopt, std::nullopt};
}

Result<std::optional<catalog::SnapshotInfo>> active_row(qv::sqlite::Connection& catalog) {
  Result<std::optional<std::string>> active = catalog::active_id(catalog);
  if (!active) return std::move(active).error();
  if (!*active) return AppError::coded(codes::NO_SNAPSHOT, std::string(NO_ACTIVE_MESSAGE));
  return catalog::find_by_id(catalog, **active);
}

Result<std::string> active_career(AppState& state) {
  auto catalog = state.catalog.lock();
  Result<std::optional<catalog::SnapshotInfo>> row = active_row(*catalog);
  if (!row) return std::move(row).error();
  // A missing row and a row without a career end the same way; the row is tested first because the
  // second test reads through it.
  if (!*row || !(*row)->career_id)
    return AppError::coded(codes::NO_CAREER, std::string(NO_CAREER_MESSAGE));
  return *(*row)->career_id;
}

Result<UserSets> user_sets_for(AppState& state, const std::optional<std::string>& list_id) {
  Result<std::string> career = active_career(state);
  // The list id is not checked on this path: without a career even an unknown list gives unset
  // list_member_uids, not NOT_FOUND.
  if (!career) return UserSets::empty();

  auto catalog = state.catalog.lock();
  UserSets sets = UserSets::empty();
  if (list_id) {
    // The member query filters by list id alone, so this check is what keeps another career's
    // players out.
    Result<void> owned = owned_list(*catalog, *career, *list_id);
    if (!owned) return std::move(owned).error();
    Result<std::string> members = uid_array(
        *catalog, "SELECT player_uid FROM shortlist_members WHERE shortlist_id = ?1", *list_id);
    if (!members) return std::move(members).error();
    sets.list_member_uids = std::move(*members);
  }
  struct Query {
    std::string UserSets::*field;
    std::string_view sql;
  };
  // Each query takes the career as ?1 and gives the uid in column 0, as uid_array expects. The
  // first needs DISTINCT because a player on two lists would otherwise come twice.
  static constexpr Query QUERIES[] = {
      {&UserSets::shortlisted_uids,
       "SELECT DISTINCT m.player_uid FROM shortlist_members m JOIN shortlists s ON s.id = "
       "m.shortlist_id WHERE s.career_id = ?1"},
      {&UserSets::noted_uids, "SELECT player_uid FROM player_notes WHERE career_id = ?1"},
      {&UserSets::favourite_uids,
       "SELECT m.player_uid FROM shortlist_members m JOIN shortlists s ON s.id = m.shortlist_id "
       "WHERE s.career_id = ?1 AND s.kind = 'favourites'"},
  };
  for (const Query& query : QUERIES) {
    Result<std::string> uids = uid_array(*catalog, query.sql, *career);
    if (!uids) return std::move(uids).error();
    sets.*query.field = std::move(*uids);
  }
  return sets;
}

Result<void> owned_list(qv::sqlite::Connection& catalog, std::string_view career_id,
                        std::string_view list_id) {
  return capture([&]() -> Result<void> {
    // Matching both columns at once gives a missing list and another career's list the same
    // answer.
    auto stmt = catalog.prepare("SELECT 1 FROM shortlists WHERE id = ?1 AND career_id = ?2");
    stmt.bind(1, list_id).bind(2, career_id);
    if (stmt.step()) return {};
    return AppError::coded(codes::NOT_FOUND, std::string(NOT_OWNED_MESSAGE));
  });
}

Result<std::string> uid_array(qv::sqlite::Connection& catalog, std::string_view sql,
                              std::string_view parameter) {
  return capture([&]() -> Result<std::string> {
    auto stmt = catalog.prepare(sql);
    stmt.bind(1, parameter);
    Result<std::vector<std::string>> uids = first_column_texts(stmt);
    if (!uids) return std::move(uids).error();
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw;
    // -1 keeps the array compact.
    return nlohmann::json(*uids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
}

}  // namespace qv::host::userdata
