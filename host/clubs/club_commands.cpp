#include "host/clubs/club_commands.hpp"

#include <utility>

#include "host/clubs/club_list.hpp"
#include "host/core/state.hpp"

namespace qv::host::clubs {

ClubCommands::ClubCommands(std::shared_ptr<ClubsService> rest) : rest_(std::move(rest)) {}

CommandResult ClubCommands::list_clubs(AppState& state, const ClubQuery& query) {
  return state.with_active([&](ActiveSnapshot& active) { return list(active.connection, query); });
}

CommandResult ClubCommands::squad_analysis(AppState& state, const SquadAnalysisQuery& query) {
  return rest_->squad_analysis(state, query);
}
CommandResult ClubCommands::squad_needs(AppState& state, const std::string& uid,
                                        const std::optional<std::string>& formation,
                                        NeedMode mode) {
  return rest_->squad_needs(state, uid, formation, mode);
}
CommandResult ClubCommands::squad_contracts(AppState& state, const std::string& uid,
                                            const std::optional<std::string>& formation,
                                            bool everyone) {
  return rest_->squad_contracts(state, uid, formation, everyone);
}
CommandResult ClubCommands::try_in_xi(AppState& state, const std::string& club,
                                      const std::optional<std::string>& formation,
                                      const std::string& player) {
  return rest_->try_in_xi(state, club, formation, player);
}
CommandResult ClubCommands::club_detail(AppState& state, const ClubDetailQuery& query) {
  return rest_->club_detail(state, query);
}

void plug_commands(Services& services) {
  services.clubs = std::make_shared<ClubCommands>(std::move(services.clubs));
}

}  // namespace qv::host::clubs
