// The club commands: list_clubs, club_detail, try_in_xi and the three squad
// views of a club (squad_analysis, squad_needs, squad_contracts). Each runs
// on the active snapshot, holding its slot for its statements.
#pragma once

#include <memory>

#include "host/clubs/squad_needs.hpp"
#include "host/core/services/services.hpp"

namespace qv::host::clubs {

class ClubCommands : public ClubsService {
 public:
  // `search`: the player search of one slot that the squad needs run.
  explicit ClubCommands(squad::PlayerSearch search);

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
  squad::PlayerSearch search_;
};

// Serves every clubs command as services.clubs.
void plug_commands(Services& services, squad::PlayerSearch search);

}  // namespace qv::host::clubs
