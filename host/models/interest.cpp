/*
 * Reads from a snapshot what the interest rules need to know about a buying club and a player, and
 * hands both to `assess`. There are two ways there: inputs_for with assess_with judges one player
 * from owned copies and can explain the result, while register_function installs the SQL function
 * vm_interest, which judges a row from its arguments without copying texts. Both work against a
 * Target such as `profile` builds and turn today's date into a day number with civil_days, so they
 * agree on a player as long as their inputs keep the same order and meaning.
 */
#include "host/models/interest.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/date.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/models/interest_rules.hpp"
#include "host/models/sql_arguments.hpp"

namespace qv::host::interest {
namespace {

using qv::sqlite::ValueType;
using rules::assess;

// Day 0 of civil_days (1 March of year 0) lies this many days before
// 1970-01-01, day 0 of qv::Date.
constexpr int64_t MARCH_YEAR_0_TO_EPOCH = 719468;

// An optional sign, then at least one digit; parts hold at most eight bytes,
// so the value fits.
std::optional<int> signed_part(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A sign with no digit after it is refused, as is an empty part.
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The inputs as vm_interest reads them: its texts are views of the call's
// arguments, valid while it runs, so a scan of every player copies none.
struct InputsView {
  // The fields bear the names that inputs_for fills in Inputs, since `assess` is given either
  // type.
  std::optional<int64_t> ca;
  std::optional<int64_t> rep_current;
  std::optional<int64_t> age;
  std::optional<bool> on_loan;
  std::optional<std::string_view> club_join_date;
  std::optional<std::string_view> contract_start;
  bool no_registration = false;
  std::optional<std::string_view> club_uid;
  std::optional<std::string_view> loan_parent_uid;
  std::optional<std::string_view> gender;
  std::optional<int64_t> club_reputation;
  std::optional<int64_t> wage;
};

// What a registration of vm_interest holds: its own copies, never changed.
struct Registration {
  // Without a target each call answers NULL, so queries that use the function still run when no
  // club is chosen.
  std::optional<Target> target;
  // A day number of civil_days, worked out once at registration instead of for each row.
  std::optional<int64_t> today;

  // Argument 0 is the mode; arguments 1 to 12 are the columns inputs_for reads as 0 to 11, in the
  // same order. A change to one list has to be made in the other.
  void operator()(qv::sqlite::FunctionCall& call) const {
    if (!target) return call.result_null();
    if (call.type(0) != ValueType::Text) return call.error("vm_interest: the mode must be a text");
    InputsView in;
    SqlArguments args(call);
    in.ca = args.integer(1);
    in.rep_current = args.integer(2);
    in.age = args.integer(3);
    // NULL leaves on_loan unset, which is not the same as false.
    if (const std::optional<int64_t> on_loan = args.integer(4)) in.on_loan = *on_loan != 0;
    in.club_join_date = args.text_view(5);
    in.contract_start = args.text_view(6);
    // Only the comparison's result is needed here. NULL and any other text both mean false, while
    // a value that is not a text is refused along with the other wrong types.
    const ValueType state = call.type(7);
    if (state == ValueType::Text)
      in.no_registration = call.text_at(7) == "no_registration";
    else if (state != ValueType::Null)
      args.refuse();
    in.club_uid = args.text_view(8);
    in.loan_parent_uid = args.text_view(9);
    in.gender = args.text_view(10);
    in.club_reputation = args.integer(11);
    in.wage = args.integer(12);
    // One check for all the reads above: it must come after the last of them and before `assess`
    // uses the values.
    if (!args.ok()) return call.error("vm_interest: an argument has the wrong type");

    const Assessment result = assess(in, *target, today, false);
    // Any mode text other than "t" selects the loan score.
    const std::optional<int32_t>& score = call.text_at(0) == "t" ? result.transfer : result.loan;
    if (score)
      call.result(int64_t{*score});
    else
      call.result_null();
  }
};

// SQLite's column texts are valid only until the statement steps or is finalized, so inputs that
// outlive the statement need copies.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

Json to_json(const Target& target) {
  Json out = Json::object();
  out["uid"] = target.uid;
  out["name"] = target.name;
  out["gender"] = or_null(target.gender);
  out["referenceCa"] = target.reference_ca;
  out["referenceReputation"] = or_null(target.reference_reputation);
  out["decodedPlayers"] = target.decoded_players;
  out["topWage"] = or_null(target.top_wage);
  return out;
}

// Expects ascending or descending order and does not sort. An even count averages the middle two:
// 120, 130, 140, 150 gives 135.
std::optional<double> median(std::span<const double> sorted) {
  const size_t n = sorted.size();
  if (n == 0) return std::nullopt;
  if (n % 2 == 1) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
}

Result<Target> profile(qv::sqlite::Connection& db, std::string_view club_uid) {
  return capture([&]() -> Result<Target> {
    Target target;
    target.uid = std::string(club_uid);
    std::optional<int64_t> reputation;
    {
      qv::sqlite::Statement club =
          db.prepare("SELECT name, gender, reputation FROM clubs WHERE uid = ?1");
      club.bind(1, club_uid);
      if (!club.step())
        return AppError::coded(codes::NOT_FOUND, "That club is not in this snapshot");
      const std::optional<std::string_view> name = club.column_text_or_null(0);
      if (!name) throw qv::sqlite::SqliteError("the club's name is NULL");
      target.name = std::string(*name);
      const std::optional<std::string_view> gender = club.column_text_or_null(1);
      // NULL or any other text leaves the target's gender empty.
      if (gender == "Male" || gender == "Female") target.gender = std::string(*gender);
      reputation = club.column_int_or_null(2);
    }

    std::vector<double> abilities;
    {
      // The range test also drops NULL, so the column can be dereferenced without a check. The
      // descending order matters for the cut to 18 below.
      qv::sqlite::Statement players = db.prepare(
          "SELECT ca FROM players WHERE club_uid = ?1 AND ca > 0 AND ca <= 200 ORDER BY ca DESC");
      players.bind(1, club_uid);
      while (players.step())
        abilities.push_back(static_cast<double>(*players.column_int_or_null(0)));
    }
    // Counted before the cut, so a club with 25 readable players reports 25 although only 18 shape
    // the reference.
    target.decoded_players = abilities.size();
    if (abilities.size() < 5)
      return AppError::coded(
          codes::INSUFFICIENT_MODEL_DATA,
          fmt::format("{} has fewer than five players with readable ability, so no estimate can be "
                      "made",
                      target.name));
    // Keeps the 18 highest, then sorts them ascending for `median`. With 18 or more players the
    // reference is the mean of the ninth and tenth best; with five it is the third best.
    abilities.resize(std::min<size_t>(abilities.size(), 18));
    std::sort(abilities.begin(), abilities.end());
    target.reference_ca = *median(abilities);

    // The club's own reputation comes first. When it is NULL, zero or negative, the median of the
    // positive values stored with its players stands in, and with none of those the reference
    // stays empty.
    if (reputation && *reputation > 0) {
      target.reference_reputation = static_cast<double>(*reputation);
    } else {
      std::vector<double> reputations;
      qv::sqlite::Statement players = db.prepare(
          "SELECT club_reputation FROM players WHERE club_uid = ?1 AND club_reputation > 0");
      players.bind(1, club_uid);
      while (players.step())
        reputations.push_back(static_cast<double>(*players.column_int_or_null(0)));
      std::sort(reputations.begin(), reputations.end());
      target.reference_reputation = median(reputations);
    }

    // An aggregate without GROUP BY gives one row even when no player matches; its NULL then
    // leaves top_wage empty.
    qv::sqlite::Statement wage =
        db.prepare("SELECT max(wage) FROM players WHERE club_uid = ?1 AND wage > 0");
    wage.bind(1, club_uid);
    if (wage.step()) target.top_wage = wage.column_int_or_null(0);
    return target;
  });
}

std::string_view state_text(AssessmentState state) {
  switch (state) {
    case AssessmentState::scored:
      return "scored";
    case AssessmentState::own_player:
      return "ownPlayer";
    case AssessmentState::not_applicable:
      return "notApplicable";
    case AssessmentState::unknown:
      break;
  }
  return "unknown";
}

Json to_json(const Assessment& assessment) {
  Json out = Json::object();
  out["state"] = state_text(assessment.state);
  out["transfer"] = or_null(assessment.transfer);
  out["loan"] = or_null(assessment.loan);
  out["reasons"] = assessment.reasons;
  return out;
}

// Scores from -1 to 1 are "uncertain".
std::string_view level(int32_t score) {
  if (score >= 2) return "likely";
  if (score <= -2) return "unlikely";
  return "uncertain";
}

Result<Inputs> inputs_for(qv::sqlite::Connection& db, std::string_view player_uid) {
  return capture([&]() -> Result<Inputs> {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT {} FROM players WHERE uid = ?1", INPUT_COLUMNS));
    stmt.bind(1, player_uid);
    if (!stmt.step())
      return AppError::coded(codes::NOT_FOUND, "That player is not in this snapshot");
    // Columns are read by position, so these indexes must follow the order of INPUT_COLUMNS.
    Inputs in;
    in.ca = stmt.column_int_or_null(0);
    in.rep_current = stmt.column_int_or_null(1);
    in.age = stmt.column_int_or_null(2);
    if (const std::optional<int64_t> on_loan = stmt.column_int_or_null(3))
      in.on_loan = *on_loan != 0;
    in.club_join_date = owned(stmt.column_text_or_null(4));
    in.contract_start = owned(stmt.column_text_or_null(5));
    in.no_registration = stmt.column_text_or_null(6) == "no_registration";
    in.club_uid = owned(stmt.column_text_or_null(7));
    in.loan_parent_uid = owned(stmt.column_text_or_null(8));
    in.gender = owned(stmt.column_text_or_null(9));
    in.club_reputation = stmt.column_int_or_null(10);
    in.wage = stmt.column_int_or_null(11);
    return in;
  });
}

Assessment assess_with(const Inputs& inputs, const Target& target,
                       const std::optional<std::string>& today, bool explain) {
  // A date that cannot be read is treated like no date at all.
  return assess(inputs, target, today ? civil_days(*today) : std::nullopt, explain);
}

// Reads only the first ten bytes, so "2026-07-01T12:00" gives the same day as "2026-07-01", while
// "2026-7-1" is too short and gives nothing. A leading minus makes the year part empty and is
// refused.
std::optional<int64_t> civil_days(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  // Byte 10 must begin a character: a UTF-8 continuation byte would cut one.
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80)
    return std::nullopt;
  const std::string_view head = text.substr(0, 10);
  const size_t first = head.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = head.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<int> year = signed_part(head.substr(0, first));
  const std::optional<int> month = signed_part(head.substr(first + 1, second - first - 1));
  const std::optional<int> day = signed_part(head.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  // Moves the count to start at 1 March of year 0: 1970-01-01 is day 0 of qv::Date and becomes
  // 719468.
  return qv::Date{*year, *month, *day}.days_since_epoch() + MARCH_YEAR_0_TO_EPOCH;
}

Result<void> register_function(qv::sqlite::Connection& db, std::optional<Target> target,
                               std::optional<std::string> today) {
  // Holds its own copies, because the function stays with the connection after this call returns.
  // The 13 below is the mode plus twelve inputs.
  Registration registration{std::move(target), today ? civil_days(*today) : std::nullopt};
  return capture([&] { db.create_function("vm_interest", 13, std::move(registration)); });
}

}  // namespace qv::host::interest
