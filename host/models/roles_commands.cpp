/*
 * Runs the three role queries inside AppState::with_active, whose callback receives the active
 * snapshot and lends its connection to the function that works out the reply.
 */
#include "host/models/roles_commands.hpp"

#include <utility>

#include "host/core/state.hpp"
#include "host/models/roles_queries.hpp"
#include "host/models/roles_similar.hpp"

namespace qv::host::roles {

CommandResult RoleCommands::player_roles(AppState& state, const std::string& uid) {
  // The roles:: qualifier is needed: inside this member a bare player_roles would find the member
  // itself, not the free function.
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::player_roles(active.connection, uid); });
}

CommandResult RoleCommands::squad_benchmarks(AppState& state, const std::string& club_uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::squad_benchmarks(active.connection, club_uid); });
}

CommandResult RoleCommands::similar_players(AppState& state, const SimilarQuery& query) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return roles::similar(active.connection, query); });
}

void plug_commands(Services& services) {
  // Moves the service held so far into the wrapper before the wrapper takes its place, so
  // forwarded commands still reach it.
  services.models = std::make_shared<RoleCommands>(std::move(services.models));
}

}  // namespace qv::host::roles
