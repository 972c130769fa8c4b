// The player roles and everything that measures a player against one: the
// role table (ROLES), the default weights and the overrides every fit reads,
// the raw fit, the best roles with the position-familiarity factor, the
// projection towards potential, and the same score as SQL text that the
// search filters and sorts by. Scores are rounded by scores::round1, so a
// score computed here equals the one SQLite computes from sql_score.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base/roles_attributes.hpp"
#include "host/models/roles_table.hpp"
#include "host/models/roles_weight_store.hpp"

namespace qv::host::roles {

static_assert(ROLES.size() == 79);

// Attribute name (or position code) to value, ordered by name in byte order.
using AttributeMap = std::map<std::string, double, std::less<>>;
using PositionMap = AttributeMap;
using role_weights::SharedWeights;
using role_weights::WeightList;

std::string_view phase_name(Phase phase);  // "inPossession", "outOfPossession"

// The role of ROLES with that id (byte for byte), or null.
const Role* by_id(std::string_view id);

// Every role's default weights: key attributes 3.0 then preferable ones 2.0,
// each in table order. Built once, on first use, safely under concurrent use.
const std::map<std::string_view, SharedWeights>& default_weights();

// The role's weights in force: the player override if set, else the default.
// `id` must name a role of ROLES.
SharedWeights weights(std::string_view id);

// Five times the weighted mean over the role's weights (5 to 100), unrounded;
// none when the map lacks a weighted attribute.
std::optional<double> raw_fit(std::string_view id, const AttributeMap& attributes);

// The best familiarity the map holds at the role's positions, or none.
std::optional<double> familiarity(const Role& role, const PositionMap& positions);
// The factor of a familiarity: 18+ 1.0, 15+ 0.95, 12+ 0.85, 9+ 0.7, 5+ 0.5,
// else (or none) 0.3.
double familiarity_factor(std::optional<double> familiarity);

struct RoleFit {
  const Role* role = nullptr;
  std::optional<double> familiarity;
  double fit = 0;              // raw fit on the current attributes, rounded
  double score = 0;            // raw fit times the factor, rounded
  double potential_score = 0;  // raw fit on the second map times the factor, rounded
};
nlohmann::ordered_json to_json(const RoleFit& fit);

// Every role that both maps fit, best first: score, then potential score,
// then table order. When some role is played at familiarity 15 or more only
// such roles are kept. An empty position map gives factor 1.0 everywhere.
std::vector<RoleFit> best_roles(const AttributeMap& attributes, const AttributeMap& second,
                                const PositionMap& positions);

// The attributes grown towards potential by age (goalkeepers two years
// behind), capped at 20 and rounded; an unchanged copy when no growth applies.
AttributeMap project(const AttributeMap& attributes, std::optional<int64_t> ca,
                     std::optional<int64_t> pa, std::optional<int64_t> age, bool goalkeeper);

// The number members of a JSON object text; an empty map for no text, bad
// JSON or anything but an object. Later duplicates replace earlier ones.
AttributeMap json_numbers(std::optional<std::string> text);

// SQL of a players row's best familiarity over `positions`, 0 where none.
std::string sql_familiarity(std::span<const std::string_view> positions);
// SQL of the familiarity factor (as familiarity_factor gives it) of the
// familiarity that `familiarity_sql` gives, which it works out once.
std::string familiarity_factor_sql(std::string_view familiarity_sql);
// The factors of the familiarity steps, from the lowest (below 5) to the
// highest (18 or more), as the SQL writes them.
inline constexpr std::array<std::string_view, 6> FAMILIARITY_FACTOR_TEXTS = {"0.3",  "0.5",  "0.7",
                                                                             "0.85", "0.95", "1.0"};
// The step (an index into FAMILIARITY_FACTOR_TEXTS) of a whole familiarity.
int familiarity_step(int64_t familiarity);

// A role's weights in force as the score's SQL writes them: each weighted
// attribute (an index into PLAYER_ATTRIBUTES) with its weight's text, and the
// total's text. One reading of the weights gives both the SQL and, for a
// score worked out elsewhere, the very numbers in it.
struct ScoreTerms {
  struct Term {
    size_t attribute = 0;
    std::string weight;
  };
  std::vector<Term> terms;
  std::string total;
};
// None when the weights cannot be written (as sql_fit).
std::optional<ScoreTerms> score_terms(const Role& role);
// sql_score's text for those terms (the text NULL for none).
std::string sql_score_of(const Role& role, const std::optional<ScoreTerms>& terms);

// SQL of a players row's fit for the role (its weights in force now) with the
// familiarity that `familiarity_sql` gives, unrounded: five times the weighted
// mean times the familiarity factor, NULL for a row that lacks a weighted
// attribute. None when the weights cannot be written: a key outside
// PLAYER_ATTRIBUTES, a weight that is no finite number, or no weight at all.
// The one builder of every role score the SQL computes.
std::optional<std::string> sql_fit(const Role& role, std::string_view familiarity_sql);
// SQL of a players row's score for the role, rounded to one decimal, at the
// best familiarity over the role's positions; the text NULL when sql_fit has
// none. Unlike best_roles, an empty position map gives the factor 0.3 here.
std::string sql_score(const Role& role);

// Whether growth counts the player as a goalkeeper: familiarity 15 or more
// at gk.
bool counts_as_goalkeeper(const PositionMap& positions);

// The value, or JSON null.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Numbers in the IEEE total order, so no NaN can unsettle a sort.
bool total_less(double a, double b);

}  // namespace qv::host::roles
