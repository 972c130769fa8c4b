/*
 * Turns a search request into either a CSV on disk or the members of a shortlist. Both commands
 * check the raw query with typed_query and work from the typed form. The export settles the path,
 * the user sets and the hide-hidden setting before the file is opened, then runs the search on the
 * active snapshot inside the file writer's callback. Saving as a list collects the matches in
 * memory first and locks the catalog afterwards.
 */
#include "host/query/result_exports.hpp"

#include "host/catalog/ui_settings.hpp"
#include "host/core/app_handle.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/state.hpp"
#include "host/query/csv_export.hpp"
#include "host/query/csv_writer.hpp"
#include "host/query/matching_players.hpp"
#include "host/query/search_context.hpp"
#include "host/userdata/exports.hpp"
#include "host/userdata/lists.hpp"
#include "host/userdata/user_sets.hpp"
#include "host/userdata/whole_file.hpp"

namespace qv::host::query {

CommandResult ResultExportCommands::export_csv(AppHandle& app, AppState& state,
                                               DialogFacility& dialog,
                                               const host::PlayerQuery& argument) {
  Result<PlayerQuery> search = typed_query(argument);
  if (!search) return std::move(search).error();
  Result<std::optional<std::filesystem::path>> chosen = exports::ask_save_path(
      dialog, {"Export players", "quorvane-players.csv", {{"CSV", {"csv"}}}});
  if (!chosen) return std::move(chosen).error();
  // A cancelled dialog is a success without a path, so the reply is null and not an error.
  if (!*chosen) return Json(nullptr);

  Result<userdata::UserSets> sets = search_sets(state, search->filters);
  if (!sets) return std::move(sets).error();
  // The lambda bounds the catalog lock: it is released once the setting is read, and so not held
  // while the whole result is written.
  Result<bool> hide_hidden = [&]() -> Result<bool> {
    auto catalog = state.catalog.lock();
    Result<UiSettings> settings = catalog::ui_settings(*catalog);
    if (!settings) return std::move(settings).error();
    return settings->hide_hidden;
  }();
  if (!hide_hidden) return std::move(hide_hidden).error();

  const CsvProgressFn progress = [&app](const CsvProgress& done) {
    app.emit(EXPORT_PROGRESS_EVENT, Json{{"lines", done.lines}, {"total", done.total}});
  };
  uint64_t lines = 0;
  // An error returned from the callback fails the replacement, and the chosen path keeps what it
  // held before.
  Result<void> written = whole_file::replace_chosen(**chosen, [&](int fd) -> Result<void> {
    return state.with_active([&](ActiveSnapshot& active) -> Result<void> {
      Result<std::optional<interest::Target>> target =
          search_target(active.connection, search->filters);
      if (!target) return std::move(target).error();
      BufferedFileWriter writer(fd);
      Result<uint64_t> count = query::export_csv(active.connection, *search, active.game_date(),
                                                 *target, *sets, *hide_hidden, writer, progress);
      if (!count) return std::move(count).error();
      // Flushed by hand so that a failed last write is returned as an error; the line count is set
      // only after it succeeds.
      if (Result<void> flushed = writer.flush(); !flushed) return flushed;
      lines = *count;
      return {};
    });
  });
  if (!written) return std::move(written).error();
  return Json(lines);
}

CommandResult ResultExportCommands::save_results_as_list(
    AppState& state, const host::PlayerQuery& argument, const std::optional<std::string>& name,
    const std::optional<std::string>& list_id) {
  Result<PlayerQuery> search = typed_query(argument);
  if (!search) return std::move(search).error();
  Result<std::string> career = userdata::active_career(state);
  if (!career) return std::move(career).error();
  Result<std::vector<MatchingPlayer>> players = with_search_context(
      state, search->filters,
      [&](ActiveSnapshot& active, const userdata::UserSets& sets,
          const std::optional<interest::Target>& target) {
        return matching_players(active.connection, *search, active.game_date(), target, sets);
      });
  if (!players) return std::move(players).error();

  std::vector<userdata::PlayerRef> members;
  members.reserve(players->size());
  for (MatchingPlayer& player : *players)
    members.push_back({std::move(player.uid), std::move(player.name), std::move(player.unique_id)});

  auto catalog = state.catalog.lock();
  std::string target_list;
  // A name wins over a list id: with both given a new list is made and the id is ignored.
  if (name) {
    Result<std::string> created = userdata::create_shortlist(*catalog, *career, *name);
    if (!created) return std::move(created).error();
    target_list = std::move(*created);
  } else if (list_id) {
    target_list = *list_id;
  } else {
    return AppError::coded(codes::INVALID_INPUT, std::string(NO_TARGET_LIST_MESSAGE));
  }
  Result<int64_t> count = userdata::add_members(*catalog, *career, target_list, members);
  if (!count) return std::move(count).error();
  Json reply = Json::object();
  reply["listId"] = target_list;
  // The number of matches, including players already on the list, while count is the list's size
  // afterwards: 30 matches onto a list holding 10 of them and 5 others give added 30, count 35.
  reply["added"] = members.size();
  reply["count"] = *count;
  return reply;
}

void plug_result_exports(Services& services) {
  // The old service is moved into the new one, which forwards to it the commands it does not
  // override.
  services.userdata = std::make_shared<ResultExportCommands>(std::move(services.userdata));
}

}  // namespace qv::host::query
