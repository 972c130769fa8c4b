// The commands of the player search: searches, the player detail, club and
// nation look-ups, currencies and the personality vocabulary.
#pragma once

#include <cstdint>
#include <string>

#include "host/shell/services/records.hpp"

namespace qv::host {

class SearchService {
 public:
  virtual ~SearchService() = default;
  // The reply echoes `generation` unchanged.
  virtual CommandResult query_players(AppState& state, const PlayerQuery& query,
                                      uint64_t generation) = 0;
  virtual CommandResult get_player(AppState& state, const std::string& uid) = 0;
  virtual CommandResult search_clubs(AppState& state, const std::string& text) = 0;
  virtual CommandResult nations(AppState& state) = 0;
  virtual CommandResult currencies(AppState& state) = 0;
  virtual CommandResult fm_currency() = 0;
  virtual CommandResult squad_teams(AppState& state, const std::string& club_uid) = 0;
  virtual CommandResult personality_labels() = 0;
};

}  // namespace qv::host
