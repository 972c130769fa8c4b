// The staff interest model: whether a staff member would be open to joining a
// target club, as a score, a tier and the sentences behind them. It weighs
// employment, the gap between the two clubs' reputations, the time left on
// the contract, loyalty and ambition; the last sentence always says what it
// leaves out. The staff card asks for one person (staff_interest); the staff
// search scores every row in SQL through vm_staff_interest, which runs the
// same assessment, so the two never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::staff_interest {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view PERSON_NOT_FOUND = "That person is not in this snapshot";

// The target club; a plain value, copied whole wherever a caller hands it on.
struct Club {
  std::optional<double> reputation;  // clubs.reputation when above 0
  std::string uid;                   // as the caller passed it
  std::string name;
};

// The club with that uid: NOT_FOUND when there is none, DATABASE for SQLite
// failures, a NULL name or a reputation that is not a whole number.
Result<Club> club(qv::sqlite::Connection& db, std::string_view uid);

// One staff member, in the order of STAFF_INTEREST_COLUMNS.
struct Inputs {
  std::optional<int64_t> club_reputation;
  std::optional<int64_t> ambition;
  std::optional<int64_t> loyalty;
  std::optional<std::string> club_uid;
  std::optional<std::string> contract_end;
  bool employed = false;
};

// The six expressions over the staff table that feed the model: the column
// list of staff_interest's own query and the arguments of vm_staff_interest.
inline constexpr std::string_view STAFF_INTEREST_COLUMNS =
    "employed, club_uid, (SELECT reputation FROM clubs WHERE clubs.uid = staff.club_uid), "
    "contract_end, json_extract(personality_json, '$.ambition'), "
    "json_extract(personality_json, '$.loyalty')";

// The inputs from the six columns of STAFF_INTEREST_COLUMNS starting at
// `first`, strictly: a value of another storage class raises SqliteError.
Inputs read_inputs(const qv::sqlite::Statement& row, int first);

struct Assessment {
  // "own" when the person already works at the target (nothing is scored),
  // else "scored".
  std::string_view state = "scored";
  std::optional<int32_t> score;          // none when own
  std::optional<std::string_view> tier;  // interest::level of the score
  std::string club_name;
  std::vector<std::string> reasons;  // in rule order
};

// {"state", "score", "tier", "clubName", "reasons"}.
Json to_json(const Assessment& assessment);

// The model. `game_date` is "today"; without it the contract counts as not
// recorded. Pure.
Assessment assess(const Inputs& inputs, const Club& club,
                  const std::optional<std::string>& game_date);

// Days from `from` to `to` (negative when `to` is earlier), by the day
// numbers of interest::civil_days: the first ten bytes of each text split at
// their first two hyphens into year, month and day, each an optional sign
// and digits. Nothing when either text does not read so.
std::optional<int64_t> days_until(std::string_view from, std::string_view to);

// Installs vm_staff_interest(<STAFF_INTEREST_COLUMNS>) on the connection with
// its own copies of the club and the game date, replacing an earlier
// registration: the score, or NULL for the club's own staff. An argument of
// another SQL type than the inputs' fails the calling statement. Register
// only while no statement of the connection runs.
Result<void> register_function(qv::sqlite::Connection& db, Club club,
                               std::optional<std::string> game_date);

// The staff_interest reply for the staff member `uid` and the club
// `club_uid`. The club is looked up first, so two wrong uids report the club.
Result<Json> assess_member(qv::sqlite::Connection& db, std::string_view uid,
                           std::string_view club_uid, const std::optional<std::string>& game_date);

}  // namespace qv::host::staff_interest
