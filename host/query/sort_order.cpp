#include "host/query/sort_order.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/core/error_codes.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::query {
namespace {

std::string_view word(Direction direction) {
  return direction == Direction::asc ? "ASC" : "DESC";
}

// The list's own constant for a key, so that only fixed text reaches SQL.
std::optional<std::string_view> attribute_constant(std::string_view key) {
  const auto found = std::find(PLAYER_ATTRIBUTES.begin(), PLAYER_ATTRIBUTES.end(), key);
  if (found == PLAYER_ATTRIBUTES.end()) return std::nullopt;
  return *found;
}

// The text of one sort, with the building blocks of the ORDER BY grammar.
class Order {
 public:
  Order(const Sort& sort, bool bypass, bool no_nulls)
      : dir_(word(sort.direction)),
        asc_(sort.direction == Direction::asc),
        bypass_(bypass),
        no_nulls_(no_nulls) {}

  // The expression in its bypass form when bypass is set.
  std::string guarded(std::string_view expression) const {
    return bypass_ ? fmt::format("+({})", expression) : std::string(expression);
  }

  // The plain key: NULLs last in either direction.
  std::string key(std::string_view expression) const {
    const std::string e = guarded(expression);
    if (!asc_) return e + " DESC";
    if (no_nulls_) return e + " ASC";
    return fmt::format("({0}) IS NULL, {0} ASC", e);
  }

  // The star key: the half-star level, then the name.
  std::string stars(std::string_view expression) const {
    return key(qv::host::stars::half_stars_sql(expression)) + ", name_key ASC";
  }
  // The same for an expression costly to work out per row.
  std::string stars_of_costly(std::string_view expression) const {
    return key(qv::host::stars::half_stars_of_costly_sql(expression)) + ", name_key ASC";
  }

  // A key whose value is a number or NULL, never a text: ascending, the
  // empty text that stands for NULL sorts after every number, so the value
  // is worked out once a row rather than for "IS NULL" and again.
  std::string numeric_key(std::string_view expression) const {
    if (!asc_ || no_nulls_) return key(expression);
    return fmt::format("coalesce({}, '') ASC", guarded(expression));
  }

  std::string_view dir() const { return dir_; }
  bool ascending() const { return asc_; }

 private:
  std::string_view dir_;
  bool asc_;
  bool bypass_;
  bool no_nulls_;
};

// Whether the text is one call of round(), as a role's score is: its value
// is then a number or NULL, never a text. Quoted texts inside are skipped.
bool one_round_call(std::string_view sql) {
  constexpr std::string_view OPEN = "round(";
  if (!sql.starts_with(OPEN) || !sql.ends_with(')')) return false;
  int depth = 0;
  bool quoted = false;
  for (size_t i = OPEN.size() - 1; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i + 1 == sql.size();
  }
  return false;
}

std::string interest_key(const Order& order, char mode, bool stars) {
  return order.key(fmt::format("vm_interest('{}', {})", mode, INTEREST_INPUTS_SQL)) +
         (stars ? ", name_key ASC" : ", ca DESC");
}

const std::string& weaker_foot_level_sql() {
  static const std::string text = [] {
    constexpr std::array<std::pair<int, int>, 6> LEVELS = {
        {{18, 6}, {15, 5}, {12, 4}, {9, 3}, {5, 2}, {1, 1}}};
    std::string parts;
    for (const auto& [threshold, level] : LEVELS)
      parts += fmt::format(" WHEN ({}) >= {} THEN {}", WEAKER_FOOT_SQL, threshold, level);
    return fmt::format("(CASE{} END)", parts);
  }();
  return text;
}

std::string stat_key(const Order& order, const Sort& sort) {
  if (!sort.attribute) return sort.stars ? order.stars("ca") : order.key("ca");
  const stats::StatDef* def = stats::stat(*sort.attribute);
  if (!def) return order.key("ca");
  const std::string value = stats::row_sql(*def);
  if (!def->lower_is_better) return order.key(value);
  // Fewer is better: the direction turns round and NULLs stay last.
  if (order.ascending()) return value + " DESC";
  return fmt::format("({0}) IS NULL, {0} ASC", value);
}

std::string primary(const Sort& sort, const Order& order,
                    const std::optional<std::string>& role_sql, std::string_view release_sql,
                    bool bypass) {
  switch (sort.field) {
    case SortField::name:
      return fmt::format("{} {}", order.guarded("name_key"), order.dir());
    case SortField::age:
      return order.key("age");
    case SortField::ca:
      return sort.stars ? order.stars("ca") : order.key("ca");
    case SortField::pa:
      if (sort.stars) return order.stars_of_costly(reachable_pa_sql());
      return order.key(sort.pa_original ? std::string_view("pa") : reachable_pa_sql());
    case SortField::club:
      return fmt::format("{0} {1}, {2} {1}", order.guarded(CLUB_FREE_SQL), order.dir(),
                         order.guarded(CLUB_NAME_SORT_SQL));
    case SortField::nation:
      return order.key("nation");
    case SortField::fee:
      return money_order(FEE_VALUE_SQL, sort.direction, bypass);
    case SortField::wage:
      return order.key("wage");
    case SortField::contractEnd: {
      // A missing end sorts as the earliest, whatever the column holds.
      const std::string end = order.guarded("contract_end");
      if (!order.ascending()) return end + " DESC";
      return fmt::format("({0}) IS NOT NULL, {0} ASC", end);
    }
    case SortField::releaseFee:
      return order.key(release_sql);
    case SortField::value:
      return money_order(VALUE_SQL, sort.direction, bypass);
    case SortField::position:
      return order.key(position_sort_sql());
    case SortField::transferInterest:
      return interest_key(order, 't', sort.stars);
    case SortField::loanInterest:
      return interest_key(order, 'l', sort.stars);
    case SortField::roleScore:
      if (sort.stars)
        return role_sql ? order.stars_of_costly(fmt::format("({}) * 2", *role_sql))
                        : order.stars("ca");
      if (!role_sql) return order.key("ca");
      return one_round_call(*role_sql) ? order.numeric_key(*role_sql) : order.key(*role_sql);
    case SortField::attribute: {
      const std::optional<std::string_view> key =
          sort.attribute ? attribute_constant(*sort.attribute) : std::nullopt;
      if (key) return order.key(fmt::format("json_extract(attributes_json, '$.{}')", *key));
      if (!sort.attribute && sort.stars) return order.stars("ca");
      return order.key("ca");
    }
    case SortField::team:
      if (sort.stars)
        return fmt::format("coalesce(team_slot, 99) {}, {} DESC, name_key ASC", order.dir(),
                           qv::host::stars::half_stars_sql("ca"));
      return fmt::format("coalesce(team_slot, 99) {}, ca DESC", order.dir());
    case SortField::caChange:
      return order.key(CA_CHANGE_SQL);
    case SortField::outlook:
      return sort.stars ? order.stars("outlook_ca24") : order.key("outlook_ca24");
    case SortField::stat:
      return stat_key(order, sort);
    case SortField::foot:
      return order.key(weaker_foot_level_sql()) + ", name_key ASC";
  }
  return order.key("ca");
}

// The uid tie-break follows the sort's direction for the orders whose
// finishing indexes end with the uid in that direction; ascending otherwise.
bool tie_break_follows(const Sort& sort) {
  switch (sort.field) {
    case SortField::club:
    case SortField::fee:
    case SortField::value:
    case SortField::position:
      return true;
    case SortField::pa:
      return !sort.stars && !sort.pa_original;
    default:
      return false;
  }
}

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_QUERY, std::move(message));
}

}  // namespace

Result<void> check_sort_attribute(const Sort& sort) {
  if (sort.field != SortField::stat && sort.attribute && !attribute_constant(*sort.attribute))
    return invalid(fmt::format("Unknown attribute {}", *sort.attribute));
  return {};
}

Result<void> check_sort_key(const Sort& sort) {
  if (Result<void> attribute = check_sort_attribute(sort); !attribute) return attribute;
  if (sort.field == SortField::stat && sort.attribute && !stats::is_stat_key(*sort.attribute))
    return invalid(fmt::format("Unknown stat {}", *sort.attribute));
  if ((sort.field == SortField::attribute || sort.field == SortField::stat) && !sort.attribute)
    return invalid("Sorting by an attribute or stat needs its key");
  return {};
}

std::string order_by(const Sort& sort, const std::optional<std::string>& role_sql,
                     std::string_view release_sql, bool bypass, bool no_nulls) {
  const Order order(sort, bypass, no_nulls);
  return fmt::format("{}, {} {}", primary(sort, order, role_sql, release_sql, bypass),
                     UID_ORDER_SQL, tie_break_follows(sort) ? order.dir() : "ASC");
}

std::string money_order(std::string_view money, Direction direction, bool bypass) {
  std::string group = money_group_sql(money);
  std::string amount(money);
  if (bypass) {
    group = fmt::format("+({})", group);
    amount = fmt::format("+({})", amount);
  }
  return fmt::format("{0} {1}, {2} {1}", group, word(direction), amount);
}

bool sort_column_has_nulls(qv::sqlite::Connection& db, bool pa_original, SortField field) {
  std::string_view column;
  switch (field) {
    case SortField::age:
      column = "age";
      break;
    case SortField::ca:
      column = "ca";
      break;
    case SortField::pa:
      column = pa_original ? std::string_view("pa") : reachable_pa_sql();
      break;
    case SortField::position:
      column = position_sort_sql();
      break;
    default:
      return true;
  }
  try {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT EXISTS (SELECT 1 FROM players WHERE ({}) IS NULL)", column));
    return !stmt.step() || stmt.column_int(0) != 0;
  } catch (const qv::sqlite::SqliteError&) {
    return true;
  }
}

}  // namespace qv::host::query
