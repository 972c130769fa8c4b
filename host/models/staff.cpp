/*
 * Scores staff against a fixed table of weighted roles and builds the JSON for the role catalogue,
 * the job list, one person's card and a club's best person for a role. Weights come from the
 * override store first and otherwise from default lists built once from the table. The mean is
 * computed in two places: score works on parsed attributes for the card, while score_sql writes it
 * as SQL so that benchmark can sort inside the database. Both count a missing attribute as 1, so a
 * change to one has to be made in the other.
 */
#include "host/models/staff.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "host/base/json_value.hpp"
#include "host/base/required_columns.hpp"
#include "host/models/personality.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_overrides.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::staff {

namespace {

using roles::or_null;

constexpr bool is_staff_attribute(std::string_view name) {
  for (std::string_view known : STAFF_ATTRIBUTES)
    if (known == name) return true;
  return false;
}

// Evaluated by the compiler through the static_assert below, so a bad table row stops the build.
// An empty list is refused because the scores divide by the sum of the weights.
constexpr bool table_is_sound() {
  for (const StaffRole& role : STAFF_ROLES) {
    if (role.weights.empty()) return false;
    for (const StaffWeight& w : role.weights)
      if (!is_staff_attribute(w.attribute) || w.weight < 1 || w.weight > 5) return false;
  }
  return true;
}
static_assert(table_is_sound(), "every staff role weighs staff attributes, from 1 to 5");

// Works by address, so the argument must be an element of STAFF_ROLES itself. A copy of a role
// would give a meaningless index.
size_t index_of(const StaffRole& role) {
  return static_cast<size_t>(&role - STAFF_ROLES.data());
}

// Fills the array in the order of STAFF_ROLES, which is what lets default_weights find a list
// through index_of.
std::array<SharedWeights, STAFF_ROLES.size()> build_defaults() {
  std::array<SharedWeights, STAFF_ROLES.size()> out;
  for (size_t i = 0; i < STAFF_ROLES.size(); ++i) {
    auto list = std::make_shared<WeightList>();
    for (const StaffWeight& w : STAFF_ROLES[i].weights)
      list->emplace_back(std::string(w.attribute), static_cast<double>(w.weight));
    out[i] = std::move(list);
  }
  return out;
}

// The list's own text of a staff attribute, or nothing.
std::optional<std::string_view> known_attribute(std::string_view name) {
  // Returns the table's own text instead of the caller's, so what score_sql writes into a
  // statement comes from STAFF_ATTRIBUTES.
  auto it = std::find(STAFF_ATTRIBUTES.begin(), STAFF_ATTRIBUTES.end(), name);
  if (it == STAFF_ATTRIBUTES.end()) return std::nullopt;
  return *it;
}

// A weight of 2.5 fails because its floor is 2, and NaN fails the range comparisons.
bool whole_weight(double weight) {
  return weight >= 1 && weight <= 5 && std::floor(weight) == weight;
}

}  // namespace

const StaffRole* by_id(std::string_view id) {
  for (const StaffRole& role : STAFF_ROLES)
    if (role.id == id) return &role;
  return nullptr;
}

AppError unknown_role(std::string_view id) {
  return AppError::coded(codes::INVALID_QUERY, fmt::format("Unknown staff role {}", id));
}

const SharedWeights& default_weights(const StaffRole& role) {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const std::array<SharedWeights, STAFF_ROLES.size()> DEFAULTS = build_defaults();
  return DEFAULTS[index_of(role)];
}

SharedWeights weights(const StaffRole& role) {
  if (SharedWeights own = role_weights::get(role_weights::Kind::staff, role.id)) return own;
  return default_weights(role);
}

// The stored job text wins, then the label for the code, then a text such as 'Job code 7'. The
// result is NULL only when job and code are both missing. Labels go between single quotes
// unescaped, so none may contain a quote.
std::string job_sql() {
  std::string clauses;
  for (const JobLabel& job : JOB_LABELS)
    clauses += fmt::format(" WHEN {} THEN '{}'", job.code, job.label);
  return fmt::format(
      "coalesce(job, CASE job_code{} END, CASE WHEN job_code IS NOT NULL THEN 'Job code ' || "
      "job_code END)",
      clauses);
}

// With weights 5 and 2, a first attribute of 16 and the second missing, the SQL computes 5.0 * (5
// * 16 + 2 * 1) / 7 = 58.57 and rounds it to 59.
std::string score_sql(const StaffRole& role) {
  const SharedWeights list = weights(role);
  std::string terms;
  int64_t total = 0;
  for (const auto& [name, weight] : *list) {
    // Only the list's own names and whole weights reach the SQL text; a
    // validated override holds nothing else, and one that did scores NULL.
    const std::optional<std::string_view> known = known_attribute(name);
    if (!known || !whole_weight(weight)) return "NULL";
    const auto whole = static_cast<int64_t>(weight);
    if (!terms.empty()) terms += " + ";
    terms += fmt::format("{} * coalesce(json_extract(attributes_json, '$.{}'), 1)", whole, *known);
    total += whole;
  }
  if (terms.empty()) return "NULL";
  // The 5.0 makes the product real. With a whole 5 and whole attributes SQLite would divide as
  // integers and cut off the fraction before rounding.
  return fmt::format("round(5.0 * ({}) / {})", terms, total);
}

// An attribute that is absent or not a number keeps the value 1, and so does every attribute when
// the JSON is no object. Scores thus run from 5 for all ones to 100 for all twenties. The weights
// must not add up to zero, since their sum is the divisor.
int64_t score(const WeightList& weights, const Json& attributes) {
  double total = 0, sum = 0;
  for (const auto& [name, weight] : weights) {
    double value = 1;
    if (attributes.is_object()) {
      auto it = attributes.find(name);
      if (it != attributes.end() && it->is_number()) value = it->get<double>();
    }
    total += weight;
    sum += weight * value;
  }
  // round0 follows SQLite's round, so a half goes the same way here as in score_sql.
  return scores::to_int64(scores::round0(5.0 * sum / total));
}

Json role_catalogue() {
  Json out = Json::array();
  for (const StaffRole& role : STAFF_ROLES) {
    // One lookup gives both the weights and whether they are the user's.
    const SharedWeights own = role_weights::get(role_weights::Kind::staff, role.id);
    const SharedWeights& defaults = default_weights(role);
    Json info;
    info["key"] = role.id;
    info["label"] = role.label;
    info["group"] = role.category;
    info["weights"] = role_weights::to_json(own ? *own : *defaults);
    info["defaultWeights"] = role_weights::to_json(*defaults);
    // Tells whether an override exists, not whether it differs: one equal to the defaults still
    // counts as custom.
    info["custom"] = own != nullptr;
    out.push_back(std::move(info));
  }
  return out;
}

Result<Json> jobs(qv::sqlite::Connection& db) {
  return capture([&]() -> Result<Json> {
    // Rows with one code can carry different job texts, so max picks a single label per group. The
    // label cannot be NULL here, because the code is present and job_sql falls back to it.
    auto stmt = db.prepare(fmt::format(
        "SELECT job_code, max({}), count(*) FROM staff WHERE job_code IS NOT NULL GROUP BY "
        "job_code ORDER BY count(*) DESC",
        job_sql()));
    Json out = Json::array();
    while (stmt.step()) {
      Json job;
      job["code"] = query::required_int(stmt, 0);
      job["label"] = query::required_text(stmt, 1);
      job["count"] = query::required_int(stmt, 2);
      out.push_back(std::move(job));
    }
    return out;
  });
}

namespace {

// Optional fields are columns that may be NULL. The uid, the employed flag and the attribute text
// are read as required.
struct CardRow {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::optional<std::string> birth_date, nation;
  bool employed = false;
  std::optional<std::string> club_name, job;
  std::optional<int64_t> wage;
  std::optional<std::string> contract_end;
  std::optional<int64_t> ca, pa;
  std::string attributes_json;
  std::optional<std::string> personality_json, unique_id, category;
};

Result<std::optional<CardRow>> read_card(qv::sqlite::Connection& db, const std::string& uid) {
  return capture([&]() -> Result<std::optional<CardRow>> {
    // The reads below go by position, and job_sql fills column 7. Adding or moving a column means
    // renumbering them.
    auto stmt = db.prepare(fmt::format(
        "SELECT uid, name, age, birth_date, nation, employed, club_name, {},\n"
        "                    wage, contract_end, ca, pa, attributes_json, personality_json, "
        "unique_id, category\n"
        "             FROM staff WHERE uid = ?1",
        job_sql()));
    stmt.bind(1, uid);
    // No matching row is a successful read with an empty optional, distinct from a failed one.
    if (!stmt.step()) return std::optional<CardRow>();
    CardRow row;
    row.uid = std::string(query::required_text(stmt, 0));
    row.name = query::optional_text(stmt, 1);
    row.age = stmt.column_int_or_null(2);
    row.birth_date = query::optional_text(stmt, 3);
    row.nation = query::optional_text(stmt, 4);
    row.employed = query::required_int(stmt, 5) != 0;
    row.club_name = query::optional_text(stmt, 6);
    row.job = query::optional_text(stmt, 7);
    row.wage = stmt.column_int_or_null(8);
    row.contract_end = query::optional_text(stmt, 9);
    row.ca = stmt.column_int_or_null(10);
    row.pa = stmt.column_int_or_null(11);
    row.attributes_json = std::string(query::required_text(stmt, 12));
    row.personality_json = query::optional_text(stmt, 13);
    row.unique_id = query::optional_text(stmt, 14);
    row.category = query::optional_text(stmt, 15);
    return std::optional<CardRow>(std::move(row));
  });
}

struct Fit {
  const StaffRole* role;
  int64_t score;
};

}  // namespace

Result<Json> get(qv::sqlite::Connection& db, const std::string& uid) {
  Result<std::optional<CardRow>> read = read_card(db, uid);
  // A failed read and an absent person both get the same NOT_FOUND answer.
  if (!read || !*read) return AppError::coded(codes::NOT_FOUND, std::string(STAFF_NOT_FOUND));
  CardRow& row = **read;

  // Text that does not parse becomes JSON null, and score then takes each attribute as 1. The
  // string is moved out, so the row's copy must not be read afterwards.
  Json attributes = parse_json_value(std::move(row.attributes_json)).value_or(Json());
  Json personality = row.personality_json
                         ? parse_json_value(std::move(*row.personality_json)).value_or(Json())
                         : Json();
  // A missing category compares unequal, so it counts as not female.
  const bool female = row.category == "Female";

  std::vector<Fit> fits;
  fits.reserve(STAFF_ROLES.size());
  for (const StaffRole& role : STAFF_ROLES)
    fits.push_back(Fit{&role, score(*weights(role), attributes)});
  // The stable sort keeps roles with equal scores in table order, so the card lists them the same
  // way each time.
  std::stable_sort(fits.begin(), fits.end(),
                   [](const Fit& a, const Fit& b) { return a.score > b.score; });
  Json role_fits = Json::array();
  for (const Fit& fit : fits)
    role_fits.push_back(
        Json{{"key", fit.role->id}, {"label", fit.role->label}, {"score", fit.score}});

  // Stays null when no traits can be read, and the card then carries a null personalityLabel.
  Json label;
  if (std::optional<personality::Traits> traits =
          personality::Traits::from_json(personality, attributes, row.age, female))
    label = personality::label(*traits);

  // Keys in the order the page's fixtures give them.
  Json card;
  card["uid"] = row.uid;
  card["name"] = or_null(row.name);
  card["age"] = or_null(row.age);
  card["birthDate"] = or_null(row.birth_date);
  card["nation"] = or_null(row.nation);
  card["employed"] = row.employed;
  card["clubName"] = or_null(row.club_name);
  card["job"] = or_null(row.job);
  card["wage"] = or_null(row.wage);
  card["contractEnd"] = or_null(row.contract_end);
  card["ca"] = or_null(row.ca);
  card["pa"] = or_null(row.pa);
  // Moved only now, because the scores and the personality traits above still read both values.
  card["attributes"] = std::move(attributes);
  card["personality"] = std::move(personality);
  card["personalityLabel"] = std::move(label);
  card["uniqueId"] = or_null(row.unique_id);
  card["female"] = female;
  card["roleFits"] = std::move(role_fits);
  return card;
}

Result<Json> benchmark(qv::sqlite::Connection& db, const std::string& role_id,
                       const std::string& club_uid) {
  const StaffRole* role = by_id(role_id);
  // An unknown role is an error, while a club without employed staff gives JSON null further down.
  if (role == nullptr) return unknown_role(role_id);
  return capture([&]() -> Result<Json> {
    // SQLite sorts NULL last in descending order, so a person without a score is chosen only if
    // nobody has one. Equal scores are decided by the higher ca.
    auto stmt = db.prepare(fmt::format(
        "SELECT uid, name, {}, {} AS s FROM staff WHERE employed = 1 AND club_uid = ?1\n"
        "         ORDER BY s DESC, ca DESC LIMIT 1",
        job_sql(), score_sql(*role)));
    stmt.bind(1, club_uid);
    if (!stmt.step()) return Json(nullptr);
    Json out;
    out["uid"] = query::required_text(stmt, 0);
    out["name"] = or_null(query::optional_text(stmt, 1));
    out["job"] = or_null(query::optional_text(stmt, 2));
    out["score"] = scores::to_int64(stmt.column_double(3));
    return out;
  });
}

}  // namespace qv::host::staff
