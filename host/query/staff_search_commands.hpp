// The staff search command query_staff, served in front of whatever serves
// the models area's other commands. A staff list is read from the catalog
// first, and the catalog released, before the active snapshot is taken.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::staff {

class StaffSearchCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  // {"generation", "page"}: the generation echoed, one page of the search.
  CommandResult query_staff(AppState& state, const StaffQuery& query, uint64_t generation) override;
};

// Serves query_staff in front of services.models.
void plug_search_commands(Services& services);

}  // namespace qv::host::staff
