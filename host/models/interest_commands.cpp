#include "host/models/interest_commands.hpp"

#include "host/models/interest.hpp"
#include "host/shell/state.hpp"

namespace qv::host::interest {
namespace {

Json level_json(const std::optional<int32_t>& score) {
  return score ? Json(level(*score)) : Json(nullptr);
}

}  // namespace

CommandResult InterestCommands::club_profile(AppState& state, const std::string& uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<Target> target = profile(active.connection, uid);
    if (!target) return std::move(target).error();
    return to_json(*target);
  });
}

CommandResult InterestCommands::explain_interest(AppState& state, const std::string& uid,
                                                 const std::string& target_uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<Target> target = profile(active.connection, target_uid);
    if (!target) return std::move(target).error();
    Result<Inputs> inputs = inputs_for(active.connection, uid);
    if (!inputs) return std::move(inputs).error();
    const Assessment assessment = assess_with(*inputs, *target, active.game_date(), true);
    Json reply = Json::object();
    reply["target"] = to_json(*target);
    reply["transfer"] = level_json(assessment.transfer);
    reply["loan"] = level_json(assessment.loan);
    reply["assessment"] = to_json(assessment);
    return reply;
  });
}

CommandResult InterestCommands::player_roles(AppState& state, const std::string& uid) {
  return rest_->player_roles(state, uid);
}
CommandResult InterestCommands::squad_benchmarks(AppState& state, const std::string& club_uid) {
  return rest_->squad_benchmarks(state, club_uid);
}
CommandResult InterestCommands::player_outlook(AppState& state, const std::string& uid) {
  return rest_->player_outlook(state, uid);
}
CommandResult InterestCommands::staff_interest(AppState& state, const std::string& uid,
                                               const std::string& club_uid) {
  return rest_->staff_interest(state, uid, club_uid);
}
CommandResult InterestCommands::role_catalogue() {
  return rest_->role_catalogue();
}
CommandResult InterestCommands::similar_players(AppState& state, const SimilarQuery& query) {
  return rest_->similar_players(state, query);
}
CommandResult InterestCommands::set_role_weights(AppState& state, RoleKind kind,
                                                 const std::string& role_id,
                                                 const std::optional<Pairs>& weights) {
  return rest_->set_role_weights(state, kind, role_id, weights);
}
CommandResult InterestCommands::reset_role_weights(AppState& state) {
  return rest_->reset_role_weights(state);
}
CommandResult InterestCommands::staff_roles() {
  return rest_->staff_roles();
}
CommandResult InterestCommands::staff_jobs(AppState& state) {
  return rest_->staff_jobs(state);
}
CommandResult InterestCommands::query_staff(AppState& state, const StaffQuery& query,
                                            uint64_t generation) {
  return rest_->query_staff(state, query, generation);
}
CommandResult InterestCommands::get_staff(AppState& state, const std::string& uid) {
  return rest_->get_staff(state, uid);
}
CommandResult InterestCommands::staff_benchmark(AppState& state, const std::string& role,
                                                const std::string& club_uid) {
  return rest_->staff_benchmark(state, role, club_uid);
}

void plug_commands(Services& services) {
  services.models = std::make_shared<InterestCommands>(std::move(services.models));
}

}  // namespace qv::host::interest
