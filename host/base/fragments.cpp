#include "host/base/fragments.hpp"

#include <fmt/format.h>

namespace qv::host::query {

std::string money_group_sql(std::string_view amount) {
  return fmt::format(
      "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN {} IS NULL THEN 1 ELSE 2 END)",
      amount);
}

const std::string& reachable_pa_sql() {
  static const std::string text = [] {
    const std::string years = fmt::format("({} - age)", PEAK_AGE_SQL);
    const std::string growth = fmt::format(
        "(CASE {} WHEN 1 THEN 5 WHEN 2 THEN 10 ELSE 17 END + CASE WHEN coalesce(pos_gk, 0) >= 15 "
        "THEN 3 ELSE 0 END)",
        years);
    const std::string capped =
        fmt::format("(CASE WHEN {0} <= 0 THEN ca WHEN {0} <= 3 THEN min(pa, ca + {1}) ELSE pa END)",
                    years, growth);
    return fmt::format(
        "(CASE WHEN age IS NULL OR ca IS NULL OR pa IS NULL OR pa <= 0 THEN pa WHEN pa - {0} > 2 "
        "THEN {0} ELSE pa END)",
        capped);
  }();
  return text;
}

const std::string& position_sort_sql() {
  static const std::string text = [] {
    std::string best;
    for (std::string_view code : POSITION_CODES) {
      if (!best.empty()) best += ", ";
      best += fmt::format("coalesce(pos_{}, 0)", code);
    }
    best = fmt::format("max({})", best);
    // The best rating is worked out twice, once for its sign and once as the
    // CASE's base, which SQLite evaluates once and compares with each column
    // as "pos_x = best" would; a WHEN per position repeating it works it out
    // up to sixteen times a row, and the position sort index is made from
    // this expression over every player.
    std::string parts;
    for (size_t i = 0; i < POSITION_CODES.size(); ++i)
      parts += fmt::format(" WHEN pos_{} THEN {}", POSITION_CODES[i], i);
    return fmt::format("(CASE WHEN {0} <= 0 THEN NULL ELSE (CASE {0}{1} END) END)", best, parts);
  }();
  return text;
}

}  // namespace qv::host::query

namespace qv::host::stars {

namespace {

// A negative value is a coded potential range, read as an ability first.
std::string ability_sql(std::string_view expression) {
  return fmt::format(
      "(CASE WHEN ({0}) < 0 THEN (CASE WHEN -({0}) <= 10 THEN 20 * -({0}) - 15 ELSE 2 * -({0}) - "
      "15 END) ELSE ({0}) END)",
      expression);
}

// The level is read from a text of one character per whole ability point
// from 0 to the top step ('1' to '9', then ':' for 10), so the ability is
// worked out once; a ladder of comparisons works it out at every step, and
// the star sort indexes are made from this expression over every player.
// min() and max() keep the position in the text, and give NULL for NULL;
// a fraction is dropped as substr() reads its position, which keeps the
// level, the steps being whole numbers.
const std::string& levels() {
  static const std::string text = [] {
    std::string out;
    for (int a = 0; a <= HALF_STAR_STEPS.back(); ++a) {
      int level = 1;
      for (const int step : HALF_STAR_STEPS) level += a >= step ? 1 : 0;
      out += static_cast<char>('0' + level);
    }
    return out;
  }();
  return text;
}

}  // namespace

std::string half_stars_sql(std::string_view expression) {
  const std::string ability = ability_sql(expression);
  return fmt::format("(unicode(substr('{}', max(0, min({}, {})) + 1, 1)) - 48)", levels(), ability,
                     HALF_STAR_STEPS.back());
}

std::string half_stars_of_costly_sql(std::string_view expression) {
  // Above zero (a text or a blob reads as the top) the ability is the value
  // itself, so its clamped position needs one evaluation; zero, a negative
  // coded range and NULL give no position there and take the full form.
  return fmt::format(
      "(unicode(substr('{0}', coalesce(nullif(max(0, min({1}, {3})), 0), max(0, min({2}, {3}))) "
      "+ 1, 1)) - 48)",
      levels(), expression, ability_sql(expression), HALF_STAR_STEPS.back());
}

}  // namespace qv::host::stars
