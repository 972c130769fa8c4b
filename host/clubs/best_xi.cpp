/*
 * Picks a starter and a backup for the slots of a formation and turns the result into JSON
 * records. best_xi settles the role of each slot, fills a slot by candidate table through fit_in
 * and passes the scores to assign, which finds the one-to-one choice with the largest total.
 * Backups are then taken slot by slot from whoever is left. Slots, fits, starters and backups
 * share the slot index, and starters and backups hold candidate indices.
 */
#include "host/clubs/best_xi.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/models/roles_rounding.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

bool plays(const roles::Role& role, std::string_view code) {
  return std::find(role.positions.begin(), role.positions.end(), code) != role.positions.end();
}

}  // namespace

// Written step by step as the method runs, rows and columns counted from 1;
// every comparison strict, so among equal reduced costs the lowest column
// wins and rows settle in order.
std::vector<size_t> assign(const std::vector<std::vector<double>>& value) {
  const size_t n = value.size();
  if (n == 0) return {};
  const size_t m = value.front().size();
  const double inf = std::numeric_limits<double>::infinity();
  // The method looks for the smallest total, so values are negated; the shift by one leaves index
  // 0 free as a marker.
  const auto cost = [&](size_t i, size_t j) { return -value[i - 1][j - 1]; };
  std::vector<double> u(n + 1, 0), v(m + 1, 0);
  // p[j] is the row holding column j, with 0 for a free column; way[j] is the column before j on
  // the cheapest path found so far.
  std::vector<size_t> p(m + 1, 0), way(m + 1, 0);
  // Each pass places one more row and may move earlier ones. For {{5, 3}, {4, 1}} row 1 first
  // takes column 1; row 2 then pushes it to column 2, for 3 + 4 = 7 instead of 5 + 1 = 6.
  for (size_t i = 1; i <= n; ++i) {
    p[0] = i;
    size_t j0 = 0;
    std::vector<double> minv(m + 1, inf);
    std::vector<bool> used(m + 1, false);
    do {
      used[j0] = true;
      const size_t i0 = p[j0];
      double delta = inf;
      size_t j1 = 0;
      for (size_t j = 1; j <= m; ++j) {
        if (used[j]) continue;
        const double cur = cost(i0, j) - u[i0] - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      // Shifting the potentials by delta keeps the reduced cost of assigned pairs at 0 and makes
      // the nearest open column reachable at 0.
      for (size_t j = 0; j <= m; ++j) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    // Walks the path back to column 0, handing each column the row of the one before it; the new
    // row, parked in p[0], lands last.
    do {
      const size_t j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::vector<size_t> out(n, 0);
  for (size_t j = 1; j <= m; ++j)
    if (p[j] != 0) out[p[j] - 1] = j - 1;
  return out;
}

const roles::Role& role_of_slot(const SlotDef& slot, const std::optional<std::string>& asked) {
  if (asked)
    if (const roles::Role* role = roles::by_id(*asked); role && plays(*role, slot.position))
      return *role;
  return *slot.role;
}

std::optional<Fit> fit_in(const roles::Role& role, std::string_view position,
                          const Candidate& candidate) {
  if (candidate.attributes.empty()) return std::nullopt;
  const roles::SharedWeights weights = roles::weights(role.id);
  double sum = 0, total_weight = 0;
  for (const auto& [key, weight] : *weights) {
    const auto it = candidate.attributes.find(key);
    if (it == candidate.attributes.end()) return std::nullopt;
    sum += weight * it->second;
    total_weight += weight;
  }
  // Five times the weighted mean: weights 2 and 1 on attributes 15 and 12 give 5 * 42 / 3 = 70.
  const double raw = 5 * sum / total_weight;
  // A position the candidate does not list is no refusal; the empty familiarity goes to
  // familiarity_factor.
  std::optional<double> familiarity;
  if (const auto it = candidate.positions.find(position); it != candidate.positions.end())
    familiarity = it->second;
  const double score = raw * roles::familiarity_factor(familiarity);
  // A list summing to 0 gives no number: such a cell cannot be assigned.
  if (!std::isfinite(score)) return std::nullopt;
  return Fit{score, familiarity};
}

Json pick_json(const Candidate& candidate, const Fit& fit) {
  Json pick = Json::object();
  pick["uid"] = candidate.uid;
  pick["name"] = roles::or_null(candidate.name);
  // Rounded only for showing; starters and backups are chosen on the full score.
  pick["score"] = scores::round1(fit.score);
  pick["familiarity"] = roles::or_null(fit.familiarity);
  pick["ca"] = roles::or_null(candidate.ca);
  return pick;
}

BestXi best_xi(const Slots& slots, const std::vector<std::optional<std::string>>& asked_roles,
               const std::vector<Candidate>& candidates) {
  BestXi out;
  std::vector<const roles::Role*> played;
  for (size_t i = 0; i < slots.size(); ++i) {
    // The asked list may be shorter than the slots; the rest count as not asked.
    const std::optional<std::string> asked =
        i < asked_roles.size() ? asked_roles[i] : std::optional<std::string>();
    played.push_back(&role_of_slot(slots[i], asked));
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    std::vector<std::optional<Fit>> row;
    row.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
      row.push_back(fit_in(*played[i], slots[i].position, candidate));
    out.fits.push_back(std::move(row));
  }

  out.starters.assign(slots.size(), std::nullopt);
  out.backups.assign(slots.size(), std::nullopt);
  std::vector<bool> taken(candidates.size(), false);
  if (!candidates.empty() && !slots.empty()) {
    // assign needs a free column for each row, so nine candidates for eleven slots get two extra
    // columns worth 0.
    const size_t columns = std::max(candidates.size(), slots.size());
    std::vector<std::vector<double>> value(slots.size(), std::vector<double>(columns, 0.0));
    for (size_t i = 0; i < slots.size(); ++i)
      for (size_t j = 0; j < candidates.size(); ++j)
        if (out.fits[i][j]) value[i][j] = out.fits[i][j]->score;
    const std::vector<size_t> columns_of = assign(value);
    for (size_t i = 0; i < slots.size(); ++i) {
      const size_t j = columns_of[i];
      // An extra column or a cell without a fit also counted as 0 in the assignment, so landing on
      // either leaves the slot without a starter.
      if (j < candidates.size() && out.fits[i][j]) {
        out.starters[i] = j;
        taken[j] = true;
      }
    }
  }
  // Earlier slots choose first, and a candidate taken as starter or backup is not offered again.
  for (size_t i = 0; i < slots.size(); ++i) {
    std::optional<size_t> best;
    for (size_t j = 0; j < candidates.size(); ++j) {
      if (taken[j] || !out.fits[i][j]) continue;
      // >=: among equal scores the later candidate wins.
      if (!best || out.fits[i][j]->score >= out.fits[i][*best]->score) best = j;
    }
    if (best) {
      out.backups[i] = best;
      taken[*best] = true;
    }
  }

  out.xi = Json::array();
  for (size_t i = 0; i < slots.size(); ++i) {
    const SlotDef& slot = slots[i];
    // The fit can be dereferenced because an index is stored only for a cell that has one.
    const auto pick = [&](const std::optional<size_t>& j) {
      return j ? pick_json(candidates[*j], *out.fits[i][*j]) : Json(nullptr);
    };
    Json options = Json::array();
    for (const roles::Role* role : roles_for(slot.position))
      options.push_back(Json::array({std::string(role->id), std::string(role->role)}));
    Json record = Json::object();
    record["label"] = slot.label;
    record["position"] = slot.position;
    record["roleId"] = std::string(played[i]->id);
    record["role"] = std::string(played[i]->role);
    record["x"] = slot.x;
    record["y"] = slot.y;
    record["starter"] = pick(out.starters[i]);
    record["backup"] = pick(out.backups[i]);
    record["roleOptions"] = std::move(options);
    record["outOfPossessionRole"] =
        slot.out_of_possession ? Json(std::string(slot.out_of_possession->role)) : Json(nullptr);
    out.xi.push_back(std::move(record));
  }
  return out;
}

}  // namespace qv::host::clubs
