// The 34 statistics the host shows, filters, sorts and ranks: how each is
// derived from the season counts of player_stats (per 90 minutes, a
// percentage of attempts, a ratio of two counts, or per game), its group and
// whether a lower figure is better. STAT_DEFS is the host's one list of
// them; the SQL value expressions, the search's sort value, the partial-season
// rule, the pool minutes floor and the position groups' default sets are
// built from it here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::host::stats {

// Sum of the columns per 90 minutes played.
struct Per90 {
  std::span<const std::string_view> columns;
};
// 100 x sum / denominator, defined when the denominator reaches `min`.
struct Percentage {
  double min;
  std::span<const std::string_view> columns;
  std::string_view denominator;
};
// numerator / denominator, defined when the denominator reaches `min`.
struct Ratio {
  double min;
  std::string_view numerator;
  std::string_view denominator;
};
// The column per appearance.
struct PerGame {
  std::string_view column;
};
using StatKind = std::variant<Per90, Percentage, Ratio, PerGame>;

enum class Group : uint8_t { shooting, creating, passing, defending, running, goalkeeping };

// "shooting" ... and "Shooting", "Running and discipline" ...
std::string_view group_json(Group group);
std::string_view group_display(Group group);
void to_json(nlohmann::ordered_json& out, Group group);

struct StatDef {
  std::string_view key;
  std::string_view label;
  StatKind kind;
  Group group;
  bool lower_is_better;
};

inline constexpr size_t STAT_COUNT = 34;
extern const std::array<StatDef, STAT_COUNT> STAT_DEFS;

// The definition whose key is exactly `key` (case counts).
const StatDef* stat(std::string_view key);
bool is_stat_key(std::string_view key);

// The SQL sum of the columns over the alias: NULL only when every column is.
std::string sum_sql(std::span<const std::string_view> columns, std::string_view alias);
// The statistic's value for the row the alias names, NULL where undefined.
std::string sql_value(const StatDef& def, std::string_view alias);
// "(a.starts >= 3 AND a.minutes < 40 * a.starts)"
std::string partial_sql(std::string_view alias);
// The same condition over alias s, as the line reader selects it.
inline constexpr std::string_view LINE_PARTIAL_SQL = "s.starts >= 3 AND s.minutes < 40 * s.starts";
// The statistic of the current players row, NULL below the snapshot's floor
// or for a partial season: the search's sort value.
std::string row_sql(const StatDef& def);

// Whether a season of `starts` and `minutes` is partial (never counts).
bool is_partial(int64_t starts, int64_t minutes);

// The default statistic keys of a position group ("ST" for any other text).
std::span<const std::string_view> default_set(std::string_view position_group);
// "goalkeepers", "centre backs" ... ("strikers" for any other text).
std::string_view group_label(std::string_view position_group);

// The eight position-group codes.
inline constexpr std::array<std::string_view, 8> POSITION_GROUPS = {"W",  "GK", "CB", "FB",
                                                                    "DM", "CM", "AM", "ST"};

// The stat_catalogue reply: one {key, label, group, groupLabel,
// lowerIsBetter} per definition, in table order.
nlohmann::ordered_json stat_catalogue();

// The display of a value: "83%" for a percentage, "0.46" otherwise; an exact
// half goes to the even digit (printf's rounding of the binary value).
std::string display(const StatDef& def, double value);

}  // namespace qv::host::stats
