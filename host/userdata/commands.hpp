// The user-data commands served here: the career banner's rename_career and
// confirm_career, player_history and changes_since_last_load. Every other
// user-data command goes on to whatever served it before.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"
#include "host/userdata/changes.hpp"

namespace qv::host::setup {
struct Services;
}

namespace qv::host::userdata {

inline constexpr std::string_view CAREER_NAME_MESSAGE = "A career name needs 1 to 120 characters";
inline constexpr size_t CAREER_NAME_MAX = 120;

Result<void> rename_career(AppState& state, const std::string& name);
Result<void> confirm_career(AppState& state);
// The active career's points of one player; [] without an active career.
Result<nlohmann::ordered_json> player_history(AppState& state, const std::string& uid);

class UserDataCommands : public UserDataServiceForward {
 public:
  UserDataCommands(std::shared_ptr<UserDataService> rest, changes::ClubEleven eleven)
      : UserDataServiceForward(std::move(rest)), eleven_(std::move(eleven)) {}

  CommandResult player_history(AppState& state, const std::string& uid) override;
  CommandResult changes_since_last_load(AppState& state, const std::string& uid) override;
  CommandResult rename_career(AppState& state, const std::string& name) override;
  CommandResult confirm_career(AppState& state) override;

 private:
  changes::ClubEleven eleven_;
};

// Serves the commands above in front of services.userdata; the changes read
// the club's eleven through `eleven`.
void plug_commands(Services& services, changes::ClubEleven eleven);

// The import's career assignment step, in the form the pipeline calls it: the
// snapshot joins its career (or starts one). Its history step is history::record.
Result<void> assign_stage(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                          const nlohmann::ordered_json& summary,
                          const std::filesystem::path& snapshot_file,
                          const std::filesystem::path& snapshots_folder);

// The start-up backfill's history::record.
void plug_setup(setup::Services& services);

}  // namespace qv::host::userdata
