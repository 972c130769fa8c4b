// The commands behind the page's pickers and money display: nations,
// search_clubs, squad_teams, currencies and fm_currency, served in front of
// whatever serves the search area's other commands. All but fm_currency read
// the active snapshot inside the active-snapshot access; currencies and
// fm_currency never fail.
#pragma once

#include <memory>

#include "host/core/environment.hpp"
#include "host/core/services/services.hpp"

namespace qv::host::query {

class PickerCommands : public SearchService {
 public:
  // fm_currency finds the game's preference file through `env`'s HOME.
  PickerCommands(std::shared_ptr<SearchService> rest, Env env);

  CommandResult nations(AppState& state) override;
  CommandResult search_clubs(AppState& state, const std::string& text) override;
  CommandResult squad_teams(AppState& state, const std::string& club_uid) override;
  CommandResult currencies(AppState& state) override;
  CommandResult fm_currency() override;

  CommandResult query_players(AppState& state, const PlayerQuery& query,
                              uint64_t generation) override;
  CommandResult get_player(AppState& state, const std::string& uid) override;
  CommandResult personality_labels() override;

 private:
  std::shared_ptr<SearchService> rest_;
  Env env_;
};

// Serves the five commands in front of services.search, fm_currency with the
// process's environment.
void plug_picker_commands(Services& services);

}  // namespace qv::host::query
