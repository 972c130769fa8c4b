// The filter compilation: a search's PlayerFilters become one SQL condition
// over the snapshot's players table, the values of its "?" markers in order,
// and three flags that steer the query plan. Every player search, list save,
// value-for-money chart and saved search runs through it.
//
// It is also where filter values are judged: a value that read but makes no
// sense (a minimum above its maximum, an unknown key, role, statistic or
// position, a window out of range, an interest filter without a club) is
// refused with a coded error, the first in the order the filters are built.
//
// No text from the page enters the SQL: texts and bounds are bound. The text
// holds only fixed fragments, keys and codes found in the host's own lists
// (written as the list's constant), the position rating after its range
// check, and numbers the host produced.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/clubs/xi_gain.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/models/roles.hpp"
#include "host/query/kept_names.hpp"
#include "host/query/player_query.hpp"
#include "host/stats/top_performers.hpp"
#include "host/stats/vfm.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

using SqlValue = stats::SqlValue;

// Players are regens from this uid on.
inline constexpr int64_t REGEN_UID_MIN = 2002000000;

// The eight keys of personality_json.
inline constexpr std::array<std::string_view, 8> PERSONALITY_KEYS = {
    "adaptability", "ambition",        "controversy",   "loyalty",
    "pressure",     "professionalism", "sportsmanship", "temperament"};

inline constexpr size_t MAX_ATTRIBUTE_RANGES = 60;
inline constexpr size_t MAX_STAT_RANGES = 34;
inline constexpr size_t MAX_NATIONS = 300;

struct Compiled {
  // The conditions joined with " AND ", or "1".
  std::string where_sql;
  // The values of where_sql's anonymous markers, in marker order.
  std::vector<SqlValue> params;
  // caMin present and at least 100.
  bool ca_selective = false;
  // paMin present and at least 120, or a wonderkid rule with minPa at least 120.
  bool pa_selective = false;
  // An interest filter, a CA change, or a role with a least score.
  bool costly_filters = false;
  // The name filter's players when the kept names found them: the rowids
  // (ascending) whose name matches, and the JSON list of the clubs whose
  // players it keeps too.
  struct NameMatches {
    std::string text;  // the trimmed text they match
    std::vector<int64_t> rowids;
    std::string club_uids;
  };
  std::optional<NameMatches> name_matches = std::nullopt;
};

// Whether `filters` compile to exactly `compiled`'s conditions: a page
// answered in memory for some filters checks with it that the search holds
// no other condition.
bool compiles_to(const std::function<Result<Compiled>(const PlayerFilters&)>& compile,
                 const PlayerFilters& filters, const Compiled& compiled);

// The models and statistics the compilation asks; tests hand in fakes.
struct FilterSources {
  std::function<const roles::Role*(std::string_view)> role_by_id = roles::by_id;
  std::function<std::string(const roles::Role&)> role_score_sql = roles::sql_score;
  std::function<Result<stats::SqlCondition>(
      qv::sqlite::Connection&, const std::optional<std::string>&, const stats::TopPerformers&)>
      top_performers_sql = stats::top_performers_sql;
  std::function<Result<void>(qv::sqlite::Connection&)> vfm_register = vfm::register_function;
  std::function<std::string(bool by_value)> vfm_filter_sql = vfm::filter_sql;
  std::function<Result<clubs::XiGain>(qv::sqlite::Connection&, std::string_view,
                                      std::optional<std::string_view>)>
      xi_gain_sql = clubs::xi_gain_sql;
  // The connection carries vm_interest_kept with the target's scores: the
  // interest filter reads them by rowid instead of calling vm_interest on
  // each player's inputs (the same values).
  bool interest_kept = false;
  // The connection carries vm_attribute_kept with every player's attribute
  // values: attribute ranges read them by rowid instead of each row's JSON
  // (the same values).
  bool attributes_kept = false;
  // The connection carries vm_ca_change_kept with every player's change in
  // ability against the loaded baseline: the least change reads it by rowid
  // (the same values).
  bool ca_change_kept = false;
  // Every player's folded name, kept for the connection's file: the name
  // filter takes the players whose name matches from it instead of testing
  // LIKE on every stored name (the same players).
  KeptNamesPtr names_kept;
  // What an earlier compilation of the same search found for its name: the
  // same text takes them as they are.
  std::optional<Compiled::NameMatches> name_found;
};

// `game_date`: the snapshot's year-month-day game date; `target`: the club
// profile the search is made for; `sets`: the active career's sets, of which
// only the chosen list's members are used. The connection must already carry
// vm_interest when the interest filter is used; vm_vfm is registered here for
// a value-for-money filter. Reads the snapshot, never writes it.
Result<Compiled> compile_filters(qv::sqlite::Connection& db, const PlayerFilters& filters,
                                 std::optional<std::string_view> game_date,
                                 const std::optional<interest::Target>& target,
                                 const userdata::UserSets& sets, const FilterSources& sources = {});

}  // namespace qv::host::query
