// The player search's commands over the active snapshot: the search page
// (query_players) and the player card (get_player), served in front of
// whatever serves the area's other commands.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::query {

class PlayerCommands : public SearchServiceForward {
 public:
  using SearchServiceForward::SearchServiceForward;

  // {"snapshotId", "generation", "page"}: one page of the search, with the
  // career's lists and the ability baseline gathered before the active
  // snapshot is taken (the baseline takes the slot itself), and the target
  // club profiled whenever the filters name one.
  CommandResult query_players(AppState& state, const host::PlayerQuery& query,
                              uint64_t generation) override;
  // The card of the player, keys in byte order.
  CommandResult get_player(AppState& state, const std::string& uid) override;
};

// Serves the two commands in front of services.search.
void plug_player_commands(Services& services);

}  // namespace qv::host::query
