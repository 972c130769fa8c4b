/*
 * Runs the statistics panel commands against the active snapshot. Each command hands with_active a
 * lambda, which passes the snapshot's connection and the caller's arguments to the free function
 * that computes the reply. Two commands need no connection here: the catalogue is built from the
 * definitions, and vfm_points goes on to the service held in rest_.
 */
#include "host/stats/stats_service.hpp"

#include "host/core/state.hpp"
#include "host/stats/commands.hpp"
#include "host/stats/season.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::stats {

CommandResult StatsCommands::player_stats(AppState& state, const std::string& uid, StatsPool pool,
                                          const std::optional<std::vector<std::string>>& keys,
                                          std::optional<StatsSeason> season) {
  return state.with_active([&](ActiveSnapshot& active) {
    // The stats:: prefix is needed: inside the class the bare name finds the member function, not
    // the free one.
    return stats::player_stats(active.connection, uid, pool, keys, season);
  });
}

CommandResult StatsCommands::stats_scatter(AppState& state, const std::string& uid, StatsPool pool,
                                           const std::string& x, const std::string& y,
                                           std::optional<StatsSeason> season) {
  return state.with_active([&](ActiveSnapshot& active) {
    return stats::stats_scatter(active.connection, uid, pool, x, y, season);
  });
}

CommandResult StatsCommands::similar_stats(AppState& state, const std::string& uid,
                                           const std::optional<std::vector<std::string>>& keys,
                                           const std::optional<ProfileQuery>& profile) {
  return state.with_active([&](ActiveSnapshot& active) {
    return similar_by_stats(active.connection, uid, keys, profile.value_or(ProfileQuery{}));
  });
}

CommandResult StatsCommands::season_totals(AppState& state, const std::string& uid) {
  return state.with_active(
      [&](ActiveSnapshot& active) { return stats::season_totals(active.connection, uid); });
}

CommandResult StatsCommands::stat_catalogue() {
  return stats::stat_catalogue();
}

CommandResult StatsCommands::vfm_points(AppState& state, const PlayerQuery& query) {
  return rest_->vfm_points(state, query);
}

// services.stats must already hold a service, because vfm_points calls it through rest_. Each
// further call would wrap the previous wrapper once more.
void plug_commands(Services& services) {
  services.stats = std::make_shared<StatsCommands>(std::move(services.stats));
}

}  // namespace qv::host::stats
