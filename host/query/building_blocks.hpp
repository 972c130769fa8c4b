// Small operations the filters, the sort and other subsystems share: SQL
// expression texts and single questions to the snapshot. None fails: a
// database error or an unreadable input gives the absent answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/clubs/xi_gain.hpp"
#include "host/models/roles.hpp"

namespace qv::host::query {

// The nation id of the club a search is made for (the interest target's
// club); absent without a club, for an unknown club or a NULL nation.
std::optional<int64_t> buyer_nation(qv::sqlite::Connection& db,
                                    std::optional<std::string_view> target_club_uid);

// The release fee that buyer would pay: the bare column without a buyer
// nation; with one, the least of the general, foreign and domestic clauses
// that apply on the game date. Only the date's digits and hyphens are kept, so
// neither input can change the statement.
std::string release_sql(std::optional<int64_t> buyer_nation,
                        std::optional<std::string_view> game_date);

// What of the search's filters decides its role column.
struct RoleInputs {
  struct XiFit {
    std::string club_uid;
    std::optional<std::string> formation;
  };
  std::optional<XiFit> xi_fit;
  bool value_for_money = false;
  std::optional<std::string> role_id;
};

// The models role_sql_of asks; tests hand in fakes.
struct RoleSources {
  std::function<Result<clubs::XiGain>(qv::sqlite::Connection&, std::string_view,
                                      std::optional<std::string_view>)>
      xi_gain_sql = clubs::xi_gain_sql;
  std::function<const roles::Role*(std::string_view)> role_by_id = roles::by_id;
  std::function<std::string(const roles::Role&)> role_score_sql = roles::sql_score;
};

// The search's role column, by the first rule that applies: the XI gain, the
// value-for-money score, the role's score; none when that rule gives nothing.
std::optional<std::string> role_sql_of(qv::sqlite::Connection& db, const RoleInputs& filters,
                                       const RoleSources& sources = {});

// Whether the players table has that column.
bool has_column(qv::sqlite::Connection& db, std::string_view column);

// The nation id of an exact nation name, read from nation_names when the
// snapshot has it, else from players.
std::optional<int64_t> nation_id_named(qv::sqlite::Connection& db, std::string_view nation);

}  // namespace qv::host::query
