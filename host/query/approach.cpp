/*
 * Works out which players a club may approach in two steps: approach_rule reads the buyer's nation
 * and the special nations' ids from the snapshot into an ApproachRule, and approach_condition
 * turns that rule into SQL text with its bound values, without touching the database. approach_sql
 * runs one after the other. The in-memory window_days and the text from window_sql read the same
 * list of windows, so a change to one has to be matched in the other.
 */
#include "host/query/approach.hpp"

#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "host/query/building_blocks.hpp"

namespace qv::host::query {

namespace {

// domestic_days applies when the buyer's nation is the contract's nation, foreign_days when it is
// not: on an English contract a buyer from England gets 31 days, a buyer from elsewhere 183.
struct SpecialNation {
  std::string_view name;
  int64_t domestic_days;
  int64_t foreign_days;
};

// The names are matched exactly against the nation text in the snapshot. The order here carries
// through to rule.windows and to the WHEN branches of the SQL.
constexpr std::array<SpecialNation, 3> SPECIAL_NATIONS = {{
    {"England", 31, 183},
    {"Türkiye", 30, 183},
    {"Russia", 183, 31},
}};
constexpr int64_t GENERAL_WINDOW_DAYS = 183;
constexpr std::string_view UNITED_STATES = "United States";

// The club uid of the human manager (meta manager), when it reads.
std::optional<std::string> manager_club_uid(qv::sqlite::Connection& db) {
  try {
    qv::sqlite::Statement stmt = db.prepare("SELECT value FROM meta WHERE key = 'manager'");
    if (!stmt.step() || stmt.is_null(0)) return std::nullopt;
    // With exceptions turned off, text that is not JSON parses to a discarded value, which the
    // is_object test below turns into no manager.
    const nlohmann::json manager = nlohmann::json::parse(stmt.column_text(0), nullptr, false);
    if (!manager.is_object()) return std::nullopt;
    auto club = manager.find("club_uid");
    if (club == manager.end() || !club->is_string()) return std::nullopt;
    return club->get<std::string>();
  } catch (const qv::sqlite::SqliteError&) {
    return std::nullopt;
  }
}

// The target's club nation; without a target, the manager's club nation.
std::optional<int64_t> approach_buyer(qv::sqlite::Connection& db,
                                      const std::optional<interest::Target>& target) {
  if (target) return buyer_nation(db, target->uid);
  std::optional<std::string> club = manager_club_uid(db);
  if (!club) return std::nullopt;
  return buyer_nation(db, *club);
}

// The types part: "(contract_type IN (...))", with the United States rule.
std::string contract_types_part(const ApproachRule& rule) {
  std::string types;
  for (std::string_view type : rule.types) {
    if (!types.empty()) types += ", ";
    types += fmt::format("'{}'", type);
  }
  // For a row with a NULL contract nation the NOT clause is NULL for youth and true for the other
  // types.
  std::string extra;
  if (rule.youth_nation_left_out)
    extra = fmt::format(" AND NOT (contract_type = 'youth' AND contract_nation_id = {})",
                        *rule.youth_nation_left_out);
  return fmt::format("(contract_type IN ({}){})", types, extra);
}

// Gives the upper bound of the BETWEEN test as an expression. For buyer 1 and an English nation id
// of 1 the branch reads "WHEN 1 THEN CASE WHEN 1 = 1 THEN 31 ELSE 183 END". A NULL contract nation
// equals no WHEN value and gets the ELSE of 183.
std::string window_sql(const ApproachRule& rule) {
  if (rule.windows.empty()) return std::to_string(GENERAL_WINDOW_DAYS);
  std::string cases;
  for (const ApproachRule::Window& window : rule.windows) {
    // approach_rule sets domestic only when the buyer is known, so reading *rule.buyer here relies
    // on that pairing.
    const std::string days =
        window.domestic
            ? fmt::format("CASE WHEN {} = {} THEN {} ELSE {} END", *rule.buyer, window.nation_id,
                          window.domestic->first, window.domestic->second)
            : std::to_string(window.days);
    cases += fmt::format(" WHEN {} THEN {}", window.nation_id, days);
  }
  return fmt::format("(CASE contract_nation_id{} ELSE {} END)", cases, GENERAL_WINDOW_DAYS);
}

}  // namespace

Result<ApproachRule> approach_rule(qv::sqlite::Connection& db, const ApproachFilter& filter,
                                   std::optional<std::string_view> game_date,
                                   const std::optional<interest::Target>& target) {
  ApproachRule rule;
  rule.by_type = filter.youth || filter.amateur || filter.non_contract;
  rule.pre_contract = filter.pre_contract;
  // With no flag set the rule stays empty and no lookup is run; approach_condition answers it with
  // "0".
  if (!rule.by_type && !rule.pre_contract) return rule;

  rule.buyer = approach_buyer(db, target);
  if (filter.youth) rule.types.push_back("youth");
  if (filter.amateur) rule.types.push_back("amateur");
  if (filter.non_contract) rule.types.push_back("non_contract");
  if (filter.youth && rule.buyer) {
    std::optional<int64_t> united_states = nation_id_named(db, UNITED_STATES);
    if (united_states && *united_states == *rule.buyer) rule.youth_nation_left_out = *rule.buyer;
  }
  if (rule.pre_contract) {
    if (!game_date)
      return AppError::coded(
          codes::INSUFFICIENT_DATA,
          "This save has no game date, so pre-contract windows cannot be worked out");
    for (const SpecialNation& nation : SPECIAL_NATIONS) {
      std::optional<int64_t> id = nation_id_named(db, nation.name);
      // A nation the snapshot does not name gets no window, so the general one covers it.
      if (!id) continue;
      ApproachRule::Window window{*id, GENERAL_WINDOW_DAYS, std::nullopt};
      if (rule.buyer) {
        window.domestic = std::make_pair(nation.domestic_days, nation.foreign_days);
        window.days = *rule.buyer == *id ? nation.domestic_days : nation.foreign_days;
      }
      rule.windows.push_back(window);
    }
    // The game date's day number once, as julianday gives it.
    qv::sqlite::Statement day = db.prepare("SELECT julianday(?1)");
    // julianday gives NULL for text it cannot read, so the type is not Real and today stays empty.
    day.bind(1, *game_date);
    if (day.step() && day.column_type(0) == qv::sqlite::ValueType::Real)
      rule.today = day.column_double(0);
  }
  return rule;
}

int64_t ApproachRule::window_days(std::optional<int64_t> contract_nation) const {
  if (contract_nation)
    for (const Window& window : windows)
      if (window.nation_id == *contract_nation) return window.days;
  return GENERAL_WINDOW_DAYS;
}

Condition approach_condition(const ApproachRule& rule) {
  if (!rule.by_type && !rule.pre_contract) return Condition{"0", {}};
  std::vector<std::string> parts;
  Condition out;
  if (rule.by_type) parts.push_back(contract_types_part(rule));
  if (rule.pre_contract) {
    parts.push_back(
        fmt::format("(contract_type IS NOT NULL AND contract_type NOT IN ('youth', 'amateur', "
                    "'non_contract', 'scholarship') AND contract_end IS NOT NULL\n"
                    "       AND julianday(contract_end) - ? BETWEEN 0 AND {})",
                    window_sql(rule)));
    // The marker needs a value even without a readable date. Subtracting NULL makes the BETWEEN
    // test NULL, so the pre-contract part keeps nobody while the types part still works.
    if (rule.today)
      out.values.emplace_back(*rule.today);
    else
      out.values.emplace_back(nullptr);
  }
  // The club and future move tests bind both parts, which is why the OR list sits in its own
  // parentheses. A NULL future_move counts as no agreed move.
  out.sql = fmt::format("(club_state = 'resolved' AND coalesce(future_move, 0) = 0 AND ({}))",
                        fmt::join(parts, " OR "));
  return out;
}

Result<Condition> approach_sql(qv::sqlite::Connection& db, const ApproachFilter& filter,
                               std::optional<std::string_view> game_date,
                               const std::optional<interest::Target>& target) {
  Result<ApproachRule> rule = capture([&] { return approach_rule(db, filter, game_date, target); });
  if (!rule) return std::move(rule).error();
  return approach_condition(*rule);
}

}  // namespace qv::host::query
