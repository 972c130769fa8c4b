#include "host/models/interest.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/date.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/models/sql_arguments.hpp"

namespace qv::host::interest {
namespace {

using qv::sqlite::ValueType;

// Day 0 of civil_days (1 March of year 0) lies this many days before
// 1970-01-01, day 0 of qv::Date.
constexpr int64_t MARCH_YEAR_0_TO_EPOCH = 719468;

constexpr std::string_view NOT_ASSESSED =
    "Not assessed: wages, playing-time promises, club consent, work permits, preferences and FM's "
    "own interest calculation.";

// Halves away from zero, as every score and figure shown to the user.
int64_t nearest(double value) {
  return static_cast<int64_t>(std::round(value));
}

// An optional sign, then at least one digit; parts hold at most eight bytes,
// so the value fits.
std::optional<int> signed_part(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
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

// The assessment with the game date already turned into a day number, over
// Inputs or InputsView alike.
template <class In>
Assessment assess(const In& in, const Target& target, std::optional<int64_t> today,
                  bool explain) {
  Assessment out;
  auto gate = [&](AssessmentState state, std::string_view reason) {
    out.state = state;
    if (explain) out.reasons.emplace_back(reason);
    return out;
  };
  if (target.gender && in.gender && *in.gender != "Unknown" && *in.gender != *target.gender)
    return gate(AssessmentState::not_applicable,
                "Player and target club are in different football categories.");
  if ((in.club_uid && *in.club_uid == target.uid) ||
      (in.loan_parent_uid && *in.loan_parent_uid == target.uid))
    return gate(AssessmentState::own_player, "Already belongs to the target club.");
  if (!in.ca || *in.ca < 1 || *in.ca > 200)
    return gate(AssessmentState::unknown,
                "Player ability is missing or outside the supported range.");

  out.state = AssessmentState::scored;
  const double gap = static_cast<double>(*in.ca) - target.reference_ca;
  if (explain) {
    out.reasons.push_back(
        fmt::format("Target squad reference CA {} (median of the strongest 18; {} players read).",
                    nearest(target.reference_ca), target.decoded_players));
    out.reasons.push_back(fmt::format("Player CA {}: {}{} relative to the target.", *in.ca,
                                      gap >= 0 ? "+" : "", nearest(gap)));
  }
  int32_t transfer, loan;
  if (gap <= 5) {
    transfer = 2, loan = 1;
  } else if (gap <= 15) {
    transfer = 0, loan = 0;
  } else if (gap <= 30) {
    transfer = -1, loan = -1;
  } else {
    transfer = -3, loan = -2;
  }
  bool loan_applies = true;
  auto rule = [&](int32_t to_transfer, int32_t to_loan, std::string_view reason) {
    transfer += to_transfer;
    loan += to_loan;
    if (explain) out.reasons.emplace_back(reason);
  };

  const std::optional<double>& reference = target.reference_reputation;
  if (in.rep_current && *in.rep_current > 0 && reference) {
    const double above = static_cast<double>(*in.rep_current) - *reference;
    if (above > 2500)
      rule(-2, -1, "Player reputation is well above the target club's.");
    else if (above <= 0)
      rule(1, 1, "Target club reputation is at least the player's.");
  }
  if (in.club_reputation && *in.club_reputation > 0 && reference) {
    const double above = static_cast<double>(*in.club_reputation) - *reference;
    if (above > 1500)
      rule(-2, 0, "His club's reputation is far above the target's: he'd be stepping down.");
    else if (above > 1000)
      rule(-1, 0, "His club's reputation is well above the target's: a step down.");
  }
  if (in.wage && *in.wage > 0 && target.top_wage && *target.top_wage > 0) {
    const double ratio = static_cast<double>(*in.wage) / static_cast<double>(*target.top_wage);
    if (ratio > 2)
      rule(-3, 0, "He earns more than twice the target's best-paid player.");
    else if (ratio > 1.25)
      rule(-2, 0, "He earns well above the target's best-paid player.");
    else if (ratio > 1)
      rule(-1, 0, "He earns more than the target's best-paid player.");
  }
  if (in.age) {
    if (*in.age <= 23 && gap <= 25)
      rule(0, 2, "Young player near the target's level: a loan may be more plausible.");
    else if (*in.age >= 29)
      rule(0, -1, "Older player: no youth-development loan boost.");
  }
  if (in.on_loan && *in.on_loan) rule(0, -2, "Already on loan; another loan may be restricted.");
  if (today) {
    auto within = [&](const auto& date, int64_t days) {
      if (!date) return false;
      const std::optional<int64_t> then = civil_days(*date);
      return then && *today - *then >= 0 && *today - *then <= days;
    };
    if (within(in.club_join_date, 200))
      rule(-1, 0,
           "Joined their club within 201 days: a possible obstacle, not a confirmed FM flag.");
    if (within(in.contract_start, 150))
      rule(-1, 0,
           "Contract terms started within 151 days: a possible obstacle; not proof of a renewal.");
  }
  if (in.no_registration) {
    rule(1, 0, "No current club: the loan route does not apply.");
    loan_applies = false;
  }
  if (explain) out.reasons.emplace_back(NOT_ASSESSED);
  out.transfer = transfer;
  if (loan_applies) out.loan = loan;
  return out;
}

// What a registration of vm_interest holds: its own copies, never changed.
struct Registration {
  std::optional<Target> target;
  std::optional<int64_t> today;

  void operator()(qv::sqlite::FunctionCall& call) const {
    if (!target) return call.result_null();
    if (call.type(0) != ValueType::Text) return call.error("vm_interest: the mode must be a text");
    InputsView in;
    SqlArguments args(call);
    in.ca = args.integer(1);
    in.rep_current = args.integer(2);
    in.age = args.integer(3);
    if (const std::optional<int64_t> on_loan = args.integer(4)) in.on_loan = *on_loan != 0;
    in.club_join_date = args.text_view(5);
    in.contract_start = args.text_view(6);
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
    if (!args.ok()) return call.error("vm_interest: an argument has the wrong type");

    const Assessment result = assess(in, *target, today, false);
    const std::optional<int32_t>& score = call.text_at(0) == "t" ? result.transfer : result.loan;
    if (score)
      call.result(int64_t{*score});
    else
      call.result_null();
  }
};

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
      if (gender == "Male" || gender == "Female") target.gender = std::string(*gender);
      reputation = club.column_int_or_null(2);
    }

    std::vector<double> abilities;
    {
      qv::sqlite::Statement players = db.prepare(
          "SELECT ca FROM players WHERE club_uid = ?1 AND ca > 0 AND ca <= 200 ORDER BY ca DESC");
      players.bind(1, club_uid);
      while (players.step())
        abilities.push_back(static_cast<double>(*players.column_int_or_null(0)));
    }
    target.decoded_players = abilities.size();
    if (abilities.size() < 5)
      return AppError::coded(
          codes::INSUFFICIENT_MODEL_DATA,
          fmt::format("{} has fewer than five players with readable ability, so no estimate can be "
                      "made",
                      target.name));
    abilities.resize(std::min<size_t>(abilities.size(), 18));
    std::sort(abilities.begin(), abilities.end());
    target.reference_ca = *median(abilities);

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
  return assess(inputs, target, today ? civil_days(*today) : std::nullopt, explain);
}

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
  return qv::Date{*year, *month, *day}.days_since_epoch() + MARCH_YEAR_0_TO_EPOCH;
}

Result<void> register_function(qv::sqlite::Connection& db, std::optional<Target> target,
                               std::optional<std::string> today) {
  Registration registration{std::move(target), today ? civil_days(*today) : std::nullopt};
  return capture([&] { db.create_function("vm_interest", 13, std::move(registration)); });
}

}  // namespace qv::host::interest
