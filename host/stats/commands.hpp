// The statistics panel's commands, each on one snapshot connection:
// player_stats (a season's values against a pool's peers, with percentiles,
// a verdict and a summary), stats_scatter (two statistics for every peer),
// similar_stats (players with the closest percentile profile) and the pure
// rules they use.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/profile_query.hpp"
#include "host/stats/lines.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::stats {

inline constexpr std::string_view NEED_RELOAD_MESSAGE =
    "Load the save again to see stats: they came with Quorvane 1.2";

// The PlayerStats reply, or null (no line for the player in that season).
Result<nlohmann::ordered_json> player_stats(qv::sqlite::Connection& db, const std::string& uid,
                                            Pool pool,
                                            const std::optional<std::vector<std::string>>& keys,
                                            std::optional<Season> season);

// The ScatterPoint array.
Result<nlohmann::ordered_json> stats_scatter(qv::sqlite::Connection& db, const std::string& uid,
                                             Pool pool, const std::string& x, const std::string& y,
                                             std::optional<Season> season);

// The SimilarStats array, best match first.
Result<nlohmann::ordered_json> similar_by_stats(qv::sqlite::Connection& db, const std::string& uid,
                                                const std::optional<std::vector<std::string>>& keys,
                                                const ProfileQuery& profile);

// The overall verdict of an average percentile.
std::string_view verdict(double average);
// The one-sentence summary of the group averages, in group order.
std::string summary(const std::vector<std::pair<Group, double>>& group_averages);

}  // namespace qv::host::stats
