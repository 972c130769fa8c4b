// The interest model's rules, shared by the SQL function, the in-memory
// assessment and the kept scores of every player: one text of the rules, so
// the three can never differ.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "host/models/interest.hpp"

namespace qv::host::interest::rules {

inline constexpr std::string_view NOT_ASSESSED =
    "Not assessed: wages, playing-time promises, club consent, work permits, preferences and FM's "
    "own interest calculation.";

// Halves away from zero, as every score and figure shown to the user.
inline int64_t nearest(double value) {
  // 141.5 becomes 142 and -3.5 becomes -4. The value must be finite and fit in int64_t, as the
  // cast is undefined otherwise.
  return static_cast<int64_t>(std::round(value));
}

// A date input's day number: a text is read by civil_days, a number is one.
inline std::optional<int64_t> day_number(std::string_view text) {
  return civil_days(text);
}
inline std::optional<int64_t> day_number(int64_t day) {
  return day;
}

// The assessment with the game date already turned into a day number, over
// any inputs whose fields read as Inputs' do (dates as texts or as day
// numbers).
template <class In>
Assessment assess(const In& in, const Target& target, std::optional<int64_t> today, bool explain) {
  // Gates come first, in a fixed order, and the first that applies ends the call before any score
  // is set. Otherwise a base pair from the ability gap is adjusted by the rules and never clamped:
  // transfer runs from -12 to 4 and loan from -6 to 4, far from the NO_SCORE value used for a
  // missing score. `explain` adds texts only and must not affect the scores.
  Assessment out;
  auto gate = [&](AssessmentState state, std::string_view reason) {
    out.state = state;
    if (explain) out.reasons.emplace_back(reason);
    return out;
  };
  // Only two known, different genders stop here; a missing one on either side or "Unknown" on the
  // player's passes.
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
  // A double, since a median can end in .5: 170 against 139.5 is 30.5 and falls in the last band.
  const double gap = static_cast<double>(*in.ca) - target.reference_ca;
  if (explain) {
    out.reasons.push_back(
        fmt::format("Target squad reference CA {} (median of the strongest 18; {} players read).",
                    nearest(target.reference_ca), target.decoded_players));
    out.reasons.push_back(fmt::format("Player CA {}: {}{} relative to the target.", *in.ca,
                                      gap >= 0 ? "+" : "", nearest(gap)));
  }
  int32_t transfer, loan;
  // Each upper limit belongs to its band: 5 gives 2 and 1, 15 gives 0 and 0. There is no lower
  // limit, so any weaker player gets the first band.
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
  // Zero or less counts as not known. Exactly 2500 above changes nothing, 2501 takes effect.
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
  // The check for a positive top wage also keeps the division defined. The largest limit comes
  // first, so one wage takes one rule: 20000 against 10000 is exactly 2 and costs 2, 20001 costs
  // 3.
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
    // Both ends count: day 0 and day `days` itself, which makes 201 or 151 days in all. A date
    // after today is left out by the check for at least 0.
    auto within = [&](const auto& date, int64_t days) {
      if (!date) return false;
      const std::optional<int64_t> then = day_number(*date);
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
  // The loan sum is still kept up for a player without a club, but leaving out.loan unset is what
  // makes it NULL in SQL.
  out.transfer = transfer;
  if (loan_applies) out.loan = loan;
  return out;
}

}  // namespace qv::host::interest::rules
