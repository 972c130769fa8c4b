// The role commands player_roles, squad_benchmarks and similar_players,
// served in front of whatever serves the models area's other commands (their
// own subsystems, or the stand-ins until those exist). Each runs on the
// active snapshot, holding its slot for the query and the scoring.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::roles {

class RoleCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  CommandResult player_roles(AppState& state, const std::string& uid) override;
  CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) override;
  CommandResult similar_players(AppState& state, const SimilarQuery& query) override;
};

// Serves the three commands in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::roles
