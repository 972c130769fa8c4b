/*
 * Carries out the user-data commands on the catalog database and plugs them into the host's
 * service tables. The free functions do the work and return a Result; the UserDataCommands methods
 * call them and turn the outcome into a JSON reply or an error. Renaming and confirming both look
 * up the active career first and only then take the catalog lock, inside update_career.
 */
#include "host/userdata/commands.hpp"

#include "common/utf8.hpp"
#include "host/core/setup.hpp"
#include "host/core/state.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/assign.hpp"
#include "host/userdata/history.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::userdata {

namespace fs = std::filesystem;

namespace {

// The statement must use ?1 for the career id and, if a name is passed, ?2 for the name. The
// numbers tie each value to its place, so the SQL may mention ?2 before ?1.
Result<void> update_career(AppState& state, std::string_view sql, const std::string& career_id,
                           const std::optional<std::string>& name = std::nullopt) {
  auto catalog = state.catalog.lock();
  return capture([&] {
    auto stmt = catalog->prepare(sql);
    stmt.bind(1, career_id);
    if (name) stmt.bind(2, *name);
    stmt.run();
  });
}

CommandResult null_reply(Result<void> done) {
  if (!done) return std::move(done).error();
  return Json(nullptr);
}

}  // namespace

Result<void> rename_career(AppState& state, const std::string& name) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  const std::string trimmed(text::trim_white_space(name));
  // Measured after trimming, so a name of blanks alone has length 0 and is refused, and outer
  // blanks do not count towards the maximum.
  const size_t length = qv::utf8::length(trimmed);
  if (length < 1 || length > CAREER_NAME_MAX)
    return AppError::coded(codes::INVALID_INPUT, std::string(CAREER_NAME_MESSAGE));
  // Renaming also confirms the career, so no separate confirm_career call is needed.
  return update_career(state, "UPDATE careers SET name = ?2, confirmed = 1 WHERE id = ?1", *career,
                       trimmed);
}

Result<void> confirm_career(AppState& state) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  return update_career(state, "UPDATE careers SET confirmed = 1 WHERE id = ?1", *career);
}

Result<Json> player_history(AppState& state, const std::string& uid) {
  auto catalog = state.catalog.lock();
  Result<std::optional<catalog::SnapshotInfo>> row = active_row(*catalog);
  // Having no snapshot is a normal state and gives an empty history, as does a snapshot without a
  // career below. This test must precede the general error return.
  if (!row && row.error().code() == codes::NO_SNAPSHOT) return Json::array();
  if (!row) return std::move(row).error();
  if (!*row || !(*row)->career_id) return Json::array();
  Result<std::vector<history::HistoryPoint>> points =
      history::points(*catalog, *(*row)->career_id, uid);
  if (!points) return std::move(points).error();
  Json out = Json::array();
  for (const history::HistoryPoint& point : *points) out.push_back(Json(point));
  return out;
}

CommandResult UserDataCommands::player_history(AppState& state, const std::string& uid) {
  return userdata::player_history(state, uid);
}

CommandResult UserDataCommands::changes_since_last_load(AppState& state, const std::string& uid) {
  Result<changes::Changes> changes = changes::since_last_load(state, uid, eleven_);
  if (!changes) return std::move(changes).error();
  return Json(*changes);
}

CommandResult UserDataCommands::rename_career(AppState& state, const std::string& name) {
  return null_reply(userdata::rename_career(state, name));
}

CommandResult UserDataCommands::confirm_career(AppState& state) {
  return null_reply(userdata::confirm_career(state));
}

void plug_commands(Services& services, changes::ClubEleven eleven, PlayerLookups lookups) {
  // The service installed so far is moved into the new object, so whatever should be wrapped has
  // to be set before this call.
  services.userdata = std::make_shared<UserDataCommands>(
      std::move(services.userdata), std::move(eleven), std::move(lookups));
}

Result<void> assign_stage(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                          const nlohmann::ordered_json& summary, const fs::path& snapshot_file,
                          const fs::path& snapshots_folder) {
  Result<std::string> career =
      assign(catalog, snapshot_id, summary, {snapshot_file, snapshots_folder});
  if (!career) return std::move(career).error();
  return {};
}

void plug_setup(setup::Services& services) {
  services.history_record = [](qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                               const fs::path& snapshot_file) -> Result<int64_t> {
    Result<std::optional<int64_t>> recorded = history::record(catalog, snapshot_id, snapshot_file);
    if (!recorded) return std::move(recorded).error();
    // When nothing is recorded the count is reported as 0, not as an error.
    return recorded->value_or(0);
  };
}

}  // namespace qv::host::userdata
