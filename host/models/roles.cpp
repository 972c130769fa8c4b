#include "host/models/roles.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <memory>

#include <fmt/format.h>

#include "host/models/roles_rounding.hpp"

namespace qv::host::roles {

namespace {

constexpr bool attributes_are_known() {
  for (const Role& role : ROLES)
    for (auto list : {role.key, role.preferable})
      for (std::string_view name : list)
        if (!attributes::in(PLAYER_ATTRIBUTES, name) || attributes::in(attributes::HIDDEN, name))
          return false;
  return true;
}
static_assert(attributes_are_known(), "every role weighs player attributes, none hidden");

std::map<std::string_view, SharedWeights> build_defaults() {
  std::map<std::string_view, SharedWeights> out;
  for (const Role& role : ROLES) {
    auto list = std::make_shared<WeightList>();
    for (std::string_view name : role.key) list->emplace_back(std::string(name), 3.0);
    for (std::string_view name : role.preferable) list->emplace_back(std::string(name), 2.0);
    out.emplace(role.id, std::move(list));
  }
  return out;
}

// Reads the number members of a top-level JSON object as the parser meets
// them, without building the document: the lists of every players row pass
// through here. A later member of the same name replaces an earlier one, so a
// later non-number removes it.
struct NumberMembers : nlohmann::json::json_sax_t {
  explicit NumberMembers(AttributeMap& members) : out(members) {}
  AttributeMap& out;
  int depth = 0;
  bool object = false;
  std::string name;

  bool member(std::optional<double> number) {
    if (depth != 1) return true;
    if (number) {
      out.insert_or_assign(name, *number);
    } else if (auto it = out.find(name); it != out.end()) {
      out.erase(it);
    }
    return true;
  }
  bool open(bool is_object) {
    if (depth == 0) object = is_object;
    member(std::nullopt);
    ++depth;
    return true;
  }
  bool null() override { return member(std::nullopt); }
  bool boolean(bool) override { return member(std::nullopt); }
  bool number_integer(number_integer_t v) override { return member(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return member(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return member(v); }
  bool string(string_t&) override { return member(std::nullopt); }
  bool binary(binary_t&) override { return member(std::nullopt); }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& text) override {
    if (depth == 1) name = text;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }
};

}  // namespace

std::string_view phase_name(Phase phase) {
  return phase == Phase::inPossession ? "inPossession" : "outOfPossession";
}

const Role* by_id(std::string_view id) {
  for (const Role& role : ROLES)
    if (role.id == id) return &role;
  return nullptr;
}

const std::map<std::string_view, SharedWeights>& default_weights() {
  static const std::map<std::string_view, SharedWeights> DEFAULT_WEIGHTS = build_defaults();
  return DEFAULT_WEIGHTS;
}

SharedWeights weights(std::string_view id) {
  if (SharedWeights own = role_weights::get(role_weights::Kind::player, id)) return own;
  return default_weights().at(id);
}

std::optional<double> raw_fit(std::string_view id, const AttributeMap& attributes) {
  const SharedWeights list = weights(id);
  double sum = 0, total = 0;
  for (const auto& [name, weight] : *list) {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    sum += it->second * weight;
    total += weight;
  }
  return 5.0 * sum / total;
}

std::optional<double> familiarity(const Role& role, const PositionMap& positions) {
  std::optional<double> best;
  for (std::string_view code : role.positions) {
    auto it = positions.find(code);
    if (it != positions.end() && (!best || it->second > *best)) best = it->second;
  }
  return best;
}

double familiarity_factor(std::optional<double> familiarity) {
  if (!familiarity) return 0.3;
  const double f = *familiarity;
  if (f >= 18) return 1.0;
  if (f >= 15) return 0.95;
  if (f >= 12) return 0.85;
  if (f >= 9) return 0.7;
  if (f >= 5) return 0.5;
  return 0.3;
}

nlohmann::ordered_json to_json(const RoleFit& fit) {
  nlohmann::ordered_json out;
  out["id"] = fit.role->id;
  out["role"] = fit.role->role;
  out["phase"] = phase_name(fit.role->phase);
  out["group"] = fit.role->group;
  out["familiarity"] = or_null(fit.familiarity);
  out["fit"] = fit.fit;
  out["score"] = fit.score;
  out["potentialScore"] = fit.potential_score;
  return out;
}

bool counts_as_goalkeeper(const PositionMap& positions) {
  auto gk = positions.find("gk");
  return gk != positions.end() && gk->second >= 15;
}

bool total_less(double a, double b) {
  return std::strong_order(a, b) < 0;
}

std::vector<RoleFit> best_roles(const AttributeMap& attributes, const AttributeMap& second,
                                const PositionMap& positions) {
  std::vector<RoleFit> fits;
  bool any_familiar = false;
  for (const Role& role : ROLES) {
    std::optional<double> known = familiarity(role, positions);
    const double factor = positions.empty() ? 1.0 : familiarity_factor(known);
    std::optional<double> now = raw_fit(role.id, attributes);
    std::optional<double> later = raw_fit(role.id, second);
    if (!now || !later) continue;
    fits.push_back(RoleFit{&role, known, scores::round1(*now), scores::round1(*now * factor),
                           scores::round1(*later * factor)});
    if (known && *known >= 15) any_familiar = true;
  }
  if (any_familiar)
    std::erase_if(fits, [](const RoleFit& f) { return !f.familiarity || *f.familiarity < 15; });
  std::stable_sort(fits.begin(), fits.end(), [](const RoleFit& a, const RoleFit& b) {
    if (auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
    return total_less(b.potential_score, a.potential_score);
  });
  return fits;
}

AttributeMap project(const AttributeMap& attributes, std::optional<int64_t> ca,
                     std::optional<int64_t> pa, std::optional<int64_t> age, bool goalkeeper) {
  double share = 0.5;
  if (age) {
    const int64_t adjusted = goalkeeper ? *age - 2 : *age;
    share = adjusted < 24    ? 1.0
            : adjusted == 24 ? 0.5
            : adjusted == 25 ? 0.3
            : adjusted == 26 ? 0.15
                             : 0.0;
  }
  if (!ca || !pa || *ca <= 0 || *pa <= *ca || share == 0.0) return attributes;
  const double growth = 1 + (static_cast<double>(*pa) / static_cast<double>(*ca) - 1) * share;
  double physical = 0.5;
  if (age) physical = *age <= 20 ? 1.0 : *age <= 23 ? 0.6 : *age <= 26 ? 0.25 : 0.0;

  AttributeMap out;
  for (const auto& [name, value] : attributes) {
    double s = 1;
    if (attributes::in(attributes::GOALKEEPING, name))
      s = goalkeeper ? 1 : 0;
    else if (attributes::in(attributes::PHYSICAL, name))
      s = physical;
    else if (attributes::in(attributes::HIDDEN, name))
      s = 0;
    out.emplace_hint(out.end(), name,
                     scores::round1(std::min(value * (1 + s * (growth - 1)), 20.0)));
  }
  return out;
}

AttributeMap json_numbers(std::optional<std::string> text) {
  AttributeMap out;
  if (!text) return out;
  NumberMembers reader{out};
  const bool read = nlohmann::json::sax_parse(*text, &reader);
  text.reset();
  if (!read || !reader.object) out.clear();
  return out;
}

std::string sql_familiarity(std::span<const std::string_view> positions) {
  std::string terms;
  for (std::string_view code : positions) {
    if (!terms.empty()) terms += ", ";
    terms += fmt::format("coalesce(json_extract(positions_json, '$.{}'), 0)", code);
  }
  return positions.size() == 1 ? terms : "max(" + terms + ")";
}

int familiarity_step(int64_t familiarity) {
  return familiarity >= 18   ? 5
         : familiarity >= 15 ? 4
         : familiarity >= 12 ? 3
         : familiarity >= 9  ? 2
         : familiarity >= 5  ? 1
                             : 0;
}

std::string familiarity_factor_sql(std::string_view familiarity_sql) {
  // The familiarity is read once: its step (0 below 5 up to 5 at 18 or
  // more) from a text of one character per whole point, then the step's
  // factor. A ladder of comparisons reads it at every rung, and for a role
  // of several positions each reading is several lookups in the positions'
  // JSON. min() and max() keep the position in the text (a text or a blob
  // compares above every number, as at the ladder's first rung, and a value
  // below zero falls to the first character); a fraction is dropped as
  // substr() reads its position, which keeps the step, the rungs being
  // whole numbers; NULL reads no step and takes the last factor.
  static const std::string steps = [] {
    std::string text;
    for (int f = 0; f <= 18; ++f) text += static_cast<char>('0' + familiarity_step(f));
    return text;
  }();
  const auto& f = FAMILIARITY_FACTOR_TEXTS;
  return fmt::format(
      "(CASE unicode(substr('{}', max(0, min({}, 18)) + 1, 1)) WHEN 53 THEN {} WHEN 52 THEN {} "
      "WHEN 51 THEN {} WHEN 50 THEN {} WHEN 49 THEN {} ELSE {} END)",
      steps, familiarity_sql, f[5], f[4], f[3], f[2], f[1], f[0]);
}

std::optional<ScoreTerms> score_terms(const Role& role) {
  const SharedWeights list = weights(role.id);
  ScoreTerms out;
  double total = 0;
  for (const auto& [name, weight] : *list) {
    // Only the fixed attribute keys and numbers written here reach the SQL
    // text; overrides hold no other names, and one that did could score
    // nothing.
    auto known = std::find(PLAYER_ATTRIBUTES.begin(), PLAYER_ATTRIBUTES.end(), name);
    if (known == PLAYER_ATTRIBUTES.end() || !std::isfinite(weight)) return std::nullopt;
    out.terms.push_back(
        {static_cast<size_t>(known - PLAYER_ATTRIBUTES.begin()), fmt::format("{:.1f}", weight)});
    total += weight;
  }
  // No terms would be no expression at all; as in memory, such a list fits
  // nobody.
  if (out.terms.empty()) return std::nullopt;
  out.total = fmt::format("{:.1f}", total);
  return out;
}

namespace {

std::string fit_of(const ScoreTerms& terms, std::string_view familiarity_sql) {
  std::string sum;
  for (const ScoreTerms::Term& term : terms.terms) {
    if (!sum.empty()) sum += " + ";
    sum += fmt::format("{} * json_extract(attributes_json, '$.{}')", term.weight,
                       PLAYER_ATTRIBUTES[term.attribute]);
  }
  return fmt::format("5.0 * ({}) / {} * {}", sum, terms.total,
                     familiarity_factor_sql(familiarity_sql));
}

}  // namespace

std::optional<std::string> sql_fit(const Role& role, std::string_view familiarity_sql) {
  const std::optional<ScoreTerms> terms = score_terms(role);
  if (!terms) return std::nullopt;
  return fit_of(*terms, familiarity_sql);
}

std::string sql_score_of(const Role& role, const std::optional<ScoreTerms>& terms) {
  if (!terms) return "NULL";
  return "round(" + fit_of(*terms, sql_familiarity(role.positions)) + ", 1)";
}

std::string sql_score(const Role& role) {
  return sql_score_of(role, score_terms(role));
}

}  // namespace qv::host::roles
