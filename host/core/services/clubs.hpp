// The commands of the club and squad analysis.
#pragma once

#include <optional>
#include <string>

#include "host/core/services/records.hpp"

namespace qv::host {

// Each command works on the AppState passed in and answers with a CommandResult. Larger option
// sets travel as one query record, smaller ones as separate arguments, where club, uid and player
// are all plain strings and a mix-up of their order still compiles.
class ClubsService {
 public:
  virtual ~ClubsService() = default;
  virtual CommandResult squad_analysis(AppState& state, const SquadAnalysisQuery& query) = 0;
  virtual CommandResult squad_needs(AppState& state, const std::string& uid,
                                    const std::optional<std::string>& formation, NeedMode mode) = 0;
  virtual CommandResult squad_contracts(AppState& state, const std::string& uid,
                                        const std::optional<std::string>& formation,
                                        bool everyone) = 0;
  virtual CommandResult try_in_xi(AppState& state, const std::string& club,
                                  const std::optional<std::string>& formation,
                                  const std::string& player) = 0;
  virtual CommandResult list_clubs(AppState& state, const ClubQuery& query) = 0;
  virtual CommandResult club_detail(AppState& state, const ClubDetailQuery& query) = 0;
};

}  // namespace qv::host
