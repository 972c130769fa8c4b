// The outlook of a young player: how his current ability (CA) may grow
// towards his potential (PA), as a low, middle and high estimate one year
// ahead and at the age of 24. A fixed heuristic: a growth rate per year of
// age, scaled by a multiplier of three factors (personality, the club's
// training facilities, playing time this season), each explained in a short
// sentence. The player card asks for one player (player_outlook); the
// post-processing runs the whole-snapshot pass once per import and stores
// the middle estimate at 24 in players.outlook_ca24.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::outlook {

// What every player's outlook shares, read once per command or pass.
struct OutlookContext {
  bool minutes_known = false;    // some player has season_minutes
  double season_progress = 0.5;  // part of the season since 1 July, 0 to 1
};

// One player's inputs, from one row of OUTLOOK_SELECT.
struct OutlookInputs {
  std::optional<double> professionalism;
  std::optional<double> determination;
  std::optional<double> ambition;
  std::optional<double> training_facilities;
  bool minutes_known = false;
  double season_minutes = 0;
  std::optional<std::string> club_name;
  int64_t age = 0;
  int64_t ca = 0;
  int64_t pa = 0;
  double season_progress = 0.5;
};

// Estimated CA; low <= mid <= high <= pa.
struct Range {
  int64_t low = 0, mid = 0, high = 0;
  bool operator==(const Range&) const = default;
};

struct Factor {
  std::string_view name;
  std::string detail;
  std::string_view effect;  // "helps", "neutral", "holds back" or "unknown"
  double multiplier = 1.0;
};

struct Outlook {
  std::array<Factor, 3> factors;  // Personality, Training facilities, Playing time
  int64_t age = 0, ca = 0, pa = 0;
  Range next_year, at_peak_age;
  int64_t peak_age = 24;
  double multiplier = 1.0;  // the factors' product, to two decimals
};

// The players joined to their clubs; the pass and the command add their
// WHERE. Columns: rowid, age, ca, pa, personality_json, attributes_json,
// season_minutes, training_facilities, club name.
inline constexpr std::string_view OUTLOOK_SELECT =
    "SELECT p.rowid, p.age, p.ca, p.pa, p.personality_json, p.attributes_json, p.season_minutes, "
    "c.training_facilities, c.name\n"
    "     FROM players p LEFT JOIN clubs c ON c.uid = p.club_uid";

// The pass covers players up to this age whose pa exceeds their ca.
inline constexpr int OUTLOOK_AGE_LIMIT = 23;

// The share of the remaining gap (pa - estimate) closed in a year, by age at
// the start of the year: below 17, then 17 to 24, then above 24.
inline constexpr std::array<double, 10> OUTLOOK_GROWTH_RATES = {0.22, 0.24, 0.24, 0.22, 0.20,
                                                                0.17, 0.13, 0.10, 0.06, 0.03};
double growth_rate(int64_t age) noexcept;

// Whether any player has season minutes, and how far the season is at the
// meta game_date (0.5 without one).
Result<OutlookContext> context(qv::sqlite::Connection& db);

// The inputs of the row `row` stands on; none when age, ca or pa is NULL. A
// column of the wrong SQL type is a DATABASE error.
Result<std::optional<OutlookInputs>> inputs(const qv::sqlite::Statement& row, bool minutes_known,
                                            double season_progress);

// None for ages above 23 or below 10 and for ca not below pa.
std::optional<Outlook> estimate(const OutlookInputs& in);

// (rowid, middle estimate at 24) for every player with an outlook, ascending
// by rowid. Any database error fails the whole pass.
using Pairs = std::vector<std::pair<int64_t, int64_t>>;
Result<Pairs> compute(qv::sqlite::Connection& db);

// The reply of player_outlook: age, ca, pa, nextYear, atPeakAge, peakAge,
// factors, multiplier.
nlohmann::ordered_json to_json(const Outlook& outlook);

}  // namespace qv::host::outlook
