// The statistics interface of the dispatcher: stat_catalogue answered at once
// from STAT_DEFS, the four panel commands on the active snapshot (holding its
// slot for the whole computation). vfm_points is served by whatever served it
// before.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::stats {

class StatsCommands : public StatsService {
 public:
  explicit StatsCommands(std::shared_ptr<StatsService> rest) : rest_(std::move(rest)) {}

  CommandResult player_stats(AppState& state, const std::string& uid, StatsPool pool,
                             const std::optional<std::vector<std::string>>& keys,
                             std::optional<StatsSeason> season) override;
  CommandResult stats_scatter(AppState& state, const std::string& uid, StatsPool pool,
                              const std::string& x, const std::string& y,
                              std::optional<StatsSeason> season) override;
  CommandResult similar_stats(AppState& state, const std::string& uid,
                              const std::optional<std::vector<std::string>>& keys,
                              const std::optional<ProfileQuery>& profile) override;
  CommandResult season_totals(AppState& state, const std::string& uid) override;
  CommandResult stat_catalogue() override;
  CommandResult vfm_points(AppState& state, const PlayerQuery& query) override;

 private:
  std::shared_ptr<StatsService> rest_;
};

// Serves the statistics commands in front of services.stats.
void plug_commands(Services& services);

}  // namespace qv::host::stats
