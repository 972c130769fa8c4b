/*
 * Turns one club's stored players into a JSON list of squad checks. health() loads the whole squad
 * into memory first, because the wage and CA medians must be known before a player can be judged
 * against them. Each row is then tried against every check, and each hit adds a pointer to the row
 * and a short detail text to that check's list. The position of a check in CHECKS ties the steps
 * together: it picks the list to fill, the texts to print and the place in the output. Empty lists
 * are dropped at the end.
 */
#include "host/clubs/health.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "host/base/add_months.hpp"
#include "host/base/json_value.hpp"
#include "host/clubs/helpers.hpp"
#include "host/clubs/plan.hpp"
#include "host/core/or_null.hpp"
#include "host/models/personality.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

// One squad row as read from the database; an empty optional is a NULL column. Dates stay ISO
// text, since year-month-day strings compare in calendar order.
struct HealthRow {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, wage;
  std::optional<std::string> contract_end, injury_until, retiring_on;
  bool retiring_announced = false;
  roles::AttributeMap attributes;
  std::optional<Json> personality;
  bool female = false;
};

// The views point at string literals, so they stay valid for the whole run.
struct Check {
  std::string_view key, title, note;
};
// health() fills its lists by literal index, 0 for contracts up to 7 for retiring, so a reordered
// or inserted entry needs the same change there. The limits named in the notes are coded
// separately in health().
constexpr std::array<Check, 8> CHECKS = {{
    {"contracts", "Contracts ending within a year",
     "Renew the players you want to keep before they can talk to other clubs."},
    {"overpaid", "Paid above their level",
     "At least 1.5 times the squad's median wage, with CA below the squad's median."},
    {"injury_prone", "Injury prone", "Hidden Injury Proneness of 15 or more."},
    {"inconsistent", "Inconsistent", "Hidden Consistency of 7 or less."},
    {"big_matches", "Nervous in big matches", "Hidden Important Matches of 7 or less."},
    {"personality", "Difficult personalities",
     "Personality labels derived from the hidden values, as FM would show them."},
    {"injuries", "Out for two months or more",
     "Current injuries with an expected return at least two months away."},
    {"retiring", "Retiring", "Announced, or decided but not yet announced."},
}};

// Compared exactly with the text of personality::label, so case and spaces must match.
constexpr std::array<std::string_view, 10> DIFFICULT = {
    "Low Determination", "Low Self Belief",    "Casual",    "Fickle", "Temperamental",
    "Unsporting",        "Easily Discouraged", "Spineless", "Slack",  "Mercenary"};

// The fraction dropped, toward zero; beyond the range the nearest end.
int64_t whole(double value) {
  // 2^63 is exact as a double, while the largest int64_t is not and would round up to it.
  constexpr double top = 9223372036854775808.0;  // 2^63
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // Here the end itself is already too large, hence >=; -2^63 still fits, so the lower test is a
  // strict <.
  if (value >= top) return std::numeric_limits<int64_t>::max();
  if (value < -top) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::optional<int64_t> whole_attribute(const HealthRow& p, std::string_view key) {
  const auto it = p.attributes.find(key);
  if (it == p.attributes.end()) return std::nullopt;
  return whole(it->second);
}

// Empty without a CA, so the detail then begins with the comma, as in ", back 15 Oct 2027".
std::string ca_part(const HealthRow& p) {
  return p.ca ? fmt::format("CA {}", *p.ca) : std::string();
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 100, 200,
// 300, 1000 gives 300.
std::optional<int64_t> median(std::vector<int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// The unit is chosen before rounding, so 999999 is still shown in thousands, as £1000k. std::round
// takes halves away from zero: 42500 becomes 42.5 and then £43k.
std::string money(int64_t wage) {
  if (wage <= 999) return fmt::format("£{}", wage);
  if (wage <= 999999)
    return fmt::format("£{}k", static_cast<int64_t>(std::round(static_cast<double>(wage) / 1000)));
  return fmt::format("£{:.1f}m", static_cast<double>(wage) / 1000000);
}

Result<Json> health(qv::sqlite::Connection& db, const std::string& club_uid) {
  return capture([&]() -> Json {
    const std::optional<std::string> today = game_date(db);
    if (!today) return Json::array();
    // Where no later date can be worked out the limit falls back to today, which leaves the
    // contract window empty.
    const std::string year_ahead = query::add_months(*today, 12).value_or(*today);
    const std::string two_months = query::add_months(*today, 2).value_or(*today);

    // The squad is everyone at the club who is not there on loan, plus its own players loaned out.
    // A NULL on_loan counts as not on loan. The column numbers read below follow this SELECT
    // order.
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT uid, name, age, ca, wage, contract_end, injury_until, retiring_on, "
        "coalesce(retiring_announced, 0), attributes_json,\n                personality_json, "
        "gender\n         FROM players WHERE (club_uid = ?1 AND coalesce(on_loan, 0) = 0) OR "
        "(loan_parent_uid = ?1 AND on_loan = 1)");
    stmt.bind(1, club_uid);
    std::vector<HealthRow> rows;
    while (stmt.step()) {
      HealthRow p;
      const auto uid = stmt.column_text_or_null(0);
      // One row without a uid fails the whole call instead of being skipped.
      if (!uid) throw qv::sqlite::SqliteError("a player without his uid");
      p.uid = std::string(*uid);
      p.name = text_or_null(stmt, 1);
      p.age = stmt.column_int_or_null(2);
      p.ca = stmt.column_int_or_null(3);
      p.wage = stmt.column_int_or_null(4);
      p.contract_end = text_or_null(stmt, 5);
      p.injury_until = text_or_null(stmt, 6);
      p.retiring_on = text_or_null(stmt, 7);
      p.retiring_announced = stmt.column_int_or_null(8).value_or(0) != 0;
      p.attributes = json_numbers(text_or_null(stmt, 9));
      if (auto personality = text_or_null(stmt, 10))
        p.personality = parse_json_value(std::move(*personality));
      const auto gender = stmt.column_text_or_null(11);
      p.female = gender && *gender == "Female";
      rows.push_back(std::move(p));
    }

    std::vector<int64_t> wages, cas;
    for (const HealthRow& p : rows) {
      // Unpaid players would pull the median down, so only positive wages count.
      if (p.wage && *p.wage > 0) wages.push_back(*p.wage);
      if (p.ca) cas.push_back(*p.ca);
    }
    const std::optional<int64_t> median_wage = median(wages), median_ca = median(cas);

    // Per check, the listed rows with their details, in query order.
    using Listed = std::vector<std::pair<const HealthRow*, std::string>>;
    // The pointers lead into rows, which must not grow or be reordered from here on.
    std::array<Listed, CHECKS.size()> listed;
    for (const HealthRow& p : rows) {
      const std::string ca = ca_part(p);
      // Today itself is outside and the last day inside: on 2027-08-15, 2028-08-15 is listed and
      // 2028-08-16 is not.
      if (p.contract_end && *p.contract_end > *today && *p.contract_end <= year_ahead)
        listed[0].emplace_back(&p, fmt::format("{}, ends {}", ca, day(*p.contract_end)));
      // With a median wage of 300 the limit is 450. Multiplying as double keeps the half for odd
      // medians.
      if (median_wage && median_ca && p.wage &&
          static_cast<double>(*p.wage) >= 1.5 * static_cast<double>(*median_wage) && p.ca &&
          *p.ca < *median_ca)
        listed[1].emplace_back(&p, fmt::format("{}, {}/wk", ca, money(*p.wage)));
      if (const auto v = whole_attribute(p, "injury_proneness"); v && *v >= 15)
        listed[2].emplace_back(&p, fmt::format("{}, injury proneness {}", ca, *v));
      if (const auto v = whole_attribute(p, "consistency"); v && *v <= 7)
        listed[3].emplace_back(&p, fmt::format("{}, consistency {}", ca, *v));
      if (const auto v = whole_attribute(p, "important_matches"); v && *v <= 7)
        listed[4].emplace_back(&p, fmt::format("{}, important matches {}", ca, *v));
      if (p.personality) {
        // The traits are built from whole numbers, so each attribute is cut first, 10.6 to 10.
        Json attributes = Json::object();
        for (const auto& [key, value] : p.attributes) attributes[key] = whole(value);
        if (const auto traits =
                personality::Traits::from_json(*p.personality, attributes, p.age, p.female)) {
          const std::string_view label = personality::label(*traits);
          if (std::find(DIFFICULT.begin(), DIFFICULT.end(), label) != DIFFICULT.end())
            listed[5].emplace_back(&p, fmt::format("{}, {}", ca, label));
        }
      }
      if (p.injury_until && *p.injury_until >= two_months)
        listed[6].emplace_back(&p, fmt::format("{}, back {}", ca, day(*p.injury_until)));
      // No date window here: a retirement date is enough, and the announced flag changes only the
      // wording.
      if (p.retiring_on)
        listed[7].emplace_back(
            &p, fmt::format("{}, {} {}", ca, p.retiring_announced ? "retiring" : "likely to retire",
                            day(*p.retiring_on)));
    }

    Json out = Json::array();
    for (size_t i = 0; i < CHECKS.size(); ++i) {
      Listed& rows_of = listed[i];
      if (rows_of.empty()) continue;
      // Highest CA first and players without one last; the stable sort keeps query order among
      // equals.
      std::stable_sort(rows_of.begin(), rows_of.end(), [](const auto& a, const auto& b) {
        if (a.first->ca.has_value() != b.first->ca.has_value()) return a.first->ca.has_value();
        // Both sides have a CA or both lack it by now, so testing one is enough. Two missing
        // values compare as equal, as a sort order requires.
        return a.first->ca && *a.first->ca > *b.first->ca;
      });
      Json players = Json::array();
      // The JSON library reads a brace list of string-keyed pairs as an object, so each push adds
      // one player record.
      for (const auto& [p, detail] : rows_of)
        players.push_back({{"uid", p->uid}, {"name", or_null(p->name)}, {"detail", detail}});
      Json check = Json::object();
      check["key"] = CHECKS[i].key;
      check["title"] = CHECKS[i].title;
      check["note"] = CHECKS[i].note;
      check["players"] = std::move(players);
      out.push_back(std::move(check));
    }
    return out;
  });
}

}  // namespace qv::host::clubs
