// Contract clauses and release terms: what a player's decoded contract
// record says about release fees, the clauses the snapshot lists, and
// whether the record is a renewal offer still under negotiation.
//
// Every function takes the contract record or nothing (a player without a
// contract, or one whose record is an offer), keeps no state and raises
// nothing of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "common/json.hpp"
#include "gamesave/records.hpp"

namespace qv::importer {

// Release clauses any club can trigger.
inline constexpr std::array<int64_t, 3> ANY_CLUB_RELEASE = {0, 55, 56};
// Clauses the game never shows.
inline constexpr std::array<int64_t, 3> HIDDEN_CLAUSES = {54, 58, 63};
// Release clauses whose parameter counts days from the contract's start.
inline constexpr std::array<int64_t, 2> EXPIRING_RELEASES = {0, 31};
inline constexpr int64_t FOREIGN_RELEASE = 16;
inline constexpr int64_t DOMESTIC_RELEASE = 18;

// Clause code to the name the snapshot stores; codes missing here are
// written "code_<n>".
inline constexpr std::array<std::pair<int64_t, std::string_view>, 41> CLAUSE_NAMES = {{
    {0, "release"},
    {1, "relegation_release"},
    {2, "non_promotion_release"},
    {3, "yearly_wage_rise"},
    {4, "promotion_wage_rise"},
    {5, "relegation_wage_drop"},
    {6, "non_playing_job_release"},
    {8, "sell_on_percentage"},
    {9, "sell_on_profit_percentage"},
    {10, "seasonal_league_goals_bonus"},
    {11, "extension_after_league_games"},
    {12, "match_highest_earner"},
    {13, "wage_after_league_games"},
    {14, "top_division_promotion_wage_rise"},
    {15, "top_division_relegation_wage_drop"},
    {16, "release_foreign"},
    {17, "release_domestic_higher_division"},
    {18, "release_domestic"},
    {19, "wage_after_caps"},
    {20, "salary_paid_by_sponsor"},
    {21, "gate_receipts_percentage"},
    {22, "optional_extension"},
    {23, "waive_compensation_coaching_role"},
    {24, "coaching_compensation_percentage"},
    {25, "extension_after_league_games_promoted"},
    {26, "extension_after_league_games_avoid_relegation"},
    {27, "release_champions_league"},
    {28, "mls_guaranteed_contract"},
    {29, "extension_after_promotion"},
    {30, "injury_release"},
    {31, "release_continental"},
    {32, "appearance_fee"},
    {33, "goal_bonus"},
    {34, "clean_sheet_bonus"},
    {37, "international_cap_bonus"},
    {38, "unused_sub_fee"},
    {39, "assist_bonus"},
    {40, "seasonal_league_assists_bonus"},
    {41, "goals_assists_bonus"},
    {55, "relegation_release_active"},
    {56, "non_promotion_release_active"},
}};

// The cheapest release clause any club can trigger: (fee, parameter).
struct ReleaseClause {
  std::optional<int64_t> fee;
  std::optional<int64_t> parameter;
  bool operator==(const ReleaseClause&) const = default;
};

// One listed clause. `until` is set only for an expiring release whose last
// day is known.
struct ClauseEntry {
  std::string kind;
  std::optional<int64_t> value;
  std::optional<int64_t> parameter;
  std::optional<Date> until;
  bool operator==(const ClauseEntry&) const = default;
};

// Release fees for foreign and domestic buyers, and the last day of the
// domestic fee.
struct ReleaseTerms {
  std::optional<int64_t> foreign;
  std::optional<int64_t> domestic;
  std::optional<Date> domestic_until;
  bool operator==(const ReleaseTerms&) const = default;
};

ReleaseClause release_clause(const gamesave::ContractRecord* contract);

// Every visible clause in stored order, or nothing when none is visible.
std::optional<std::vector<ClauseEntry>> contract_clauses(const gamesave::ContractRecord* contract);

// The clause list as the snapshot's JSON value: objects with "kind",
// "value", "parameter" and, when known, "until" (ISO text), in that order.
json::Value clauses_value(const std::vector<ClauseEntry>& entries);
// The clause list's JSON text, or nothing when contract_clauses gives nothing.
std::optional<std::string> clauses_json(const gamesave::ContractRecord* contract);

// The last day of a release clause: the contract's start plus the clause's
// parameter in days, when that lies on or before the contract's end (or the
// contract has no end). Nothing without a start or a parameter, and nothing
// when the sum leaves the calendar's years 1 to 9999.
std::optional<Date> release_expiry(const gamesave::ContractRecord& contract,
                                   const gamesave::Clause& clause);

// The running contract a renewal offer would follow: the first of at least
// two dated chain entries of one club, when the contract record has no kind,
// its dates are those of the last entry and the first entry still runs on
// `game_date`. Nothing otherwise.
std::optional<gamesave::ChainEntry> pending_offer(const gamesave::ContractRecord* contract,
                                                  const std::optional<Date>& game_date);

// The domestic fee and its last day always come from the same clause.
ReleaseTerms release_terms(const gamesave::ContractRecord* contract);

// The pointer form of the optional contract a player record carries.
inline const gamesave::ContractRecord* contract_ptr(
    const std::optional<gamesave::ContractRecord>& contract) {
  return contract ? &*contract : nullptr;
}

}  // namespace qv::importer
