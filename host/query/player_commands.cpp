#include "host/query/player_commands.hpp"

#include "host/query/player_card.hpp"
#include "host/shell/state.hpp"

namespace qv::host::query {

CommandResult PlayerCommands::get_player(AppState& state, const std::string& uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) -> CommandResult { return query::get_player(active.connection, uid); });
}

void plug_player_commands(Services& services) {
  services.search = std::make_shared<PlayerCommands>(std::move(services.search));
}

}  // namespace qv::host::query
