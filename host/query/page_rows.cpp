/*
 * Builds the SQL that reads a page's players, turns each result row into a ReadRow and writes a
 * PlayerRow as JSON. The calls go in order: detect_optional_columns settles the RowColumns,
 * row_statement_sql makes the statement from them, and read_row reads each stepped row by the
 * positions in Column. read_row keeps the interest levels raw and leaves the two interest texts
 * and the stats of the row unset; interest_label makes a label from a level once the row and the
 * target are at hand. The SELECT list and Column share one order and have to change together.
 */
#include "host/query/page_rows.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/base/fragments.hpp"
#include "host/core/or_null.hpp"
#include "host/core/white_space.hpp"
#include "host/models/roles.hpp"
#include "host/query/building_blocks.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::SqliteError;
using qv::sqlite::Statement;
using qv::sqlite::ValueType;

// Column positions of the row statement.
enum Column : int {
  // These follow the SELECT list of row_statement_sql entry by entry. A new column goes into both
  // at the same place. read_row checks only the number of columns, so two swapped entries of the
  // same type would go unnoticed there.
  UID,
  NAME,
  AGE,
  GENDER,
  NATION,
  CLUB_NAME,
  CLUB_STATE,
  ON_LOAN,
  LOAN_PARENT_NAME,
  FUTURE_MOVE,
  FUTURE_CLUB_NAME,
  FUTURE_DATE,
  NATURAL_POSITIONS,
  CA,
  PA,
  FEE,
  VALUE_STATE,
  WAGE,
  CONTRACT_END,
  CLUB_UID,
  LOAN_PARENT_UID,
  RELEASE,
  TRANSFER_LEVEL,
  LOAN_LEVEL,
  VALUE_ESTIMATE,
  ON_LISTS,
  NOTED,
  IN_FM_SHORTLIST,
  FAVOURITE,
  FUTURE_OFFER_COUNT,
  FUTURE_OFFER_CLUBS,
  POSITIONS_JSON,
  FUTURE_STATUS,
  FM_INTERESTED,
  TRANSFER_LISTED,
  LOAN_LISTED,
  INJURY_UNTIL,
  BAN_COUNT,
  ROLE_SCORE,
  CA_CHANGE,
  RETIRING_ON,
  RETIRING_ANNOUNCED,
  OUTLOOK,
  ATTRIBUTES_JSON,
  CONTRACT_TYPE,
  TEAM_LABEL,
  PEAK_CA,
  REACHABLE_PA,
  GROWTH_STOPPED,
  // One placeholder of the statement fills both foot columns, with either two names or two NULLs,
  // so the count stays the same.
  LEFT_FOOT,
  RIGHT_FOOT,
  COLUMN_COUNT
};

// NULL becomes an empty optional, while an empty text stays a text. The text is copied because
// SQLite keeps a column's text only until the statement moves on.
std::optional<std::string> opt_text(const Statement& stmt, int column) {
  std::optional<std::string_view> text = stmt.column_text_or_null(column);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// For columns that every player must have. A NULL raises an error naming the column, so no row
// goes out with a made-up empty text.
std::string required_text(const Statement& stmt, int column) {
  std::optional<std::string_view> text = stmt.column_text_or_null(column);
  if (!text) throw SqliteError("column " + stmt.column_name(column) + " holds NULL");
  return std::string(*text);
}

// The counterpart of required_text for whole numbers: NULL raises an error instead of being read
// as 0.
int64_t required_int(const Statement& stmt, int column) {
  std::optional<int64_t> value = stmt.column_int_or_null(column);
  if (!value) throw SqliteError("column " + stmt.column_name(column) + " holds NULL");
  return *value;
}

// Keeps three states apart: NULL is unknown, 0 is false and any other integer is true.
std::optional<bool> opt_flag(const Statement& stmt, int column) {
  std::optional<int64_t> value = stmt.column_int_or_null(column);
  if (!value) return std::nullopt;
  return *value != 0;
}

// For yes/no columns where NULL is an error. The uid lists bound to the statement must hold no
// JSON null: SQL's IN gives NULL for a uid that is not found in a list with a null, and the row
// would then throw here.
bool flag(const Statement& stmt, int column) {
  return required_int(stmt, column) != 0;
}

// A real column also takes an integer (a score that happens to be whole).
std::optional<double> opt_real(const Statement& stmt, int column) {
  // The type is checked before the value is read, so a text or blob raises an error and is not
  // converted to a number. An integer 80 comes back as 80.0.
  switch (stmt.column_type(column)) {
    case ValueType::Null:
      return std::nullopt;
    case ValueType::Integer:
    case ValueType::Real:
      return stmt.column_double(column);
    default:
      throw SqliteError("column " + stmt.column_name(column) + " holds a non-number");
  }
}

// Picks the asked-for keys from the numbers that json_numbers finds in the text. A key it does not
// hold is left out, not set to 0, and a key asked for twice is stored once.
std::map<std::string, double> requested_attributes(const std::optional<std::string>& json,
                                                   const std::vector<std::string>& keys) {
  std::map<std::string, double> out;
  if (!json) return out;
  const roles::AttributeMap numbers = roles::json_numbers(*json);
  for (const std::string& key : keys)
    if (auto found = numbers.find(key); found != numbers.end()) out.emplace(key, found->second);
  return out;
}

// Changes only the bytes A to Z. The bytes of multi-byte UTF-8 characters lie outside that range
// and stay as they are, whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Walks the text by code point, not by byte, so that white space outside ASCII, such as a no-break
// space, also splits. Bytes that do not decode are kept as part of the current token.
std::vector<std::string> white_space_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (size_t pos = 0; pos < text.size();) {
    const qv::utf8::Step step = qv::utf8::next(text, pos);
    if (step.ok && text::is_white_space(step.code_point)) {
      // Leading white space or a run of it finds current empty and adds no token, so the result
      // never holds an empty one.
      if (!current.empty()) tokens.push_back(std::move(current));
      // A moved-from string has no promised content, so it is cleared before the next token
      // starts.
      current.clear();
    } else {
      current.append(text.substr(pos, step.size));
    }
    pos += step.size;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// The index in POSITION_CODES of the best-rated position (above 0).
std::optional<size_t> best_position(const std::optional<std::string>& positions_json) {
  if (!positions_json) return std::nullopt;
  // The last argument turns exceptions off: broken JSON gives a discarded value, which counts as
  // having no ratings.
  const nlohmann::json ratings = nlohmann::json::parse(*positions_json, nullptr, false);
  if (ratings.is_discarded() || !ratings.is_object()) return std::nullopt;
  std::optional<size_t> best;
  int64_t best_rating = 0;
  for (size_t i = 0; i < POSITION_CODES.size(); ++i) {
    const auto found = ratings.find(POSITION_CODES[i]);
    // A missing code and a rating that is not an integer are both passed over, so 18.5 for one
    // position loses to 2 for another.
    if (found == ratings.end() || !found->is_number_integer()) continue;
    // Unsigned ratings past the signed range compete as the largest.
    const int64_t rating = found->is_number_unsigned() && found->get<uint64_t>() > INT64_MAX
                               ? INT64_MAX
                               : found->get<int64_t>();
    // Only a higher rating replaces the best, so of equal ratings the earlier code wins: dc 20 and
    // dm 20 give dc.
    if (!best || rating > best_rating) {
      best = i;
      best_rating = rating;
    }
  }
  // The first integer found is taken whatever its sign, so the test for a rating above 0 has to
  // wait until the end. With dc -20 and dm -1 the best is dm at -1, and the result is none.
  if (!best || best_rating <= 0) return std::nullopt;
  return best;
}

}  // namespace

// ordered_json keeps the order of insertion, so the order of these lines is the order of the keys
// in the output. Moving a line changes the text that is written.
void to_json(nlohmann::ordered_json& out, const PlayerRow& row) {
  out = nlohmann::ordered_json::object();
  out["uid"] = row.uid;
  out["name"] = or_null(row.name);
  out["age"] = or_null(row.age);
  out["gender"] = row.gender;
  out["clubUid"] = or_null(row.club_uid);
  out["loanParentUid"] = or_null(row.loan_parent_uid);
  out["releaseFee"] = or_null(row.release_fee);
  out["valueEstimate"] = or_null(row.value_estimate);
  out["transferInterest"] = or_null(row.transfer_interest);
  out["loanInterest"] = or_null(row.loan_interest);
  out["fmInterested"] = or_null(row.fm_interested);
  out["transferListed"] = or_null(row.transfer_listed);
  out["loanListed"] = or_null(row.loan_listed);
  out["injuredUntil"] = or_null(row.injured_until);
  out["banCount"] = row.ban_count;
  out["roleScore"] = or_null(row.role_score);
  out["caChange"] = or_null(row.ca_change);
  out["retiringOn"] = or_null(row.retiring_on);
  out["retiringAnnounced"] = row.retiring_announced;
  out["shortlisted"] = row.shortlisted;
  out["hasNote"] = row.has_note;
  out["inFmShortlist"] = row.in_fm_shortlist;
  out["favourite"] = row.favourite;
  out["futureOfferCount"] = or_null(row.future_offer_count);
  out["futureOfferClubs"] = or_null(row.future_offer_clubs);
  out["futureStatus"] = or_null(row.future_status);
  out["nation"] = or_null(row.nation);
  out["clubName"] = or_null(row.club_name);
  out["clubState"] = row.club_state;
  out["onLoan"] = or_null(row.on_loan);
  out["loanParentName"] = or_null(row.loan_parent_name);
  out["futureMove"] = row.future_move;
  out["futureClubName"] = or_null(row.future_club_name);
  out["futureDate"] = or_null(row.future_date);
  out["positions"] = or_null(row.positions);
  out["ca"] = or_null(row.ca);
  out["pa"] = or_null(row.pa);
  out["outlookCa24"] = or_null(row.outlook_ca24);
  out["fee"] = or_null(row.fee);
  out["valueState"] = or_null(row.value_state);
  out["wage"] = or_null(row.wage);
  out["contractEnd"] = or_null(row.contract_end);
  out["contractType"] = or_null(row.contract_type);
  out["team"] = or_null(row.team);
  out["peakCa"] = or_null(row.peak_ca);
  out["reachablePa"] = or_null(row.reachable_pa);
  out["growthStopped"] = row.growth_stopped;
  out["leftFoot"] = or_null(row.left_foot);
  out["rightFoot"] = or_null(row.right_foot);
  // Started as an object because a default JSON value is null; a player without attributes is thus
  // written with {}. The stats below are handled the same way.
  nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
  for (const auto& [key, value] : row.attributes) attributes[key] = value;
  out["attributes"] = std::move(attributes);
  nlohmann::ordered_json stat_cells = nlohmann::ordered_json::object();
  for (const auto& [key, cell] : row.stats) stat_cells[key] = cell;
  out["stats"] = std::move(stat_cells);
}

// Fills in only the flags that depend on the snapshot and leaves the others alone. left_foot
// speaks for both feet: without it neither foot column is read.
void detect_optional_columns(qv::sqlite::Connection& db, RowColumns& columns) {
  columns.team_label = has_column(db, "team_label");
  columns.peak_ca = has_column(db, "peak_ca");
  columns.feet = has_column(db, "left_foot");
}

// A column that is switched off is replaced by NULL, not dropped, so the positions in Column hold
// for every choice of columns. release_sql, role_sql and order_by become part of the SQL text, so
// they must be finished SQL and never raw input; values go in through the bound parameters.
std::string row_statement_sql(const RowColumns& columns, std::string_view order_by) {
  // The list of row ids only selects the players and says nothing about their order, so ORDER BY
  // has to repeat the page's order. The alias fee lets it name the computed fee. coalesce turns an
  // unknown retiring_announced into 0, as read_row throws on a NULL there.
  return fmt::format(
      "SELECT uid, name, age, gender, nation, club_name, club_state, on_loan, loan_parent_name, "
      "future_move, future_club_name, future_date, natural_positions, ca, pa, {fee} AS fee, "
      "value_state, wage, contract_end, club_uid, loan_parent_uid, {release}, "
      "vm_interest('t', {inputs}), vm_interest('l', {inputs}), value_estimate, "
      "uid IN (SELECT value FROM json_each(?1)), uid IN (SELECT value FROM json_each(?2)), "
      "uid IN (SELECT player_uid FROM fm_shortlist), uid IN (SELECT value FROM json_each(?3)), "
      "future_offer_count, future_offer_clubs, positions_json, future_status, "
      "uid IN (SELECT player_uid FROM fm_interest WHERE club_uid = ?4), transfer_listed, "
      "loan_listed, injury_until, ban_count, {role}, {ca_change}, retiring_on, "
      "coalesce(retiring_announced, 0), outlook_ca24, {attributes}, {contract_type}, {team}, "
      "{peak}, {reach}, (age >= {peak_age}), {feet} "
      "FROM players WHERE rowid IN (SELECT value FROM json_each(?5)) ORDER BY {order}",
      fmt::arg("fee", FEE_VALUE_SQL), fmt::arg("release", columns.release_sql),
      fmt::arg("inputs", INTEREST_INPUTS_SQL),
      fmt::arg("role", columns.role_sql ? std::string_view(*columns.role_sql) : "NULL"),
      fmt::arg("ca_change", columns.ca_change ? CA_CHANGE_SQL : "NULL"),
      fmt::arg("attributes", columns.attributes ? "attributes_json" : "NULL"),
      fmt::arg("contract_type", columns.approach ? "contract_type" : "NULL"),
      fmt::arg("team", columns.team_label ? "team_label" : "NULL"),
      fmt::arg("peak", columns.peak_ca ? "peak_ca" : "NULL"), fmt::arg("reach", reachable_pa_sql()),
      fmt::arg("peak_age", PEAK_AGE_SQL),
      fmt::arg("feet", columns.feet ? "left_foot, right_foot" : "NULL, NULL"),
      fmt::arg("order", order_by));
}

// Needs a statement that stands on a row. Required columns go through required_text, required_int
// and flag, which throw on NULL; the others become empty optionals.
ReadRow read_row(const Statement& stmt, bool has_target,
                 const std::vector<std::string>& attributes) {
  if (stmt.column_count() != COLUMN_COUNT)
    throw SqliteError(fmt::format("the row statement has {} columns, not {}", stmt.column_count(),
                                  static_cast<int>(COLUMN_COUNT)));
  ReadRow out;
  out.transfer_level = stmt.column_int_or_null(TRANSFER_LEVEL);
  out.loan_level = stmt.column_int_or_null(LOAN_LEVEL);
  PlayerRow& row = out.row;
  row.uid = required_text(stmt, UID);
  row.name = opt_text(stmt, NAME);
  row.age = stmt.column_int_or_null(AGE);
  row.gender = required_text(stmt, GENDER);
  row.club_uid = opt_text(stmt, CLUB_UID);
  row.loan_parent_uid = opt_text(stmt, LOAN_PARENT_UID);
  row.release_fee = stmt.column_int_or_null(RELEASE);
  row.value_estimate = stmt.column_int_or_null(VALUE_ESTIMATE);
  // Without a target the field stays empty and is written as null, which keeps a question not
  // asked apart from the answer no.
  if (has_target) row.fm_interested = flag(stmt, FM_INTERESTED);
  row.transfer_listed = opt_flag(stmt, TRANSFER_LISTED);
  row.loan_listed = opt_flag(stmt, LOAN_LISTED);
  row.injured_until = opt_text(stmt, INJURY_UNTIL);
  row.ban_count = required_int(stmt, BAN_COUNT);
  row.role_score = opt_real(stmt, ROLE_SCORE);
  row.ca_change = stmt.column_int_or_null(CA_CHANGE);
  row.retiring_on = opt_text(stmt, RETIRING_ON);
  row.retiring_announced = flag(stmt, RETIRING_ANNOUNCED);
  row.shortlisted = flag(stmt, ON_LISTS);
  row.has_note = flag(stmt, NOTED);
  row.in_fm_shortlist = flag(stmt, IN_FM_SHORTLIST);
  row.favourite = flag(stmt, FAVOURITE);
  row.future_offer_count = stmt.column_int_or_null(FUTURE_OFFER_COUNT);
  row.future_offer_clubs = opt_text(stmt, FUTURE_OFFER_CLUBS);
  row.future_status = opt_text(stmt, FUTURE_STATUS);
  row.nation = opt_text(stmt, NATION);
  row.club_name = opt_text(stmt, CLUB_NAME);
  row.club_state = required_text(stmt, CLUB_STATE);
  row.on_loan = opt_flag(stmt, ON_LOAN);
  row.loan_parent_name = opt_text(stmt, LOAN_PARENT_NAME);
  row.future_move = flag(stmt, FUTURE_MOVE);
  row.future_club_name = opt_text(stmt, FUTURE_CLUB_NAME);
  row.future_date = opt_text(stmt, FUTURE_DATE);
  row.positions =
      display_positions(opt_text(stmt, NATURAL_POSITIONS), opt_text(stmt, POSITIONS_JSON));
  row.ca = stmt.column_int_or_null(CA);
  row.pa = stmt.column_int_or_null(PA);
  row.outlook_ca24 = stmt.column_int_or_null(OUTLOOK);
  row.fee = stmt.column_int_or_null(FEE);
  row.value_state = opt_text(stmt, VALUE_STATE);
  row.wage = stmt.column_int_or_null(WAGE);
  row.contract_end = opt_text(stmt, CONTRACT_END);
  row.contract_type = opt_text(stmt, CONTRACT_TYPE);
  row.team = opt_text(stmt, TEAM_LABEL);
  row.peak_ca = stmt.column_int_or_null(PEAK_CA);
  row.reachable_pa = stmt.column_int_or_null(REACHABLE_PA);
  // For a player without an age the comparison with the peak age is NULL, which counts as growth
  // not stopped.
  row.growth_stopped = opt_flag(stmt, GROWTH_STOPPED).value_or(false);
  row.left_foot = stmt.column_int_or_null(LEFT_FOOT);
  row.right_foot = stmt.column_int_or_null(RIGHT_FOOT);
  // When the statement was built without attributes this column is NULL and the map stays empty,
  // whatever keys are asked for.
  row.attributes = requested_attributes(opt_text(stmt, ATTRIBUTES_JSON), attributes);
  return out;
}

// Collects the player's codes in the fixed order, then moves the best-rated one to the front. "DM
// DC" with dc 18 and dm 20 is first listed as DC, DM and comes out as "DM DC".
std::optional<std::string> display_positions(const std::optional<std::string>& natural,
                                             const std::optional<std::string>& positions_json) {
  if (!natural) return std::nullopt;
  const std::vector<std::string> tokens = white_space_tokens(*natural);
  if (tokens.empty()) return std::nullopt;
  std::vector<size_t> listed;
  for (size_t i = 0; i < POSITION_CODES.size(); ++i)
    for (const std::string& token : tokens)
      if (ascii_lower(token) == POSITION_CODES[i]) {
        // The codes form the outer loop, which gives the fixed order, and leaving the inner loop
        // at the first match lists a repeated token once: "GK GK" gives "GK".
        listed.push_back(i);
        break;
      }
  if (const std::optional<size_t> best = best_position(positions_json)) {
    const auto found = std::find(listed.begin(), listed.end(), *best);
    // Rotating moves the best position to the front and keeps the others in their order, which a
    // swap would not do. A best position that is not among the natural ones changes nothing.
    if (found != listed.end()) std::rotate(listed.begin(), found, found + 1);
  }
  std::string out;
  for (size_t i : listed) {
    if (!out.empty()) out += ' ';
    // This shift works for lower-case letters only, so the codes may hold nothing else.
    for (char c : POSITION_CODES[i]) out += static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A level settles the label alone: 5 is likely, -1 is uncertain, -2 is unlikely. Without one the
// checks run in a fixed order, and the first that fits wins.
std::string interest_label(std::optional<int64_t> level, const PlayerRow& row,
                           std::optional<int64_t> ca, const interest::Target& target, bool loan) {
  if (level) {
    if (*level >= 2) return "likely";
    if (*level <= -2) return "unlikely";
    return "uncertain";
  }
  // A player on loan from the target club counts as its own too. An empty uid in the row equals no
  // target uid.
  const bool own = row.club_uid == target.uid || row.loan_parent_uid == target.uid;
  // Comes before the own check, so a player of the target club whose gender differs from the
  // target's is notApplicable. An Unknown gender, or a target without one, skips this.
  if (target.gender && row.gender != "Unknown" && row.gender != *target.gender)
    return "notApplicable";
  if (own) return "own";
  // Applies to loans only, and only with a ca from 1 to 200: 150 gives noLoan, while 201 or a
  // missing ca falls through to unknown.
  if (loan && ca && *ca >= 1 && *ca <= 200 && row.club_state == "no_registration") return "noLoan";
  return "unknown";
}

}  // namespace qv::host::query
