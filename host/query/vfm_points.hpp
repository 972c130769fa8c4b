// The value-for-money chart's points: for a search with a value-for-money
// filter, an even spread of at most 400 of its players in descending ability
// order, each with his output, his price and his search score. The search is
// readied (and scored) once; the spread reads the scores it handed back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/services/services.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_query.hpp"
#include "host/query/vfm_sample.hpp"
#include "host/stats/vfm.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

inline constexpr size_t VFM_POINTS_MAX = 400;

struct VfmPoint {
  std::string uid;
  std::optional<std::string> name;
  double output = 0;  // unrounded
  int64_t cost = 0;
  double score = 0;  // two decimals
};

void to_json(nlohmann::ordered_json& out, const VfmPoint& point);

// Visits row 0, then every step-th row (step = max(rows / 400, 1), a real,
// truncated to a position) while fewer than 400 points are taken; a visited
// row becomes a point when it has a score, an output and a price.
std::vector<VfmPoint> spread_points(const std::vector<SampleRow>& rows, const vfm::Overall& overall,
                                    const vfm::ScoreMap& scores);

// The points of `query` on a connection inside the active-snapshot access;
// none without a value-for-money filter or when the search can't be scored.
Result<std::vector<VfmPoint>> vfm_points(qv::sqlite::Connection& db, const PlayerQuery& query,
                                         const std::optional<std::string>& game_date,
                                         const std::optional<interest::Target>& target,
                                         const userdata::UserSets& user_sets);

// vfm_points for the statistics interface; every other statistics command
// goes on to `rest`.
class VfmPointsCommands : public StatsService {
 public:
  explicit VfmPointsCommands(std::shared_ptr<StatsService> rest) : rest_(std::move(rest)) {}
  CommandResult vfm_points(AppState& state, const host::PlayerQuery& query) override;

  CommandResult player_stats(AppState& state, const std::string& uid, StatsPool pool,
                             const std::optional<std::vector<std::string>>& keys,
                             std::optional<StatsSeason> season) override {
    return rest_->player_stats(state, uid, pool, keys, season);
  }
  CommandResult stats_scatter(AppState& state, const std::string& uid, StatsPool pool,
                              const std::string& x, const std::string& y,
                              std::optional<StatsSeason> season) override {
    return rest_->stats_scatter(state, uid, pool, x, y, season);
  }
  CommandResult similar_stats(AppState& state, const std::string& uid,
                              const std::optional<std::vector<std::string>>& keys,
                              const std::optional<ProfileQuery>& profile) override {
    return rest_->similar_stats(state, uid, keys, profile);
  }
  CommandResult season_totals(AppState& state, const std::string& uid) override {
    return rest_->season_totals(state, uid);
  }
  CommandResult stat_catalogue() override { return rest_->stat_catalogue(); }

 private:
  std::shared_ptr<StatsService> rest_;
};

// Serves vfm_points behind the statistics commands: plug it in before the
// statistics area, whose StatsCommands forwards vfm_points here.
void plug_vfm_points(Services& services);

}  // namespace qv::host::query
