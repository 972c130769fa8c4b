#include "host/clubs/club_commands.hpp"

#include <utility>

#include "host/clubs/club_list.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/try_in_xi.hpp"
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
  return state.with_active([&](ActiveSnapshot& active) {
    return clubs::try_in_xi(active.connection, club, formation, player);
  });
}
CommandResult ClubCommands::club_detail(AppState& state, const ClubDetailQuery& query) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<ClubDetail> built = detail(active.connection, query);
    if (!built) return std::move(built).error();
    return Json(*built);
  });
}

void plug_commands(Services& services) {
  services.clubs = std::make_shared<ClubCommands>(std::move(services.clubs));
}

}  // namespace qv::host::clubs
