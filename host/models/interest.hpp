// The interest model: whether a player would move to a chosen club, the
// target. A target's profile (its category, the level of its strongest
// players, its reputation, its best wage) is read once per command; each
// player is then scored against it for a permanent transfer and for a loan,
// in memory (assess_with) or inside SQL through vm_interest. The scores are a
// heuristic over the snapshot's columns; with explain the assessment also
// says why in fixed sentences.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::interest {

using Json = nlohmann::ordered_json;

// A target club's profile; a plain value, copied whole wherever a caller
// hands it on.
struct Target {
  std::string uid;  // as the caller passed it
  std::string name;
  std::optional<std::string> gender;  // "Male" or "Female" exactly, else none
  double reference_ca = 0;            // median CA of the strongest 18 readable players
  std::optional<double> reference_reputation;
  uint64_t decoded_players = 0;  // players with a readable CA (1 to 200)
  std::optional<int64_t> top_wage;

  Target clone() const { return *this; }
};

// {"uid", "name", "gender", "referenceCa", "referenceReputation",
// "decodedPlayers", "topWage"}.
Json to_json(const Target& target);

// The median of values sorted ascending; none for no values.
std::optional<double> median(std::span<const double> sorted);

// The profile of the club with that uid: NOT_FOUND when there is none,
// INSUFFICIENT_MODEL_DATA when fewer than five of its players have a readable
// CA, DATABASE for SQLite failures. Reads only.
Result<Target> profile(qv::sqlite::Connection& db, std::string_view club_uid);

// The players columns the model reads, in the order of Inputs; also the last
// twelve arguments of vm_interest.
inline constexpr std::string_view INPUT_COLUMNS =
    "ca, rep_current, age, on_loan, club_join_date, contract_start, club_state, club_uid, "
    "loan_parent_uid, gender, club_reputation, wage";

struct Inputs {
  std::optional<int64_t> ca;
  std::optional<int64_t> rep_current;
  std::optional<int64_t> age;
  std::optional<bool> on_loan;
  std::optional<std::string> club_join_date;
  std::optional<std::string> contract_start;
  bool no_registration = false;  // club_state is "no_registration"
  std::optional<std::string> club_uid;
  std::optional<std::string> loan_parent_uid;
  std::optional<std::string> gender;
  std::optional<int64_t> club_reputation;
  std::optional<int64_t> wage;
};

enum class AssessmentState { scored, own_player, not_applicable, unknown };

// "scored", "ownPlayer", "notApplicable", "unknown".
std::string_view state_text(AssessmentState state);

struct Assessment {
  AssessmentState state = AssessmentState::unknown;
  std::optional<int32_t> transfer;  // exactly when scored
  std::optional<int32_t> loan;      // when scored and the player has a club
  std::vector<std::string> reasons;
};

// {"state", "transfer", "loan", "reasons"}.
Json to_json(const Assessment& assessment);

// "likely" (2 or more), "uncertain" (-1 to 1), "unlikely" (-2 or less).
std::string_view level(int32_t score);

// The inputs of the player with that uid: NOT_FOUND when there is none,
// DATABASE for SQLite failures and for a column of another type than Inputs.
Result<Inputs> inputs_for(qv::sqlite::Connection& db, std::string_view player_uid);

// Scores the player against the target. `today` is the game date; without
// it (or when it does not parse) the two date rules are skipped. With
// explain false no reason is built and nothing is formatted; the scores are
// the same.
Assessment assess_with(const Inputs& inputs, const Target& target,
                       const std::optional<std::string>& today, bool explain);

// The day number (proleptic Gregorian, day 0 = 1 March of year 0) of the
// year-month-day date that the first ten bytes of `text` hold; none when
// they do not hold one. Month and day may lie outside their calendar ranges.
std::optional<int64_t> civil_days(std::string_view text);

// Installs vm_interest(mode, <INPUT_COLUMNS>) on the connection with its own
// copies of the target and the game date, replacing an earlier registration.
// Mode "t" gives the transfer score, any other mode the loan score; NULL
// without a target or without that score. Register only while no statement
// of the connection runs.
Result<void> register_function(qv::sqlite::Connection& db, std::optional<Target> target,
                               std::optional<std::string> today);

}  // namespace qv::host::interest
