// The commands of the roles, staff and interest models. role_catalogue is
// answered on the dispatching thread (the page's call thread), so it must stay
// cheap: constant data and the role-weight overrides under their read lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/core/services/records.hpp"

namespace qv::host {

// Defines the interface through which the models' commands are called, and a forwarding base for
// building it up in layers. Each command is a pure virtual method returning a CommandResult. In a
// layered service a call enters the outermost object, which either answers it in an override or
// passes it to the next object. A new command therefore needs a declaration here, a forward in
// ModelsServiceForward and a body in each class that implements the interface directly.
class ModelsService {
 public:
  // Lets an implementation be destroyed correctly through a pointer to this interface.
  virtual ~ModelsService() = default;
  virtual CommandResult player_roles(AppState& state, const std::string& uid) = 0;
  virtual CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) = 0;
  virtual CommandResult player_outlook(AppState& state, const std::string& uid) = 0;
  virtual CommandResult staff_interest(AppState& state, const std::string& uid,
                                       const std::string& club_uid) = 0;
  // There is no AppState here, so the role-weight overrides must be reachable by an implementation
  // in some other way.
  virtual CommandResult role_catalogue() = 0;
  virtual CommandResult similar_players(AppState& state, const SimilarQuery& query) = 0;
  virtual CommandResult club_profile(AppState& state, const std::string& uid) = 0;
  // Both ids are strings, so the compiler does not notice if they are swapped.
  virtual CommandResult explain_interest(AppState& state, const std::string& uid,
                                         const std::string& target_uid) = 0;
  // No weights (null or left out) restores the role's default weights.
  virtual CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                         const std::optional<Pairs>& weights) = 0;
  virtual CommandResult reset_role_weights(AppState& state) = 0;
  virtual CommandResult staff_roles() = 0;
  virtual CommandResult staff_jobs(AppState& state) = 0;
  // The reply echoes `generation` unchanged.
  virtual CommandResult query_staff(AppState& state, const StaffQuery& query,
                                    uint64_t generation) = 0;
  virtual CommandResult get_staff(AppState& state, const std::string& uid) = 0;
  virtual CommandResult staff_benchmark(AppState& state, const std::string& role,
                                        const std::string& club_uid) = 0;
};

// Serves every command by handing it to `rest`: a model that serves some of
// the area's commands derives from it and overrides only those.
class ModelsServiceForward : public ModelsService {
 public:
  // `rest` must not be null, since the forwards dereference it unchecked. It must not lead back to
  // this object either: a command nobody overrides would recurse without end, and the shared
  // pointers would keep each other alive.
  explicit ModelsServiceForward(std::shared_ptr<ModelsService> rest) : rest_(std::move(rest)) {}

  // The call is virtual on `rest_`, not on this object. If the inner service calls its own
  // player_roles, an override in a class derived from this one is not used.
  CommandResult player_roles(AppState& state, const std::string& uid) override {
    return rest_->player_roles(state, uid);
  }
  CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) override {
    return rest_->squad_benchmarks(state, club_uid);
  }
  CommandResult player_outlook(AppState& state, const std::string& uid) override {
    return rest_->player_outlook(state, uid);
  }
  CommandResult staff_interest(AppState& state, const std::string& uid,
                               const std::string& club_uid) override {
    return rest_->staff_interest(state, uid, club_uid);
  }
  CommandResult role_catalogue() override { return rest_->role_catalogue(); }
  CommandResult similar_players(AppState& state, const SimilarQuery& query) override {
    return rest_->similar_players(state, query);
  }
  CommandResult club_profile(AppState& state, const std::string& uid) override {
    return rest_->club_profile(state, uid);
  }
  CommandResult explain_interest(AppState& state, const std::string& uid,
                                 const std::string& target_uid) override {
    return rest_->explain_interest(state, uid, target_uid);
  }
  // An empty `weights` is passed on as it is, so the request to restore defaults reaches the inner
  // service.
  CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                 const std::optional<Pairs>& weights) override {
    return rest_->set_role_weights(state, kind, role_id, weights);
  }
  // A class that overrides set_role_weights to keep weights itself must override this too, or the
  // reset reaches only the inner service.
  CommandResult reset_role_weights(AppState& state) override {
    return rest_->reset_role_weights(state);
  }
  CommandResult staff_roles() override { return rest_->staff_roles(); }
  CommandResult staff_jobs(AppState& state) override { return rest_->staff_jobs(state); }
  CommandResult query_staff(AppState& state, const StaffQuery& query,
                            uint64_t generation) override {
    return rest_->query_staff(state, query, generation);
  }
  CommandResult get_staff(AppState& state, const std::string& uid) override {
    return rest_->get_staff(state, uid);
  }
  CommandResult staff_benchmark(AppState& state, const std::string& role,
                                const std::string& club_uid) override {
    return rest_->staff_benchmark(state, role, club_uid);
  }

 private:
  // Private and without a setter, so it stays as constructed. A derived class that wants the inner
  // answer calls the base method, for example ModelsServiceForward::get_staff(state, uid).
  std::shared_ptr<ModelsService> rest_;
};

}  // namespace qv::host
