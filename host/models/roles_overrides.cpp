/*
 * Turns weight lists, from a caller or from the role_weights table, into one checked and sorted
 * form, and keeps the table and the in-memory store in step. Writes through set and rows read by
 * load pass through the same validate, so both obey the same rules. Database work runs inside
 * capture, and an error from it returns before the store is touched. player_catalogue then reads
 * the store, with the default weights standing in for a role that has no override.
 */
#include "host/models/roles_overrides.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "host/base/json_value.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/models/roles.hpp"
#include "host/models/staff.hpp"

namespace qv::host::role_weights {

namespace {

using Json = nlohmann::ordered_json;

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_SETTING, std::move(message));
}

bool allowed(Kind kind, std::string_view name) {
  return kind == Kind::player ? attributes::in(PLAYER_ATTRIBUTES, name)
                              : attributes::in(staff::STAFF_ATTRIBUTES, name);
}

// [[text, number], ...] in any JSON number form; nothing for any other shape.
std::optional<WeightList> parse_pairs(std::string text) {
  std::optional<Json> value = parse_json_value(std::move(text));
  if (!value || !value->is_array()) return std::nullopt;
  WeightList out;
  for (const Json& pair : *value) {
    // One malformed pair rejects the whole list, so load can't apply half an override. An integer
    // weight is accepted and converted: [["pace",2]] gives pace 2.0. An empty array passes here
    // and is refused later by validate.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_number())
      return std::nullopt;
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<double>());
  }
  return out;
}

// The inverse of kind_name. The two must change together, or load would skip the rows that set
// writes.
std::optional<Kind> kind_of(std::string_view text) {
  if (text == "player") return Kind::player;
  if (text == "staff") return Kind::staff;
  return std::nullopt;
}

Json strings(std::span<const std::string_view> list) {
  Json out = Json::array();
  for (std::string_view text : list) out.push_back(text);
  return out;
}

}  // namespace

std::string_view kind_name(Kind kind) {
  return kind == Kind::player ? "player" : "staff";
}

Result<WeightList> validate(Kind kind, const WeightList& list) {
  WeightList kept;
  for (const auto& [name, weight] : list) {
    if (!allowed(kind, name)) return invalid(fmt::format("Unknown attribute {}", name));
    // NaN fails both comparisons.
    if (!(weight >= 0 && weight <= 5) || std::floor(weight) != weight)
      return invalid("Weights must be whole numbers from 0 to 5");
    // Looks at kept entries, so a name's earlier zero doesn't count: pace 0 then pace 3 passes,
    // while pace 3 then pace 0 is refused, because this test runs before the zero is dropped.
    if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == name; }))
      return invalid(fmt::format("{} is listed twice", name));
    if (weight > 0) kept.emplace_back(name, weight);
  }
  // Also catches a list made up of zeros. With one whole weight above 0 kept, the total is at
  // least 1, which matters to code that divides by it, such as style.
  if (kept.empty()) return invalid("A role needs at least one attribute that counts");
  // pace 2, finishing 5, agility 2 becomes finishing, agility, pace. Names are unique by now, so
  // the order is fully settled and the same weights give the same stored text whatever order they
  // came in.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return kept;
}

bool known_role(Kind kind, std::string_view id) {
  return kind == Kind::player ? roles::by_id(id) != nullptr : staff::by_id(id) != nullptr;
}

Json to_json(const WeightList& list) {
  Json out = Json::array();
  for (const auto& [name, weight] : list) out.push_back(Json::array({name, weight}));
  return out;
}

std::string to_json_text(const WeightList& list) {
  return to_json(list).dump();
}

Result<void> load(qv::sqlite::Connection& catalog) {
  struct StoredRow {
    std::string kind, role_id, weights_json;
  };
  // Copies the rows out first, so a failure partway through the read returns before any of them
  // reaches the store.
  Result<std::vector<StoredRow>> rows = capture([&] {
    auto stmt = catalog.prepare("SELECT kind, role_id, weights_json FROM role_weights");
    std::vector<StoredRow> out;
    while (stmt.step())
      out.push_back(StoredRow{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2)});
    return out;
  });
  if (!rows) return std::move(rows).error();

  // Built apart from the store and handed over in one call, which also drops overrides whose rows
  // are gone from the table.
  std::map<std::pair<Kind, std::string>, SharedWeights> entries;
  for (StoredRow& row : *rows) {
    const std::optional<Kind> kind = kind_of(row.kind);
    if (!kind) continue;
    std::optional<WeightList> pairs = parse_pairs(std::move(row.weights_json));
    if (!pairs || !known_role(*kind, row.role_id)) continue;
    Result<WeightList> valid = validate(*kind, *pairs);
    if (!valid) continue;
    // The role id is moved from the row here, after known_role has read it.
    entries.insert_or_assign(std::pair{*kind, std::move(row.role_id)},
                             std::make_shared<const WeightList>(std::move(*valid)));
  }
  replace_all(std::move(entries));
  return {};
}

Result<void> set(qv::sqlite::Connection& catalog, Kind kind, const std::string& role_id,
                 const std::optional<WeightList>& weights) {
  // Applies to removal as well: a stored row whose role has left the role table is refused here,
  // though reset deletes it.
  if (!known_role(kind, role_id)) return invalid(fmt::format("Unknown role {}", role_id));
  // Removing an override that doesn't exist succeeds, since a DELETE that matches no row is not an
  // error.
  if (!weights) {
    Result<void> deleted = capture([&] {
      auto stmt = catalog.prepare("DELETE FROM role_weights WHERE kind = ?1 AND role_id = ?2");
      stmt.bind(1, kind_name(kind));
      stmt.bind(2, role_id);
      stmt.run();
    });
    if (!deleted) return deleted;
    remove(kind, role_id);
    return {};
  }
  Result<WeightList> valid = validate(kind, *weights);
  if (!valid) return std::move(valid).error();
  Result<void> written = capture([&] {
    // The conflict clause needs a unique key on (kind, role_id) in the table; SQLite rejects the
    // statement without one.
    auto stmt = catalog.prepare(
        "INSERT INTO role_weights (kind, role_id, weights_json) VALUES (?1, ?2, ?3)\n"
        "ON CONFLICT(kind, role_id) DO UPDATE SET weights_json = excluded.weights_json");
    stmt.bind(1, kind_name(kind));
    stmt.bind(2, role_id);
    // Stores the validated list, not the caller's, so zero weights are left out and the order is
    // settled. It must be written before the list is moved into the store below.
    stmt.bind(3, to_json_text(*valid));
    stmt.run();
  });
  if (!written) return written;
  // Puts in a new const list instead of editing the old one, so a holder of the previous pointer
  // still sees a complete list.
  put(kind, role_id, std::make_shared<const WeightList>(std::move(*valid)));
  return {};
}

Result<void> reset(qv::sqlite::Connection& catalog) {
  // Has no WHERE clause, so it also clears the rows that load skips.
  Result<void> deleted = capture([&] { catalog.exec("DELETE FROM role_weights"); });
  if (!deleted) return deleted;
  clear();
  return {};
}

Json player_catalogue() {
  Json out = Json::array();
  for (const roles::Role& role : roles::ROLES) {
    // One lookup gives both the weights and whether they are the user's.
    const SharedWeights own = get(Kind::player, role.id);
    const SharedWeights& list = own ? own : roles::default_weights().at(role.id);
    Json entry;
    entry["id"] = role.id;
    entry["role"] = role.role;
    entry["phase"] = roles::phase_name(role.phase);
    entry["group"] = role.group;
    entry["positions"] = strings(role.positions);
    entry["key"] = strings(role.key);
    entry["preferable"] = strings(role.preferable);
    entry["weights"] = to_json(*list);
    // Tests for presence, not difference: an override equal to the defaults still reports true.
    entry["custom"] = own != nullptr;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace qv::host::role_weights
