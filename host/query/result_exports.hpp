// The commands that act on the whole result of a player search: export_csv
// writes every matching player to a CSV file the user picks, telling the
// page how far it has come, and save_results_as_list puts every matching
// player on a new or an existing list of the active career.
#pragma once

#include <memory>
#include <string_view>

#include "host/core/services/services.hpp"

namespace qv::host::query {

// The event export_csv sends after every page it writes, with the payload
// {"lines": player lines written so far, "total": the search's total}.
inline constexpr std::string_view EXPORT_PROGRESS_EVENT = "export_progress";
inline constexpr std::string_view NO_TARGET_LIST_MESSAGE = "Give a new list name or choose a list";

class ResultExportCommands : public UserDataServiceForward {
 public:
  using UserDataServiceForward::UserDataServiceForward;

  CommandResult export_csv(AppHandle& app, AppState& state, DialogFacility& dialog,
                           const host::PlayerQuery& query) override;
  CommandResult save_results_as_list(AppState& state, const host::PlayerQuery& query,
                                     const std::optional<std::string>& name,
                                     const std::optional<std::string>& list_id) override;
};

// Serves the two commands in front of services.userdata.
void plug_result_exports(Services& services);

}  // namespace qv::host::query
