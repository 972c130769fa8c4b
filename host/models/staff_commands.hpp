// The staff commands staff_roles, staff_jobs, get_staff and staff_benchmark,
// and the role-weight commands role_catalogue, set_role_weights and
// reset_role_weights, served in front of whatever serves the models area's
// other commands. The snapshot's commands hold its slot for the query and the
// scoring; the weight writers hold the catalog for their whole run.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"
#include "host/core/setup.hpp"

namespace qv::host::staff {

class StaffCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  CommandResult staff_roles() override;
  CommandResult staff_jobs(AppState& state) override;
  CommandResult get_staff(AppState& state, const std::string& uid) override;
  CommandResult staff_benchmark(AppState& state, const std::string& role,
                                const std::string& club_uid) override;
};

// Serves the four staff commands in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::staff

namespace qv::host::role_weights {

class WeightCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  CommandResult role_catalogue() override;
  CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                 const std::optional<Pairs>& weights) override;
  CommandResult reset_role_weights(AppState& state) override;
};

// Serves the three weight commands in front of services.models.
void plug_commands(Services& services);
// The start-up step that loads the stored overrides.
void plug_setup(setup::Services& services);

}  // namespace qv::host::role_weights
