// The club commands served so far (list_clubs, club_detail, try_in_xi), in
// front of whatever serves the clubs area's other commands (the stand-ins
// until those exist). Each runs on the active snapshot, holding its slot for
// its statements.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::clubs {

class ClubCommands : public ClubsService {
 public:
  explicit ClubCommands(std::shared_ptr<ClubsService> rest);

  CommandResult list_clubs(AppState& state, const ClubQuery& query) override;

  CommandResult squad_analysis(AppState& state, const SquadAnalysisQuery& query) override;
  CommandResult squad_needs(AppState& state, const std::string& uid,
                            const std::optional<std::string>& formation, NeedMode mode) override;
  CommandResult squad_contracts(AppState& state, const std::string& uid,
                                const std::optional<std::string>& formation,
                                bool everyone) override;
  CommandResult try_in_xi(AppState& state, const std::string& club,
                          const std::optional<std::string>& formation,
                          const std::string& player) override;
  CommandResult club_detail(AppState& state, const ClubDetailQuery& query) override;

 private:
  std::shared_ptr<ClubsService> rest_;
};

// Serves the club commands above in front of services.clubs.
void plug_commands(Services& services);

}  // namespace qv::host::clubs
