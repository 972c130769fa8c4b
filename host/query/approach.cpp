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

struct SpecialNation {
  std::string_view name;
  int64_t domestic_days;
  int64_t foreign_days;
};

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

std::string contract_types_part(qv::sqlite::Connection& db, const ApproachFilter& filter,
                                std::optional<int64_t> buyer) {
  std::string types;
  auto add = [&](std::string_view type) {
    if (!types.empty()) types += ", ";
    types += fmt::format("'{}'", type);
  };
  if (filter.youth) add("youth");
  if (filter.amateur) add("amateur");
  if (filter.non_contract) add("non_contract");
  std::string extra;
  if (filter.youth && buyer) {
    std::optional<int64_t> united_states = nation_id_named(db, UNITED_STATES);
    if (united_states && *united_states == *buyer)
      extra = fmt::format(" AND NOT (contract_type = 'youth' AND contract_nation_id = {})", *buyer);
  }
  return fmt::format("(contract_type IN ({}){})", types, extra);
}

std::string window_sql(qv::sqlite::Connection& db, std::optional<int64_t> buyer) {
  std::string cases;
  for (const SpecialNation& nation : SPECIAL_NATIONS) {
    std::optional<int64_t> id = nation_id_named(db, nation.name);
    if (!id) continue;
    const std::string days = buyer ? fmt::format("CASE WHEN {} = {} THEN {} ELSE {} END", *buyer,
                                                 *id, nation.domestic_days, nation.foreign_days)
                                   : std::to_string(GENERAL_WINDOW_DAYS);
    cases += fmt::format(" WHEN {} THEN {}", *id, days);
  }
  if (cases.empty()) return std::to_string(GENERAL_WINDOW_DAYS);
  return fmt::format("(CASE contract_nation_id{} ELSE {} END)", cases, GENERAL_WINDOW_DAYS);
}

}  // namespace

Result<Condition> approach_sql(qv::sqlite::Connection& db, const ApproachFilter& filter,
                               std::optional<std::string_view> game_date,
                               const std::optional<interest::Target>& target) {
  const bool by_type = filter.youth || filter.amateur || filter.non_contract;
  if (!by_type && !filter.pre_contract) return Condition{"0", {}};

  const std::optional<int64_t> buyer = approach_buyer(db, target);
  std::vector<std::string> parts;
  Condition out;
  if (by_type) parts.push_back(contract_types_part(db, filter, buyer));
  if (filter.pre_contract) {
    if (!game_date)
      return AppError::coded(
          codes::INSUFFICIENT_DATA,
          "This save has no game date, so pre-contract windows cannot be worked out");
    parts.push_back(
        fmt::format("(contract_type IS NOT NULL AND contract_type NOT IN ('youth', 'amateur', "
                    "'non_contract', 'scholarship') AND contract_end IS NOT NULL\n"
                    "       AND julianday(contract_end) - julianday(?) BETWEEN 0 AND {})",
                    window_sql(db, buyer)));
    out.values.emplace_back(std::string(*game_date));
  }
  out.sql = fmt::format("(club_state = 'resolved' AND coalesce(future_move, 0) = 0 AND ({}))",
                        fmt::join(parts, " OR "));
  return out;
}

}  // namespace qv::host::query
