/*
 * Scores how open a staff member would be to joining a target club and, where asked, words the
 * reasons. Single replies and the SQL function vm_staff_interest both end in evaluate, with and
 * without sentences, so a rule changed there changes both. The six inputs reach it by two routes,
 * read_inputs from a result row and Registration from the call's arguments, and both have to keep
 * the order of STAFF_INTEREST_COLUMNS. Database errors thrown inside capture come back as failed
 * Results.
 */
#include "host/models/staff_interest.hpp"

#include <utility>

#include <fmt/format.h>

#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/models/interest.hpp"
#include "host/models/sql_arguments.hpp"

namespace qv::host::staff_interest {
namespace {

using qv::sqlite::ValueType;

constexpr std::string_view NOT_ASSESSED =
    "Not assessed: wage demands, the job offered, and FM's own interest calculation.";

// The game date as the rules use it: whether there is one, and its day
// number when it reads as a date.
struct Today {
  bool given = false;
  std::optional<int64_t> day;
};

// A missing date and an unreadable one stay apart: nullopt leaves given false, while "15/07/2026"
// sets given but no day, and evaluate then says nothing about the contract.
Today today_of(const std::optional<std::string>& game_date) {
  if (!game_date) return {};
  return {true, interest::civil_days(*game_date)};
}

// The rules. With explain false no sentence is built; the score is the same.
Assessment evaluate(const Inputs& in, const Club& club, const Today& today, bool explain) {
  Assessment out;
  out.club_name = club.name;
  // Needs employed too, since a person out of work may still carry a club uid. Returning before
  // the rules leaves score and tier empty, which becomes NULL in SQL.
  if (in.employed && in.club_uid && *in.club_uid == club.uid) {
    out.state = "own";
    if (explain) out.reasons.push_back(fmt::format("Already works at {}.", club.name));
    return out;
  }
  int32_t score = 0;
  // Points count whether or not reasons are wanted; the sentence is a callable, so its text is
  // formatted only when explain is set. Rules of 0 points are there for their sentence.
  auto rule = [&](int32_t points, auto&& sentence) {
    score += points;
    if (explain) out.reasons.push_back(sentence());
  };
  auto fixed = [](std::string_view text) { return [text] { return std::string(text); }; };
  // The pattern is a run-time argument, so fmt can't check it while compiling; a second {} would
  // throw, as only the club's name is passed.
  auto naming = [&](std::string_view pattern) {
    return [&club, pattern] { return fmt::format(fmt::runtime(pattern), club.name); };
  };

  // A reputation of 0 or below counts as unknown. Taken as a number, 0 against a target of 5000
  // would pass as a step up of 5000.
  const bool gap_valid =
      in.employed && in.club_reputation && *in.club_reputation > 0 && club.reputation;
  const double gap = gap_valid ? *club.reputation - static_cast<double>(*in.club_reputation) : 0.0;
  if (!in.employed) {
    rule(2, fixed("Out of work, so usually open to a job."));
  } else {
    // The first match wins, so -2500 has to be tested before -800: a gap of -3000 fits both.
    if (!gap_valid)
      rule(0, fixed("Club reputations unreadable, so club size isn't counted."));
    else if (gap >= 1500)
      rule(2, naming("{} is a clear step up from their club."));
    else if (gap >= 0)
      rule(1, naming("{} is at least as big as their club."));
    else if (gap <= -2500)
      rule(-3, naming("{} would be a big step down."));
    else if (gap <= -800)
      rule(-1, naming("{} would be a step down."));
    else
      rule(0, fixed("Their club is a little bigger than yours."));

    if (!today.given || !in.contract_end) {
      rule(0, fixed("Contract end not recorded."));
    } else if (const std::optional<int64_t> end = interest::civil_days(*in.contract_end);
               today.day && end) {
      // Negative once the contract has ended, which still counts as within six months. From 184 to
      // 730 days no rule applies and no sentence is added.
      const int64_t days = *end - *today.day;
      if (days < 184)
        rule(1, fixed("Contract ends within six months."));
      else if (days >= 731)
        rule(0, fixed("More than two years left on their contract."));
    }

    if (in.loyalty && *in.loyalty >= 16)
      rule(-1, [&] { return fmt::format("Very loyal (loyalty {}).", *in.loyalty); });
  }

  if (in.ambition) {
    const int64_t ambition = *in.ambition;
    // An ambition of 16 or more in a job with unreadable reputations matches none of the three
    // branches, so it adds no points.
    if (ambition >= 16 && (!in.employed || (gap_valid && gap >= 0)))
      rule(1, [&] {
        return fmt::format("Ambitious (ambition {}), and this would be no step down.", ambition);
      });
    else if (ambition >= 16 && gap_valid)
      rule(-1, [&] {
        return fmt::format("Ambitious (ambition {}): unlikely to step down.", ambition);
      });
    else if (ambition <= 6 && in.employed)
      rule(-1, [&] {
        return fmt::format("Little ambition (ambition {}): content where they are.", ambition);
      });
  }
  if (explain) out.reasons.emplace_back(NOT_ASSESSED);
  out.score = score;
  out.tier = interest::level(score);
  return out;
}

// What a registration of vm_staff_interest holds: its own copies, never
// changed, so SQLite may call it as often as it likes.
struct Registration {
  Club club;
  Today today;

  void operator()(qv::sqlite::FunctionCall& call) const {
    interest::SqlArguments args(call);
    Inputs in;
    const std::optional<int64_t> employed = args.integer(0);
    in.employed = employed && *employed != 0;
    in.club_uid = args.text(1);
    in.club_reputation = args.integer(2);
    in.contract_end = args.text(3);
    in.ambition = args.integer(4);
    in.loyalty = args.integer(5);
    // Asked once after the six reads, so a wrong type in any of them stops the call before a score
    // is worked out.
    if (!args.ok()) return call.error("vm_staff_interest: an argument has the wrong type");
    const Assessment result = evaluate(in, club, today, false);
    if (result.score)
      call.result(int64_t{*result.score});
    else
      call.result_null();
  }
};

std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

Result<Club> club(qv::sqlite::Connection& db, std::string_view uid) {
  return capture([&]() -> Result<Club> {
    qv::sqlite::Statement stmt = db.prepare("SELECT name, reputation FROM clubs WHERE uid = ?1");
    stmt.bind(1, uid);
    if (!stmt.step()) return AppError::coded(codes::NOT_FOUND, "That club is not in this snapshot");
    const std::optional<std::string_view> name = stmt.column_text_or_null(0);
    // Thrown rather than returned, so capture reports it as a database error and not as NOT_FOUND.
    if (!name) throw qv::sqlite::SqliteError("the club's name is NULL");
    Club out;
    out.name = std::string(*name);
    if (const std::optional<int64_t> reputation = stmt.column_int_or_null(1);
        reputation && *reputation > 0)
      out.reputation = static_cast<double>(*reputation);
    out.uid = std::string(uid);
    return out;
  });
}

Inputs read_inputs(const qv::sqlite::Statement& row, int first) {
  Inputs in;
  const std::optional<int64_t> employed = row.column_int_or_null(first);
  in.employed = employed && *employed != 0;
  in.club_uid = owned(row.column_text_or_null(first + 1));
  in.club_reputation = row.column_int_or_null(first + 2);
  in.contract_end = owned(row.column_text_or_null(first + 3));
  in.ambition = row.column_int_or_null(first + 4);
  in.loyalty = row.column_int_or_null(first + 5);
  return in;
}

Json to_json(const Assessment& assessment) {
  Json out = Json::object();
  // ordered_json writes the keys in the order they are added here, and empty optionals stay as
  // null instead of dropping out.
  out["state"] = assessment.state;
  out["score"] = or_null(assessment.score);
  out["tier"] = or_null(assessment.tier);
  out["clubName"] = assessment.club_name;
  out["reasons"] = assessment.reasons;
  return out;
}

Assessment assess(const Inputs& inputs, const Club& club,
                  const std::optional<std::string>& game_date) {
  return evaluate(inputs, club, today_of(game_date), true);
}

std::optional<int64_t> days_until(std::string_view from, std::string_view to) {
  const std::optional<int64_t> start = interest::civil_days(from);
  const std::optional<int64_t> end = interest::civil_days(to);
  if (!start || !end) return std::nullopt;
  return *end - *start;
}

Result<void> register_function(qv::sqlite::Connection& db, Club club,
                               std::optional<std::string> game_date) {
  // The date is turned into a day number once here, not again for each scored row.
  Registration registration{std::move(club), today_of(game_date)};
  // The 6 is the argument count, one for each expression in STAFF_INTEREST_COLUMNS.
  return capture([&] { db.create_function("vm_staff_interest", 6, std::move(registration)); });
}

Result<Json> assess_member(qv::sqlite::Connection& db, std::string_view uid,
                           std::string_view club_uid, const std::optional<std::string>& game_date) {
  Result<Club> target = club(db, club_uid);
  if (!target) return std::move(target).error();
  return capture([&]() -> Result<Json> {
    // Only the constant column list is formatted into the SQL; the uid is bound.
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT {} FROM staff WHERE uid = ?1", STAFF_INTEREST_COLUMNS));
    stmt.bind(1, uid);
    if (!stmt.step()) return AppError::coded(codes::NOT_FOUND, std::string(PERSON_NOT_FOUND));
    return to_json(assess(read_inputs(stmt, 0), *target, game_date));
  });
}

}  // namespace qv::host::staff_interest
