// The commands club_profile and explain_interest, served in front of
// whatever serves the models area's other commands (their own subsystems, or
// the dispatcher's stand-ins until those exist). Both read the active
// snapshot inside the active-snapshot access; explain_interest measures the
// date rules against the game date of the snapshot's catalog row.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::interest {

class InterestCommands : public ModelsServiceForward {
 public:
  using ModelsServiceForward::ModelsServiceForward;

  // The target profile of the club.
  CommandResult club_profile(AppState& state, const std::string& uid) override;
  // {"target", "transfer", "loan", "assessment"}: the profile, the level of
  // each score (null without it) and the assessment with its reasons. The
  // target is read before the player, so two wrong uids report the club.
  CommandResult explain_interest(AppState& state, const std::string& uid,
                                 const std::string& target_uid) override;
};

// Serves the two commands in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::interest
