// The rows of one search page: once the page's row ids are known, one
// statement reads exactly those players with every column the result grid
// shows, the costly ones (fee, interest, role score, reachable potential)
// included, and each result row becomes a PlayerRow. The row reader is
// strict: a NULL in a required column or a value of another SQL type than
// the column holds fails the whole page.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/models/interest.hpp"
#include "host/stats/distribution.hpp"

namespace qv::host::query {

// One player of a page; the fields in the order of the JSON keys, every key
// always written (null when absent).
struct PlayerRow {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::string gender;
  std::optional<std::string> club_uid;
  std::optional<std::string> loan_parent_uid;
  std::optional<int64_t> release_fee;
  std::optional<int64_t> value_estimate;
  std::optional<std::string> transfer_interest;
  std::optional<std::string> loan_interest;
  std::optional<bool> fm_interested;
  std::optional<bool> transfer_listed;
  std::optional<bool> loan_listed;
  std::optional<std::string> injured_until;
  int64_t ban_count = 0;
  std::optional<double> role_score;
  std::optional<int64_t> ca_change;
  std::optional<std::string> retiring_on;
  bool retiring_announced = false;
  bool shortlisted = false;
  bool has_note = false;
  bool in_fm_shortlist = false;
  bool favourite = false;
  std::optional<int64_t> future_offer_count;
  std::optional<std::string> future_offer_clubs;
  std::optional<std::string> future_status;
  std::optional<std::string> nation;
  std::optional<std::string> club_name;
  std::string club_state;
  std::optional<bool> on_loan;
  std::optional<std::string> loan_parent_name;
  bool future_move = false;
  std::optional<std::string> future_club_name;
  std::optional<std::string> future_date;
  std::optional<std::string> positions;
  std::optional<int64_t> ca;
  std::optional<int64_t> pa;
  std::optional<int64_t> outlook_ca24;
  std::optional<int64_t> fee;
  std::optional<std::string> value_state;
  std::optional<int64_t> wage;
  std::optional<std::string> contract_end;
  std::optional<std::string> contract_type;
  std::optional<std::string> team;
  std::optional<int64_t> peak_ca;
  std::optional<int64_t> reachable_pa;
  bool growth_stopped = false;
  std::optional<int64_t> left_foot;
  std::optional<int64_t> right_foot;
  // Both maps are written with their keys in ascending byte order.
  std::map<std::string, double> attributes;
  std::map<std::string, stats::StatCell> stats;
};

void to_json(nlohmann::ordered_json& out, const PlayerRow& row);

// What decides the row statement's optional columns.
struct RowColumns {
  std::string release_sql;              // query::release_sql
  std::optional<std::string> role_sql;  // query::role_sql_of; NULL without
  bool ca_change = false;               // the filters carry caChange
  bool attributes = false;              // the query asks for attribute columns
  bool approach = false;                // the filters carry approach
  // Columns a snapshot may lack (query::has_column).
  bool team_label = true;
  bool peak_ca = true;
  bool feet = true;
};

// The snapshot's optional columns filled in from the players table.
void detect_optional_columns(qv::sqlite::Connection& db, RowColumns& columns);

// The row statement: 51 columns of the page's players, in the page order
// given by `order_by`. It binds ?1 on-lists, ?2 noted, ?3 favourites (JSON
// arrays of uids), ?4 the target's uid (empty without one) and ?5 the page's
// row ids (a JSON array of integers).
std::string row_statement_sql(const RowColumns& columns, std::string_view order_by);

// A read row with the raw interest levels that the labels come from.
struct ReadRow {
  std::optional<int64_t> transfer_level;
  std::optional<int64_t> loan_level;
  PlayerRow row;
};

// One result row of the row statement. Without a target the fmInterested
// column is not read. Raises SqliteError for a NULL in a required column or
// a value of another type than the column holds.
ReadRow read_row(const qv::sqlite::Statement& stmt, bool has_target,
                 const std::vector<std::string>& attributes);

// The positions shown for a player: his natural position codes in the fixed
// position order, upper case, the best-rated one first; the empty text when
// no token is a position code, none without natural positions or for a
// blank text.
std::optional<std::string> display_positions(const std::optional<std::string>& natural,
                                             const std::optional<std::string>& positions_json);

// The label of a raw interest level of the target club in the player:
// "likely", "uncertain", "unlikely"; without a level "own", "notApplicable",
// "noLoan" or "unknown".
std::string interest_label(std::optional<int64_t> level, const PlayerRow& row,
                           std::optional<int64_t> ca, const interest::Target& target, bool loan);

}  // namespace qv::host::query
