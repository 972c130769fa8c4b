// The commands of the statistics, valuation and value for money.
// stat_catalogue is answered on the dispatching thread and reads constant data
// only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/services/records.hpp"

namespace qv::host {

// Abstract interface through which callers reach the statistics commands without knowing the class
// that serves them. Each command answers with a CommandResult, so failure comes back as an
// AppError in place of the JSON reply. The calls about stored data are handed the AppState by
// reference, while stat_catalogue takes no argument at all.
class StatsService {
 public:
  virtual ~StatsService() = default;
  virtual CommandResult player_stats(AppState& state, const std::string& uid, StatsPool pool,
                                     const std::optional<std::vector<std::string>>& keys,
                                     std::optional<StatsSeason> season) = 0;
  // Unlike pool and season, x and y are plain strings, so the signature does not rule out an
  // unknown name.
  virtual CommandResult stats_scatter(AppState& state, const std::string& uid, StatsPool pool,
                                      const std::string& x, const std::string& y,
                                      std::optional<StatsSeason> season) = 0;
  virtual CommandResult similar_stats(AppState& state, const std::string& uid,
                                      const std::optional<std::vector<std::string>>& keys,
                                      const std::optional<ProfileQuery>& profile) = 0;
  virtual CommandResult season_totals(AppState& state, const std::string& uid) = 0;
  virtual CommandResult stat_catalogue() = 0;
  virtual CommandResult vfm_points(AppState& state, const PlayerQuery& query) = 0;
};

}  // namespace qv::host
