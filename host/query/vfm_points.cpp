/*
 * Turns a value-for-money search into chart points and serves them as a statistics command. The
 * command reads the typed query, enters the search context, and hands the active connection to the
 * free function, which scores the search, reads the priced sample with the same compiled filters
 * and thins it. The first error on that path becomes the reply.
 */
#include "host/query/vfm_points.hpp"

#include <cmath>

#include "host/core/state.hpp"
#include "host/query/search_context.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {

void to_json(nlohmann::ordered_json& out, const VfmPoint& point) {
  out = nlohmann::ordered_json::object();
  out["uid"] = point.uid;
  // A player without a name keeps the key with a null, so each point has the same five keys.
  out["name"] = point.name ? nlohmann::ordered_json(*point.name) : nlohmann::ordered_json(nullptr);
  out["output"] = point.output;
  out["cost"] = point.cost;
  out["score"] = point.score;
}

std::vector<VfmPoint> spread_points(const std::vector<SampleRow>& rows, const vfm::Overall& overall,
                                    const vfm::ScoreMap& scores) {
  std::vector<VfmPoint> points;
  const size_t n = rows.size();
  if (n == 0) return points;
  // 1000 rows give a step of 2.5, visiting 0, 2, 5, 7, 10; 150 rows would give 0.375 and visit row
  // 0 three times, so the step is held at 1.
  const double step = std::max(static_cast<double>(n) / static_cast<double>(VFM_POINTS_MAX), 1.0);
  double position = 0;
  // The sum of real steps can drift to just under n, so the count check keeps the cap as well.
  for (auto at = static_cast<size_t>(position); at < n && points.size() < VFM_POINTS_MAX;
       position += step, at = static_cast<size_t>(std::trunc(position))) {
    const SampleRow& row = rows[at];
    // A skipped row is not replaced by its neighbour, so the chart may hold fewer points than rows
    // visited.
    if (!row.price) continue;
    const auto score = scores.find(row.uid);
    const auto output = overall.find(row.uid);
    if (score == scores.end() || output == overall.end()) continue;
    points.push_back({row.uid, row.name, output->second.output, *row.price, score->second});
  }
  return points;
}

Result<std::vector<VfmPoint>> vfm_points(qv::sqlite::Connection& db, const PlayerQuery& query,
                                         const std::optional<std::string>& game_date,
                                         const std::optional<interest::Target>& target,
                                         const userdata::UserSets& user_sets) {
  const std::optional<VfmFilter>& filter = query.filters.value_for_money;
  if (!filter) return std::vector<VfmPoint>();
  Result<ScoredSearch> search = prepare_scored_search(db, query, game_date, target, user_sets);
  if (!search) return std::move(search).error();
  Result<vfm::OverallTable> overall = vfm::table(db);
  if (!overall) return std::move(overall).error();
  // Nothing scored is an empty chart, not an error, and spares reading the sample.
  if (!search->scores || search->scores->empty()) return std::vector<VfmPoint>();
  Result<std::vector<SampleRow>> rows = vfm_sample(db, search->compiled, filter->basis);
  if (!rows) return std::move(rows).error();
  return spread_points(*rows, **overall, *search->scores);
}

CommandResult VfmPointsCommands::vfm_points(AppState& state, const host::PlayerQuery& argument) {
  Result<PlayerQuery> search = typed_query(argument);
  if (!search) return std::move(search).error();
  return with_search_context(state, search->filters,
                             [&](ActiveSnapshot& active, const userdata::UserSets& sets,
                                 const std::optional<interest::Target>& target) -> CommandResult {
                               // Qualified, since the bare name would find this member function
                               // instead of the free one.
                               Result<std::vector<VfmPoint>> points = query::vfm_points(
                                   active.connection, *search, active.game_date(), target, sets);
                               if (!points) return std::move(points).error();
                               return Json(*points);
                             });
}

void plug_vfm_points(Services& services) {
  // The service plugged in so far becomes the wrapper's `rest`, so it has to be in place before
  // this call.
  services.stats = std::make_shared<VfmPointsCommands>(std::move(services.stats));
}

}  // namespace qv::host::query
