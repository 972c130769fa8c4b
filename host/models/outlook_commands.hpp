// The command player_outlook, served in front of whatever serves the models
// area's other commands. It reads the active snapshot inside the
// active-snapshot access and measures the season from the snapshot's meta
// game_date.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::outlook {

class OutlookCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  // The player's outlook, or null for an unknown uid and for a player the
  // model does not cover.
  CommandResult player_outlook(AppState& state, const std::string& uid) override;
};

// Serves player_outlook in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::outlook
