// The commands of the user data: careers, lists and their members, notes,
// saved searches, history, changes and the exports (game shortlist, CSV,
// picture file and clipboard).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/core/services/records.hpp"

namespace qv::host {

// Declares the user data commands as an interface and gives a forwarding base for serving them in
// layers. A call enters the outermost layer, which either answers it in its own override or passes
// it through UserDataServiceForward to the next service, until one answers. The reply, JSON or an
// AppError, travels back unchanged through the forwarding methods. Forwarding adds no state of its
// own beyond the shared pointer to the next service.
class UserDataService {
 public:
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
  // The wanted membership is passed as a flag, unlike toggle_favourite, which is given no target
  // value. An absent priority is distinct from a priority of 0.
  virtual CommandResult set_shortlist_member(AppState& state, const std::string& list_id,
                                             const std::string& uid, bool member,
                                             std::optional<int64_t> priority) = 0;
  virtual CommandResult player_user_data(AppState& state, const std::string& uid) = 0;
  virtual CommandResult set_player_note(AppState& state, const std::string& uid,
                                        const std::string& note) = 0;
  virtual CommandResult shortlist_missing(AppState& state, const std::string& list_id) = 0;
  virtual CommandResult list_saved_searches(AppState& state) = 0;
  // The query is raw Json here, not the PlayerQuery that export_csv takes, so its type promises
  // nothing about its shape.
  virtual CommandResult save_search(AppState& state, const std::string& name,
                                    const Json& query) = 0;
  virtual CommandResult delete_saved_search(AppState& state, const std::string& id) = 0;
  // This command and save_image are the two that are handed the native-dialog facility.
  virtual CommandResult export_csv(AppHandle& app, AppState& state, DialogFacility& dialog,
                                   const PlayerQuery& query) = 0;
  virtual CommandResult save_image(AppHandle& app, DialogFacility& dialog, const std::string& name,
                                   const Bytes& png) = 0;
  virtual CommandResult copy_image(AppHandle& app, const Bytes& png) = 0;
  virtual CommandResult toggle_favourite(AppState& state, const std::string& uid) = 0;
  // Both name and list_id are optional, so the signature allows either, both or neither; an
  // implementation has to settle all four cases.
  virtual CommandResult save_results_as_list(AppState& state, const PlayerQuery& query,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& list_id) = 0;
  virtual CommandResult staff_lists(AppState& state, const std::string& uid) = 0;
  virtual CommandResult set_staff_member(AppState& state, const std::string& list_id,
                                         const std::string& uid, bool member) = 0;
};

// Serves every command by handing it to `rest`: an area that serves some of
// the user data's commands derives from it and overrides only those.
class UserDataServiceForward : public UserDataService {
 public:
  // The pointer must not be null: it is stored as given and the methods below dereference it
  // without a check. It may point to another forwarding layer, but the chain must not lead back to
  // this object, or a forwarded call would recurse without end and the owners would keep each
  // other alive.
  explicit UserDataServiceForward(std::shared_ptr<UserDataService> rest) : rest_(std::move(rest)) {}
  // The call is dispatched on the object behind rest_. If that object calls its own methods while
  // answering, those calls do not come back to overrides in the layer out here. For example, a
  // layer that overrides only toggle_favourite still passes player_history on, and whatever that
  // calls inside rest_ misses the layer's toggle_favourite.
  CommandResult player_history(AppState& state, const std::string& uid) override {
    return rest_->player_history(state, uid);
  }
  CommandResult export_fm_shortlist(AppState& state, const std::string& list_id) override {
    return rest_->export_fm_shortlist(state, list_id);
  }
  CommandResult changes_since_last_load(AppState& state, const std::string& uid) override {
    return rest_->changes_since_last_load(state, uid);
  }
  CommandResult rename_career(AppState& state, const std::string& name) override {
    return rest_->rename_career(state, name);
  }
  CommandResult confirm_career(AppState& state) override { return rest_->confirm_career(state); }
  CommandResult list_shortlists(AppState& state) override { return rest_->list_shortlists(state); }
  CommandResult create_shortlist(AppState& state, const std::string& name) override {
    return rest_->create_shortlist(state, name);
  }
  // The id and the name have the same type, so swapping them here would still compile; keep the
  // interface's order.
  CommandResult rename_shortlist(AppState& state, const std::string& id,
                                 const std::string& name) override {
    return rest_->rename_shortlist(state, id, name);
  }
  CommandResult delete_shortlist(AppState& state, const std::string& id) override {
    return rest_->delete_shortlist(state, id);
  }
  // An empty priority is passed on empty, not turned into a number, so the next service can still
  // tell that none was given.
  CommandResult set_shortlist_member(AppState& state, const std::string& list_id,
                                     const std::string& uid, bool member,
                                     std::optional<int64_t> priority) override {
    return rest_->set_shortlist_member(state, list_id, uid, member, priority);
  }
  CommandResult player_user_data(AppState& state, const std::string& uid) override {
    return rest_->player_user_data(state, uid);
  }
  CommandResult set_player_note(AppState& state, const std::string& uid,
                                const std::string& note) override {
    return rest_->set_player_note(state, uid, note);
  }
  CommandResult shortlist_missing(AppState& state, const std::string& list_id) override {
    return rest_->shortlist_missing(state, list_id);
  }
  CommandResult list_saved_searches(AppState& state) override {
    return rest_->list_saved_searches(state);
  }
  // The query goes on unparsed and unchecked, so a malformed one is for the answering service to
  // deal with.
  CommandResult save_search(AppState& state, const std::string& name, const Json& query) override {
    return rest_->save_search(state, name, query);
  }
  CommandResult delete_saved_search(AppState& state, const std::string& id) override {
    return rest_->delete_saved_search(state, id);
  }
  CommandResult export_csv(AppHandle& app, AppState& state, DialogFacility& dialog,
                           const PlayerQuery& query) override {
    return rest_->export_csv(app, state, dialog, query);
  }
  // The picture's bytes are passed on by reference, so a forwarding layer makes no copy of them
  // however many layers there are.
  CommandResult save_image(AppHandle& app, DialogFacility& dialog, const std::string& name,
                           const Bytes& png) override {
    return rest_->save_image(app, dialog, name, png);
  }
  CommandResult copy_image(AppHandle& app, const Bytes& png) override {
    return rest_->copy_image(app, png);
  }
  CommandResult toggle_favourite(AppState& state, const std::string& uid) override {
    return rest_->toggle_favourite(state, uid);
  }
  // Any combination of name and list_id goes through as it came, including both absent; no choice
  // between them is made here.
  CommandResult save_results_as_list(AppState& state, const PlayerQuery& query,
                                     const std::optional<std::string>& name,
                                     const std::optional<std::string>& list_id) override {
    return rest_->save_results_as_list(state, query, name, list_id);
  }
  CommandResult staff_lists(AppState& state, const std::string& uid) override {
    return rest_->staff_lists(state, uid);
  }
  // As with set_shortlist_member, list_id and uid are both strings, and the compiler would not
  // notice if they changed places.
  CommandResult set_staff_member(AppState& state, const std::string& list_id,
                                 const std::string& uid, bool member) override {
    return rest_->set_staff_member(state, list_id, uid, member);
  }

 private:
  // Shared ownership keeps the next service alive at least as long as this layer. The field is
  // private, so a derived class that wants to add to a command and still have it served calls the
  // base version, such as UserDataServiceForward::save_search, from its override. A command added
  // to the interface as pure virtual needs a forwarding method here too, otherwise this class and
  // the layers that do not override it become abstract.
  std::shared_ptr<UserDataService> rest_;
};

}  // namespace qv::host
