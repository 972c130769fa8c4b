// The user-data commands served here: the career banner's rename_career and
// confirm_career, player_history and changes_since_last_load, the player and
// staff lists with the Favourites list, the player notes and the saved
// searches. The exports go on to whatever served them before.
//
// Each command resolves the active career first and touches only that
// career's rows. A command that reads the active snapshot finishes that read
// and releases the slot before it takes the catalog lock: none holds both.
#pragma once

#include <functional>
#include <memory>

#include "host/core/services/services.hpp"
#include "host/userdata/changes.hpp"
#include "host/userdata/lists.hpp"

namespace qv::host::setup {
struct Services;
}

namespace qv::host::userdata {

inline constexpr std::string_view CAREER_NAME_MESSAGE = "A career name needs 1 to 120 characters";
inline constexpr size_t CAREER_NAME_MAX = 120;
inline constexpr std::string_view NOT_IN_CAREER_MESSAGE = "That list is not in this career";
inline constexpr std::string_view NOTE_LIMIT_MESSAGE = "Notes are limited to 20,000 characters";
inline constexpr size_t NOTE_MAX = 20000;  // code points of the note as received
inline constexpr std::string_view UNSAVED_FILTERS_MESSAGE = "Those filters cannot be saved";

// What the commands read through the player search, which stands above them;
// the composition root plugs in the search's own functions.
struct PlayerLookups {
  // The name and unique id of the player `uid` of the active snapshot (both
  // absent when it does not hold him); fails only when the snapshot cannot be
  // opened. It holds the active-snapshot slot for its own duration.
  std::function<Result<PlayerRef>(AppState& state, const std::string& uid)> player;
  // Whether `filters` reads as the player search's filter record.
  std::function<bool(const Json& filters)> filters_readable;
};

Result<void> rename_career(AppState& state, const std::string& name);
Result<void> confirm_career(AppState& state);
// The active career's points of one player; [] without an active career.
Result<nlohmann::ordered_json> player_history(AppState& state, const std::string& uid);

class UserDataCommands : public UserDataServiceForward {
 public:
  UserDataCommands(std::shared_ptr<UserDataService> rest, changes::ClubEleven eleven,
                   PlayerLookups lookups)
      : UserDataServiceForward(std::move(rest)),
        eleven_(std::move(eleven)),
        lookups_(std::move(lookups)) {}

  CommandResult player_history(AppState& state, const std::string& uid) override;
  CommandResult changes_since_last_load(AppState& state, const std::string& uid) override;
  CommandResult rename_career(AppState& state, const std::string& name) override;
  CommandResult confirm_career(AppState& state) override;

  CommandResult list_shortlists(AppState& state) override;
  CommandResult create_shortlist(AppState& state, const std::string& name) override;
  CommandResult rename_shortlist(AppState& state, const std::string& id,
                                 const std::string& name) override;
  CommandResult delete_shortlist(AppState& state, const std::string& id) override;
  CommandResult set_shortlist_member(AppState& state, const std::string& list_id,
                                     const std::string& uid, bool member,
                                     std::optional<int64_t> priority) override;
  CommandResult toggle_favourite(AppState& state, const std::string& uid) override;
  CommandResult shortlist_missing(AppState& state, const std::string& list_id) override;
  CommandResult staff_lists(AppState& state, const std::string& uid) override;
  CommandResult set_staff_member(AppState& state, const std::string& list_id,
                                 const std::string& uid, bool member) override;
  CommandResult player_user_data(AppState& state, const std::string& uid) override;
  CommandResult set_player_note(AppState& state, const std::string& uid,
                                const std::string& note) override;
  CommandResult list_saved_searches(AppState& state) override;
  CommandResult save_search(AppState& state, const std::string& name, const Json& query) override;
  CommandResult delete_saved_search(AppState& state, const std::string& id) override;

 private:
  Result<PlayerRef> player(AppState& state, const std::string& uid) const;

  changes::ClubEleven eleven_;
  PlayerLookups lookups_;
};

// Serves the commands above in front of services.userdata; the changes read
// the club's eleven through `eleven`, the lists and notes the players through
// `lookups`.
void plug_commands(Services& services, changes::ClubEleven eleven, PlayerLookups lookups);

// The import's career assignment step, in the form the pipeline calls it: the
// snapshot joins its career (or starts one). Its history step is history::record.
Result<void> assign_stage(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                          const nlohmann::ordered_json& summary,
                          const std::filesystem::path& snapshot_file,
                          const std::filesystem::path& snapshots_folder);

// The start-up backfill's history::record.
void plug_setup(setup::Services& services);

}  // namespace qv::host::userdata
