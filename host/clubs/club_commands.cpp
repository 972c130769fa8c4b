/*
 * Runs each clubs command on the active snapshot by giving AppState::with_active a lambda that
 * passes the snapshot's connection to a free function. The analysis, needs, contracts and detail
 * builders return records, which reply turns into JSON or into their error; the results of list
 * and try_in_xi are returned as they come. The one member kept between calls is the player search,
 * handed over in plug_commands and used by squad_needs. plug_commands has to run before
 * services.clubs can serve commands from here.
 */
#include "host/clubs/club_commands.hpp"

#include <utility>

#include "host/clubs/club_list.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/squad_analysis.hpp"
#include "host/clubs/squad_contracts.hpp"
#include "host/clubs/try_in_xi.hpp"
#include "host/core/state.hpp"

namespace qv::host::clubs {
namespace {

// A built record as the reply, or its error.
template <class T>
CommandResult reply(Result<T> built) {
  if (!built) return std::move(built).error();
  // The record type needs a conversion to Json; without one this template fails to compile for it.
  return Json(*built);
}

}  // namespace

ClubCommands::ClubCommands(squad::PlayerSearch search) : search_(std::move(search)) {}

CommandResult ClubCommands::list_clubs(AppState& state, const ClubQuery& query) {
  return state.with_active([&](ActiveSnapshot& active) { return list(active.connection, query); });
}

CommandResult ClubCommands::squad_analysis(AppState& state, const SquadAnalysisQuery& query) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    return reply(squad::analysis(active.connection, query));
  });
}
CommandResult ClubCommands::squad_needs(AppState& state, const std::string& uid,
                                        const std::optional<std::string>& formation,
                                        NeedMode mode) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    return reply(
        squad::needs(active.connection, uid, formation, mode, active.game_date(), search_));
  });
}
CommandResult ClubCommands::squad_contracts(AppState& state, const std::string& uid,
                                            const std::optional<std::string>& formation,
                                            bool everyone) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    return reply(squad::contracts(active.connection, uid, formation, everyone));
  });
}
CommandResult ClubCommands::try_in_xi(AppState& state, const std::string& club,
                                      const std::optional<std::string>& formation,
                                      const std::string& player) {
  return state.with_active([&](ActiveSnapshot& active) {
    // The clubs:: prefix is needed: inside the class the bare name finds this member and not the
    // free function.
    return clubs::try_in_xi(active.connection, club, formation, player);
  });
}
CommandResult ClubCommands::club_detail(AppState& state, const ClubDetailQuery& query) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    return reply(detail(active.connection, query));
  });
}

void plug_commands(Services& services, squad::PlayerSearch search) {
  services.clubs = std::make_shared<ClubCommands>(std::move(search));
}

}  // namespace qv::host::clubs
