// The SQL texts that the search, its sort keys and the snapshot's indexes
// share. SQLite serves an ORDER BY from an index on expressions only when the
// expressions match character for character, so each text exists once, here,
// and both the index definitions and the searches are built from it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qv::host::query {

// The fee a search assumes: 0 without a club registration, the value when it
// is known, else NULL.
inline constexpr std::string_view FEE_VALUE_SQL =
    "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value END)";
// The value a search shows: as the fee, but the host's estimate when the game
// gives no value.
inline constexpr std::string_view VALUE_SQL =
    "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value ELSE "
    "value_estimate END)";
// Every order ends with the uid read as an integer, so pages never overlap.
inline constexpr std::string_view UID_ORDER_SQL = "CAST(uid AS INTEGER)";
// The search's default order, current ability high to low, as its ORDER BY
// text reads.
inline constexpr std::string_view DEFAULT_ORDER_SQL = "ca DESC, CAST(uid AS INTEGER) ASC";
inline constexpr std::string_view CA_CHANGE_SQL =
    "(SELECT players.ca - b.ca FROM temp.ca_base b WHERE b.uid = players.uid)";
// The player columns after the mode letter of vm_interest.
inline constexpr std::string_view INTEREST_INPUTS_SQL =
    "ca, rep_current, age, on_loan, club_join_date, contract_start, club_state, club_uid, "
    "loan_parent_uid, gender, club_reputation, wage";
// The least minutes for a season's statistics to count (90 without the meta row).
inline constexpr std::string_view STATS_FLOOR_SQL =
    "coalesce((SELECT CAST(json_extract(value, '$') AS INTEGER) FROM meta WHERE key = "
    "'stats_floor'), 90)";
inline constexpr std::string_view WEAKER_FOOT_SQL = "min(left_foot, right_foot)";
// Goalkeepers peak at 29, everyone else at 27.
inline constexpr std::string_view PEAK_AGE_SQL =
    "(CASE WHEN coalesce(pos_gk, 0) >= 15 THEN 29 ELSE 27 END)";
// The club sort: players without a club registration apart, then the name.
inline constexpr std::string_view CLUB_FREE_SQL = "club_state = 'no_registration'";
inline constexpr std::string_view CLUB_NAME_SORT_SQL = "lower(club_name)";

// How many players each gender has: a table the finishing step writes, so
// that a search filtered by gender alone reads its total instead of
// counting the gender's players.
inline constexpr std::string_view GENDER_COUNTS_QUERY =
    "SELECT gender, count(*) AS players FROM players GROUP BY gender";

// The 15 position codes, each with its column "pos_" + code.
inline constexpr std::array<std::string_view, 15> POSITION_CODES = {
    "gk", "sw", "dl", "dc", "dr", "wbl", "dm", "wbr", "ml", "mc", "mr", "aml", "amc", "amr", "stc"};

// The money group of an amount expression: free agents (0), missing amounts
// (1), known amounts (2).
std::string money_group_sql(std::string_view amount);

// The potential a player can still reach by his peak age: the potential
// itself far from the peak, the current ability plus a growth allowance near
// it, the current ability past it.
const std::string& reachable_pa_sql();

// The index of the player's best-rated position in POSITION_CODES (the
// earliest on a tie), NULL without a positive rating.
const std::string& position_sort_sql();

}  // namespace qv::host::query

namespace qv::host::stars {

// The thresholds of the half-star ladder, ascending.
inline constexpr std::array<int, 9> HALF_STAR_STEPS = {55, 72, 92, 112, 125, 136, 145, 160, 171};

// The half-star level (1 to 10) of an ability expression, NULL for NULL. A
// negative value is a coded potential range and is read as an ability first.
std::string half_stars_sql(std::string_view expression);
// The same level, with the expression worked out once for a value above
// zero instead of twice: for an expression that is costly per row (a role's
// score, the reachable potential), whose star sort index is made from it.
std::string half_stars_of_costly_sql(std::string_view expression);

}  // namespace qv::host::stars
