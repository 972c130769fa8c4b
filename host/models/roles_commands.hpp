// The role commands player_roles, squad_benchmarks and similar_players,
// served in front of whatever serves the models area's other commands (their
// own subsystems, or the stand-ins until those exist). Each runs on the
// active snapshot, holding its slot for the query and the scoring.
#pragma once

#include <memory>

#include "host/shell/services/services.hpp"

namespace qv::host::roles {

class RoleCommands : public ModelsService {
 public:
  explicit RoleCommands(std::shared_ptr<ModelsService> rest);

  CommandResult player_roles(AppState& state, const std::string& uid) override;
  CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) override;
  CommandResult similar_players(AppState& state, const SimilarQuery& query) override;

  CommandResult player_outlook(AppState& state, const std::string& uid) override;
  CommandResult staff_interest(AppState& state, const std::string& uid,
                               const std::string& club_uid) override;
  CommandResult role_catalogue() override;
  CommandResult club_profile(AppState& state, const std::string& uid) override;
  CommandResult explain_interest(AppState& state, const std::string& uid,
                                 const std::string& target_uid) override;
  CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                 const std::optional<Pairs>& weights) override;
  CommandResult reset_role_weights(AppState& state) override;
  CommandResult staff_roles() override;
  CommandResult staff_jobs(AppState& state) override;
  CommandResult query_staff(AppState& state, const StaffQuery& query, uint64_t generation) override;
  CommandResult get_staff(AppState& state, const std::string& uid) override;
  CommandResult staff_benchmark(AppState& state, const std::string& role,
                                const std::string& club_uid) override;

 private:
  std::shared_ptr<ModelsService> rest_;
};

// Serves the three commands in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::roles
