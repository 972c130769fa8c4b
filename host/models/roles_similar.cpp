/*
 * Finds players whose weighted attributes have the same shape as a reference player's for one
 * role, and measures their role score against his. similar loads the reference, settles the role,
 * narrows the candidates in SQL and applies the remaining tests row by row. style compares the
 * shapes and ranks_before orders the survivors. When potential is asked for, both sides pass
 * through comparison_map, so projected values are compared with projected values. The reference
 * score must be known and positive before candidates are read, because their levels divide by it.
 */
#include "host/models/roles_similar.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

#include <fmt/format.h>

#include "host/base/required_columns.hpp"
#include "host/models/roles_queries.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::roles {

namespace {

using Json = nlohmann::ordered_json;

// Spreads at or below this share of the weighted sum of squares are rounding
// noise: projected values carry one decimal, so a flat profile's weighted
// mean is inexact.
constexpr double FLAT_TOLERANCE = 1e-12;

AttributeMap comparison_map(AttributeMap attributes, const PositionMap& positions,
                            std::optional<int64_t> ca, std::optional<int64_t> pa,
                            std::optional<int64_t> age, bool at_potential) {
  if (!at_potential) return attributes;
  // The goalkeeper test uses this player's own positions, so reference and candidate are each
  // projected by their own age rule.
  return project(attributes, ca, pa, age, counts_as_goalkeeper(positions));
}

// Carries the two sort keys beside the finished JSON, so sorting needn't read them back out of it.
struct Row {
  Json json;
  double style;
  double level;
};

}  // namespace

// A weighted correlation scaled to 0 to 100. It measures shape, not height: with equal weights,
// 10, 12, 14 against 13, 15, 17 gives 100, since both rise by the same steps around their means.
// The weights must have a positive total, because the means divide by it.
std::optional<double> style(const WeightList& weights, const AttributeMap& reference,
                            const AttributeMap& candidate) {
  struct Term {
    double w, a, b;
  };
  std::vector<Term> terms;
  terms.reserve(weights.size());
  double total = 0, sum_a = 0, sum_b = 0;
  for (const auto& [name, w] : weights) {
    auto a = reference.find(name);
    auto b = candidate.find(name);
    // A weighted attribute missing on either side gives no result instead of a guess, and similar
    // then skips the candidate.
    if (a == reference.end() || b == candidate.end()) return std::nullopt;
    terms.push_back({w, a->second, b->second});
    total += w;
    sum_a += w * a->second;
    sum_b += w * b->second;
  }
  const double mean_a = sum_a / total, mean_b = sum_b / total;
  double cov = 0, var_a = 0, var_b = 0, squares_a = 0, squares_b = 0;
  for (const Term& t : terms) {
    cov += t.w * (t.a - mean_a) * (t.b - mean_b);
    var_a += t.w * (t.a - mean_a) * (t.a - mean_a);
    var_b += t.w * (t.b - mean_b) * (t.b - mean_b);
    squares_a += t.w * t.a * t.a;
    squares_b += t.w * t.b * t.b;
  }
  // A flat profile has no spread to correlate, and dividing by it would give noise or NaN. Two
  // flat profiles count as alike, 100, and one flat against one shaped as 0. The test is <= so
  // that attributes of all zeros, 0 against 0, also count as flat.
  const bool flat_a = var_a <= FLAT_TOLERANCE * squares_a;
  const bool flat_b = var_b <= FLAT_TOLERANCE * squares_b;
  if (flat_a || flat_b) return flat_a && flat_b ? 100.0 : 0.0;
  const double r = cov / (std::sqrt(var_a) * std::sqrt(var_b));
  // Opposite shapes are held at 0 instead of going negative. Rounding also absorbs a last-bit
  // overshoot of r above 1.
  return scores::round1(std::max(r, 0.0) * 100);
}

// Level adds to the key up to 100, so being better than the reference doesn't outweigh style.
// Style 90 with level 120 makes 190 and goes ahead of style 92 with level 97, which makes 189. The
// uncapped level decides between equal keys: at style 90, level 120 precedes level 105.
bool ranks_before(double style, double level, double other_style, double other_level) {
  const double key = style + std::min(level, 100.0);
  const double other_key = other_style + std::min(other_level, 100.0);
  if (auto order = std::strong_order(key, other_key); order != 0) return order > 0;
  return std::strong_order(level, other_level) > 0;
}

Result<Json> similar(qv::sqlite::Connection& db, const SimilarQuery& query) {
  return capture([&]() -> Result<Json> {
    auto ref = db.prepare(
        "SELECT attributes_json, positions_json, ca, pa, age, gender, club_uid FROM players "
        "WHERE uid = ?1");
    ref.bind(1, query.uid);
    if (!ref.step()) return AppError::coded(codes::NOT_FOUND, std::string(PLAYER_NOT_FOUND));
    const PositionMap ref_positions = json_numbers(query::optional_text(ref, 1));
    const auto ref_ca = ref.column_int_or_null(2);
    const AttributeMap reference =
        comparison_map(json_numbers(query::optional_text(ref, 0)), ref_positions, ref_ca,
                       ref.column_int_or_null(3), ref.column_int_or_null(4), query.at_potential);
    const std::string gender = std::string(query::required_text(ref, 5));
    const std::optional<std::string> ref_club = query::optional_text(ref, 6);

    const Role* role = nullptr;
    if (query.role) {
      role = by_id(*query.role);
      if (!role) return AppError::coded(codes::INVALID_QUERY, "Unknown role " + *query.role);
    } else {
      // Passes the same map as both current and projected, so the choice rests on the values being
      // compared. It takes the first in-possession fit in the order best_roles gives.
      for (const RoleFit& fit : best_roles(reference, reference, ref_positions))
        if (fit.role->phase == Phase::inPossession) {
          role = fit.role;
          break;
        }
      if (!role) return AppError::coded(codes::NOT_FOUND, std::string(NO_ATTRIBUTES));
    }

    // A role the caller named can still lack a fit, when the reference has no value for one of its
    // weighted attributes.
    std::optional<double> ref_fit = raw_fit(role->id, reference);
    if (!ref_fit) return AppError::coded(codes::NOT_FOUND, std::string(NO_ATTRIBUTES));
    // A reference without positions is scored on the bare fit, as there is no familiarity to scale
    // it by.
    const double ref_score = ref_positions.empty()
                                 ? *ref_fit
                                 : *ref_fit * familiarity_factor(familiarity(*role, ref_positions));
    // Levels divide by the reference score: one of 0 (a damaged row with
    // attributes of 0) has nothing to measure against.
    if (!(ref_score > 0)) return AppError::coded(codes::NOT_FOUND, std::string(NO_ATTRIBUTES));
    const double min_style = query.min_style.value_or(75.0);

    // The placeholders in braces take the fee expression and the role's familiarity SQL; the
    // caller's values are bound. A null bound limit switches its filter off, but a null column
    // fails an active one: with a maximum age set, players of unknown age drop out. The fee is 0
    // without a registration, the value when its state is ok, and null otherwise.
    auto candidates = db.prepare(fmt::format(
        "SELECT uid, name, age, club_name, nation, natural_positions, ca, pa, {} AS fee, "
        "attributes_json, positions_json, club_uid\n"
        "         FROM players WHERE gender = ?1 AND uid <> ?2 AND attributes_json IS NOT NULL "
        "AND ({}) >= 12 AND (?3 IS NULL OR age <= ?3)\n"
        "           AND (?4 IS NULL OR ?5 IS NULL OR ca BETWEEN ?5 - ?4 AND ?5 + ?4) AND (?6 = 0 "
        "OR ?5 IS NULL OR ca >= ?5)",
        "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value END)",
        sql_familiarity(role->positions)));
    candidates.bind(1, gender);
    candidates.bind(2, query.uid);
    candidates.bind(3, query.max_age);
    candidates.bind(4, query.ca_within);
    // With a reference ca of 140 and a distance of 10, candidates from 130 to 150 pass; asking for
    // at least his ca as well leaves 140 to 150.
    candidates.bind(5, ref_ca);
    // This is the current ca even when potentials are compared. If it is null, both ca filters are
    // lifted.
    candidates.bind(6, int64_t{query.ca_at_least ? 1 : 0});

    std::vector<Row> rows;
    while (candidates.step()) {
      std::optional<std::string> club = query::optional_text(candidates, 11);
      // Drops a candidate when both clubs are known and equal, so players without a club stay in.
      if (query.exclude_same_club && club && ref_club && *club == *ref_club) continue;
      const PositionMap positions = json_numbers(query::optional_text(candidates, 10));
      const auto age = candidates.column_int_or_null(2), ca = candidates.column_int_or_null(6),
                 pa = candidates.column_int_or_null(7);
      const AttributeMap compared =
          comparison_map(json_numbers(query::optional_text(candidates, 9)), positions, ca, pa, age,
                         query.at_potential);
      std::optional<double> shape = style(*weights(role->id), reference, compared);
      // The limit is inclusive and meets an already rounded style: 74.96 has become 75.0 and
      // passes a minimum of 75.
      if (!shape || *shape < min_style) continue;
      std::optional<double> fit = raw_fit(role->id, compared);
      if (!fit) continue;
      const double raw = *fit * familiarity_factor(familiarity(*role, positions));
      // Divides the unrounded scores, so the result can differ slightly from dividing the two
      // scores shown. A raw score of 66 against 60 gives 110.
      const double level = scores::round1(raw / ref_score * 100);

      Json row;
      row["uid"] = std::string(query::required_text(candidates, 0));
      row["name"] = or_null(query::optional_text(candidates, 1));
      row["age"] = or_null(age);
      row["clubName"] = or_null(query::optional_text(candidates, 3));
      row["nation"] = or_null(query::optional_text(candidates, 4));
      row["positions"] = or_null(query::optional_text(candidates, 5));
      row["ca"] = or_null(ca);
      row["pa"] = or_null(pa);
      row["fee"] = or_null(candidates.column_int_or_null(8));
      row["level"] = level;
      row["style"] = *shape;
      row["score"] = scores::round1(raw);
      rows.push_back(Row{std::move(row), *shape, level});
    }

    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return ranks_before(a.style, a.level, b.style, b.level);
    });
    // Cut after sorting, since style and level are worked out here and SQL can't limit by them.
    if (rows.size() > SIMILAR_ROWS) rows.resize(SIMILAR_ROWS);

    Json out;
    out["roleId"] = role->id;
    out["role"] = role->role;
    out["phase"] = phase_name(role->phase);
    out["referenceScore"] = scores::round1(ref_score);
    out["referenceCa"] = or_null(ref_ca);
    Json list = Json::array();
    // Moves the JSON out of the rows, which must not be read after this.
    for (Row& row : rows) list.push_back(std::move(row.json));
    out["rows"] = std::move(list);
    return out;
  });
}

}  // namespace qv::host::roles
