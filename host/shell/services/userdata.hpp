// The commands of the user data: careers, lists and their members, notes,
// saved searches, history, changes and the exports (game shortlist, CSV,
// picture file and clipboard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/shell/services/records.hpp"

namespace qv::host {

// Interface without data of its own: every command is pure virtual, so an implementation must
// define them all before it can be instantiated. What a command may work on comes in through its
// parameters, and each reports through a CommandResult.
class UserDataService {
 public:
  // Virtual so that an implementation can be destroyed through a pointer to this interface.
  virtual ~UserDataService() = default;
  virtual CommandResult player_history(AppState& state, const std::string& uid) = 0;
  virtual CommandResult export_fm_shortlist(AppState& state, const std::string& list_id) = 0;
  virtual CommandResult changes_since_last_load(AppState& state, const std::string& uid) = 0;
  virtual CommandResult rename_career(AppState& state, const std::string& name) = 0;
  virtual CommandResult confirm_career(AppState& state) = 0;
  virtual CommandResult list_shortlists(AppState& state) = 0;
  virtual CommandResult create_shortlist(AppState& state, const std::string& name) = 0;
  virtual CommandResult rename_shortlist(AppState& state, const std::string& id,
                                         const std::string& name) = 0;
  virtual CommandResult delete_shortlist(AppState& state, const std::string& id) = 0;
  // The member flag is passed explicitly instead of being flipped. An absent priority is distinct
  // from a priority of 0, so an implementation must not merge the two.
  virtual CommandResult set_shortlist_member(AppState& state, const std::string& list_id,
                                             const std::string& uid, bool member,
                                             std::optional<int64_t> priority) = 0;
  virtual CommandResult player_user_data(AppState& state, const std::string& uid) = 0;
  virtual CommandResult set_player_note(AppState& state, const std::string& uid,
                                        const std::string& note) = 0;
  virtual CommandResult shortlist_missing(AppState& state, const std::string& list_id) = 0;
  virtual CommandResult list_saved_searches(AppState& state) = 0;
  // The query arrives as plain Json, not as a PlayerQuery, so this signature does not show that
  // any record reader has accepted it.
  virtual CommandResult save_search(AppState& state, const std::string& name,
                                    const Json& query) = 0;
  virtual CommandResult delete_saved_search(AppState& state, const std::string& id) = 0;
  virtual CommandResult export_csv(AppHandle& app, AppState& state, DialogFacility& dialog,
                                   const PlayerQuery& query) = 0;
  // Takes no AppState, unlike the CSV export above: the name and the picture bytes must come from
  // the caller.
  virtual CommandResult save_image(AppHandle& app, DialogFacility& dialog, const std::string& name,
                                   const Bytes& png) = 0;
  virtual CommandResult copy_image(AppHandle& app, const Bytes& png) = 0;
  virtual CommandResult toggle_favourite(AppState& state, const std::string& uid) = 0;
  // Both name and list_id are optional and independent, so the types allow both, either or
  // neither, and an implementation has to handle all four cases.
  virtual CommandResult save_results_as_list(AppState& state, const PlayerQuery& query,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& list_id) = 0;
  virtual CommandResult staff_lists(AppState& state, const std::string& uid) = 0;
  // Staff membership carries no priority, unlike set_shortlist_member.
  virtual CommandResult set_staff_member(AppState& state, const std::string& list_id,
                                         const std::string& uid, bool member) = 0;
};

}  // namespace qv::host
