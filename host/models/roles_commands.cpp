#include "host/models/roles_commands.hpp"

#include <utility>

#include "host/models/roles_queries.hpp"
#include "host/models/roles_similar.hpp"
#include "host/shell/state.hpp"

namespace qv::host::roles {

RoleCommands::RoleCommands(std::shared_ptr<ModelsService> rest) : rest_(std::move(rest)) {}

CommandResult RoleCommands::player_roles(AppState& state, const std::string& uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::player_roles(active.connection, uid); });
}

CommandResult RoleCommands::squad_benchmarks(AppState& state, const std::string& club_uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::squad_benchmarks(active.connection, club_uid); });
}

CommandResult RoleCommands::similar_players(AppState& state, const SimilarQuery& query) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::similar(active.connection, query); });
}

CommandResult RoleCommands::player_outlook(AppState& state, const std::string& uid) {
  return rest_->player_outlook(state, uid);
}
CommandResult RoleCommands::staff_interest(AppState& state, const std::string& uid,
                                           const std::string& club_uid) {
  return rest_->staff_interest(state, uid, club_uid);
}
CommandResult RoleCommands::role_catalogue() {
  return rest_->role_catalogue();
}
CommandResult RoleCommands::club_profile(AppState& state, const std::string& uid) {
  return rest_->club_profile(state, uid);
}
CommandResult RoleCommands::explain_interest(AppState& state, const std::string& uid,
                                             const std::string& target_uid) {
  return rest_->explain_interest(state, uid, target_uid);
}
CommandResult RoleCommands::set_role_weights(AppState& state, RoleKind kind,
                                             const std::string& role_id,
                                             const std::optional<Pairs>& weights) {
  return rest_->set_role_weights(state, kind, role_id, weights);
}
CommandResult RoleCommands::reset_role_weights(AppState& state) {
  return rest_->reset_role_weights(state);
}
CommandResult RoleCommands::staff_roles() {
  return rest_->staff_roles();
}
CommandResult RoleCommands::staff_jobs(AppState& state) {
  return rest_->staff_jobs(state);
}
CommandResult RoleCommands::query_staff(AppState& state, const StaffQuery& query,
                                        uint64_t generation) {
  return rest_->query_staff(state, query, generation);
}
CommandResult RoleCommands::get_staff(AppState& state, const std::string& uid) {
  return rest_->get_staff(state, uid);
}
CommandResult RoleCommands::staff_benchmark(AppState& state, const std::string& role,
                                            const std::string& club_uid) {
  return rest_->staff_benchmark(state, role, club_uid);
}

void plug_commands(Services& services) {
  services.models = std::make_shared<RoleCommands>(std::move(services.models));
}

}  // namespace qv::host::roles
