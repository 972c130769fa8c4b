/*
 * Builds the light club detail twice, first as the club stands and then with the tried player set,
 * and merges both into one JSON record. The first pass gives the current starters and the
 * formation; the second gives the new eleven and the player's score per slot. Slots are paired
 * across the passes by index, so both must run on the same formation.
 */
#include "host/clubs/try_in_xi.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "host/clubs/detail.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::clubs {

using Json = nlohmann::ordered_json;

Result<Json> try_in_xi(qv::sqlite::Connection& db, const std::string& club,
                       const std::optional<std::string>& formation, const std::string& player) {
  ClubDetailQuery query;
  query.uid = club;
  query.formation = formation;
  query.light = true;
  Result<ClubDetail> before = detail(db, query);
  if (!before) return std::move(before).error();
  const bool own_player = std::any_of(before->squad.begin(), before->squad.end(),
                                      [&](const SquadPlayer& p) { return p.uid == player; });
  // Pins the formation the first pass reports, so that index i means the same slot in both results
  // even when the caller named none.
  query.formation = before->formation;
  query.try_player = player;
  Result<ClubDetail> after = detail(db, query);
  if (!after) return std::move(after).error();

  std::optional<size_t> placed;
  for (size_t i = 0; i < after->xi.size() && !placed; ++i) {
    const Json& starter = after->xi[i]["starter"];
    if (!starter.is_null() && starter["uid"] == player) placed = i;
  }

  struct Slot {
    Json record;
    std::optional<double> gain;
  };
  std::vector<Slot> slots;
  // Relies on detail() filling try_scores whenever try_player is set.
  const std::vector<std::optional<double>>& try_scores = *after->try_scores;
  for (size_t i = 0; i < before->xi.size(); ++i) {
    const Json& slot = before->xi[i];
    const std::optional<double> score = i < try_scores.size() ? try_scores[i] : std::nullopt;
    const Json& starter = slot["starter"];
    std::optional<double> gain;
    // A gain needs both a score and a starter to beat: 71.3 against 68.9 gives 2.4, while an empty
    // slot gives null.
    if (score && !starter.is_null()) gain = scores::round1(*score - starter["score"].get<double>());
    Json record = Json::object();
    record["label"] = slot["label"];
    record["position"] = slot["position"];
    record["roleId"] = slot["roleId"];
    record["role"] = slot["role"];
    record["score"] = score ? Json(*score) : Json(nullptr);
    record["starter"] = starter;
    record["gain"] = gain ? Json(*gain) : Json(nullptr);
    slots.push_back({std::move(record), gain});
  }
  // Slots without a gain count as the lowest double and sink to the end; the stable sort keeps
  // formation order among equals.
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
    constexpr double lowest = std::numeric_limits<double>::lowest();
    return a.gain.value_or(lowest) > b.gain.value_or(lowest);
  });

  Json replaced = nullptr;
  // The earlier starter of the slot he now takes: null if it was empty, himself if he already held
  // it.
  if (placed && *placed < before->xi.size()) replaced = before->xi[*placed]["starter"];

  Json out = Json::object();
  out["clubName"] = before->name ? Json(*before->name) : Json(nullptr);
  out["formations"] = before->formations;
  out["formation"] = before->formation;
  out["xi"] = after->xi;
  out["placed"] = placed ? Json(*placed) : Json(nullptr);
  out["replaced"] = std::move(replaced);
  out["xiScoreBefore"] = before->xi_score ? Json(*before->xi_score) : Json(nullptr);
  out["xiScoreAfter"] = after->xi_score ? Json(*after->xi_score) : Json(nullptr);
  out["slots"] = Json::array();
  for (Slot& slot : slots) out["slots"].push_back(std::move(slot.record));
  out["ownPlayer"] = own_player;
  return out;
}

}  // namespace qv::host::clubs
