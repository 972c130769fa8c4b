/*
 * Tests the interest model from the club's profile to the SQL function built on it. Snapshots
 * filled in memory feed profile, which reduces a club to a Target; assess_with then weighs one
 * player's Inputs against such a target, and vm_interest does the same for each row of a query.
 * Tables of cases pin limits with a value on the limit and one just past it. One VmInterest test
 * runs profile, register_function and a query in that order and compares each row with the
 * assessment of the same player, so the two routes must agree. Smaller tests cover median, level,
 * civil_days and the JSON forms.
 */
#include "host/models/interest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/date.hpp"
#include "host/core/error_codes.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::interest {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// A club with one player per ability given (nullptr for a NULL ca).
void club_with(SnapshotFixture& fixture, const std::string& uid, const std::vector<Cell>& abilities,
               Row club = {}) {
  // `club` is a copy, so the caller's row stays as it was. The name is filled in only when the
  // caller gave none: an explicit NULL counts as given, which the test of a nameless club needs.
  club.set("uid", uid);
  if (!club.find("name")) club.set("name", "Club " + uid);
  fixture.club(club);
  for (const Cell& ca : abilities) fixture.player(Row{{"club_uid", uid}, {"ca", ca}});
}

std::vector<Cell> abilities(std::initializer_list<int64_t> values) {
  std::vector<Cell> out;
  for (int64_t v : values) out.emplace_back(v);
  return out;
}

std::string error_of(const Result<Target>& result) {
  return result ? "ok" : std::string(result.error().code()) + " " + result.error().text();
}

TEST(InterestProfile, TheReferenceIsTheMedianOfTheStrongestEighteenReadableAbilities) {
  SnapshotFixture fixture(":memory:");
  // Unreadable abilities count nowhere.
  std::vector<Cell> five = abilities({100, 140, 120, 110, 130, 0, 201});
  five.emplace_back(nullptr);
  club_with(fixture, "5", five);
  // Six players but only four readable abilities, since 0 and 201 fall outside 1 to 200: one short
  // of the minimum of five.
  club_with(fixture, "4", abilities({100, 110, 120, 130, 0, 201}), Row{{"name", "Four Town"}});
  // The 25 abilities are 150 to 157, 142, 141 and 100 to 114. The strongest 18 end at 107, and
  // their ninth and tenth are 142 and 141, which gives 141.5; a median over all 25 would be 112,
  // so the cut at 18 shows in the result.
  std::vector<Cell> many = abilities({150, 151, 152, 153, 154, 155, 156, 157, 142, 141});
  for (int64_t ca = 100; ca < 115; ++ca) many.emplace_back(ca);
  club_with(fixture, "25", many);

  Result<Target> target = profile(fixture.db(), "5");
  ASSERT_TRUE(target) << error_of(target);
  EXPECT_EQ(target->reference_ca, 120.0);
  EXPECT_EQ(target->decoded_players, 5u);

  EXPECT_EQ(error_of(profile(fixture.db(), "4")),
            "INSUFFICIENT_MODEL_DATA Four Town has fewer than five players with readable ability, "
            "so no estimate can be made");

  target = profile(fixture.db(), "25");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->reference_ca, 141.5);
  EXPECT_EQ(target->decoded_players, 25u);
}

TEST(InterestProfile, GenderReputationAndWageFallBackAsTheClubRowAllows) {
  SnapshotFixture fixture(":memory:");
  // Five readable abilities are the minimum for a profile, so each club passes that check and the
  // case's other columns decide the result.
  const std::vector<Cell> five = abilities({100, 110, 120, 130, 140});
  struct Case {
    std::string uid;
    Cell gender, reputation;
    std::vector<Cell> club_reputations, wages;
    std::optional<std::string> want_gender;
    std::optional<double> want_reputation;
    std::optional<int64_t> want_wage;
  };
  // Club b's gender is rejected for its lower case, and its reputation of 0 counts as missing, so
  // the median of its players' positive club reputations stands in: (2000 + 3000) / 2 = 2500. In
  // club c the same fallback gives 2000, while wages of 0 and NULL leave no top wage. Club d has
  // no positive reputation anywhere and ends without one.
  const std::vector<Case> cases = {
      {"a", "Female", 5000, {}, {0, 900, 1200}, "Female", 5000.0, 1200},
      {"b", "female", 0, {0, 3000, 1000, 2000, 4000}, {}, std::nullopt, 2500.0, std::nullopt},
      {"c", nullptr, nullptr, {3000, 1000, 2000}, {0, nullptr}, std::nullopt, 2000.0, std::nullopt},
      {"d", "Male", nullptr, {0, nullptr}, {}, "Male", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    fixture.club(
        Row{{"uid", c.uid}, {"name", c.uid}, {"gender", c.gender}, {"reputation", c.reputation}});
    for (const Cell& ca : five) fixture.player(Row{{"club_uid", c.uid}, {"ca", ca}});
    for (const Cell& rep : c.club_reputations)
      fixture.player(Row{{"club_uid", c.uid}, {"club_reputation", rep}});
    for (const Cell& wage : c.wages) fixture.player(Row{{"club_uid", c.uid}, {"wage", wage}});
  }
  // A second loop, so that all four clubs share the snapshot before the first profile: a value
  // read from another club's players would show.
  for (const Case& c : cases) {
    Result<Target> target = profile(fixture.db(), c.uid);
    ASSERT_TRUE(target) << c.uid << ": " << error_of(target);
    EXPECT_EQ(target->gender, c.want_gender) << c.uid;
    EXPECT_EQ(target->reference_reputation, c.want_reputation) << c.uid;
    EXPECT_EQ(target->top_wage, c.want_wage) << c.uid;
  }
}

TEST(InterestProfile, AnUnknownClubFailsBeforeAnyPlayerIsRead) {
  SnapshotFixture fixture(":memory:");
  club_with(fixture, "1", abilities({100, 110, 120, 130, 140}), Row{{"name", nullptr}});
  // A NULL name is a database error.
  EXPECT_EQ(profile(fixture.db(), "1").error().code(), codes::DATABASE);
  // With the table gone, a lookup that touched players first would fail with a database error
  // instead of NOT_FOUND.
  fixture.commit().db().exec("DROP TABLE players");
  EXPECT_EQ(error_of(profile(fixture.db(), "nope")), "NOT_FOUND That club is not in this snapshot");
}

TEST(InterestProfile, TheJsonFormHasTheSevenKeysInOrder) {
  // The uid is text and keeps its leading space and zero. A missing gender or top wage is written
  // as null rather than left out, and 3900.0 keeps its decimal.
  Target target{" 07", "Westford", std::nullopt, 131.5, 3900.0, 31, std::nullopt};
  EXPECT_EQ(to_json(target).dump(),
            R"({"uid":" 07","name":"Westford","gender":null,"referenceCa":131.5,)"
            R"("referenceReputation":3900.0,"decodedPlayers":31,"topWage":null})");
  const Target copy = target.clone();
  target.name = "changed";
  EXPECT_EQ(copy.name, "Westford");
}

TEST(InterestMedian, OddCountsTakeTheMiddleAndEvenCountsTheMeanOfTheTwo) {
  EXPECT_EQ(median(std::vector<double>{}), std::nullopt);
  EXPECT_EQ(median(std::vector<double>{3}), 3.0);
  EXPECT_EQ(median(std::vector<double>{1, 2, 9}), 2.0);
  EXPECT_EQ(median(std::vector<double>{1, 2, 3, 9}), 2.5);
}

// The reference target of the assessment table: level 140, reputation 5000,
// best wage 10000, men's football.
Target reference_target() {
  // The case table's limits follow from these figures: 5000 + 2500 is the reputation limit 7500,
  // and 10000 times 1.25 and 2 are the wage limits 12500 and 20000.
  return Target{"T", "Target FC", "Male", 140.0, 5000.0, 20, 10000};
}

// Counts back from the same day as the table's `today`; a negative argument gives a later date, so
// -1 is tomorrow.
std::string days_before(int64_t days) {
  return qv::Date{2025, 7, 1}.plus_days(-days).iso();
}

TEST(InterestAssessment, GatesBaseScoresAndRulesKeepTheirBoundaries) {
  const std::optional<std::string> today = "2025-07-01";
  // `change` edits a fresh player and target, so a case states only what differs from the starting
  // pair. `transfer` and `loan` are the full expected sums: at age 23 with a gap of 25 the base is
  // -1 and -1 and the loan gains 2, which gives -1 and 1. The clubless player has 2 - 1 + 1 = 2,
  // and no loan score whatever the sum.
  struct Case {
    std::string name;
    std::function<void(Inputs&, Target&)> change;
    AssessmentState state;
    std::optional<int32_t> transfer, loan;
  };
  using S = AssessmentState;
  constexpr std::nullopt_t none = std::nullopt;
  // Every case starts from a player 5 above the reference: base (2, 1).
  const std::vector<Case> cases = {
      {"gap 5", [](Inputs&, Target&) {}, S::scored, 2, 1},
      {"gap 15", [](Inputs& i, Target&) { i.ca = 155; }, S::scored, 0, 0},
      {"gap 30", [](Inputs& i, Target&) { i.ca = 170; }, S::scored, -1, -1},
      {"gap 30.5", [](Inputs& i, Target& t) { i.ca = 170, t.reference_ca = 139.5; }, S::scored, -3,
       -2},
      {"reputation 2500 above", [](Inputs& i, Target&) { i.rep_current = 7500; }, S::scored, 2, 1},
      {"reputation 2501 above", [](Inputs& i, Target&) { i.rep_current = 7501; }, S::scored, 0, 0},
      {"reputation equal", [](Inputs& i, Target&) { i.rep_current = 5000; }, S::scored, 3, 2},
      {"reputation without a reference",
       [](Inputs& i, Target& t) { i.rep_current = 1, t.reference_reputation = none; }, S::scored, 2,
       1},
      {"club reputation 1501 above", [](Inputs& i, Target&) { i.club_reputation = 6501; },
       S::scored, 0, 1},
      {"club reputation 1500 above", [](Inputs& i, Target&) { i.club_reputation = 6500; },
       S::scored, 1, 1},
      {"club reputation 1000 above", [](Inputs& i, Target&) { i.club_reputation = 6000; },
       S::scored, 2, 1},
      {"wage over twice", [](Inputs& i, Target&) { i.wage = 20001; }, S::scored, -1, 1},
      {"wage twice", [](Inputs& i, Target&) { i.wage = 20000; }, S::scored, 0, 1},
      {"wage 1.25 times", [](Inputs& i, Target&) { i.wage = 12500; }, S::scored, 1, 1},
      {"wage equal", [](Inputs& i, Target&) { i.wage = 10000; }, S::scored, 2, 1},
      {"age 23 gap 25", [](Inputs& i, Target&) { i.ca = 165, i.age = 23; }, S::scored, -1, 1},
      {"age 22 gap 26", [](Inputs& i, Target&) { i.ca = 166, i.age = 22; }, S::scored, -1, -1},
      {"age 28", [](Inputs& i, Target&) { i.age = 28; }, S::scored, 2, 1},
      {"age 29", [](Inputs& i, Target&) { i.age = 29; }, S::scored, 2, 0},
      {"on loan", [](Inputs& i, Target&) { i.on_loan = true; }, S::scored, 2, -1},
      {"joined 200 days back", [](Inputs& i, Target&) { i.club_join_date = days_before(200); },
       S::scored, 1, 1},
      {"joined 201 days back", [](Inputs& i, Target&) { i.club_join_date = days_before(201); },
       S::scored, 2, 1},
      {"joins tomorrow", [](Inputs& i, Target&) { i.club_join_date = days_before(-1); }, S::scored,
       2, 1},
      {"contract 150 days back", [](Inputs& i, Target&) { i.contract_start = days_before(150); },
       S::scored, 1, 1},
      {"contract 151 days back", [](Inputs& i, Target&) { i.contract_start = days_before(151); },
       S::scored, 2, 1},
      {"clubless, contract 30 days back",
       [](Inputs& i, Target&) { i.no_registration = true, i.contract_start = days_before(30); },
       S::scored, 2, none},
      {"Unknown against Female",
       [](Inputs& i, Target& t) { i.gender = "Unknown", t.gender = "Female"; }, S::scored, 2, 1},
      {"Male against Female", [](Inputs& i, Target& t) { i.gender = "Male", t.gender = "Female"; },
       S::not_applicable, none, none},
      {"target without gender", [](Inputs& i, Target& t) { i.gender = "Female", t.gender = none; },
       S::scored, 2, 1},
      {"own player by club", [](Inputs& i, Target&) { i.club_uid = "T"; }, S::own_player, none,
       none},
      {"own player by loan parent", [](Inputs& i, Target&) { i.loan_parent_uid = "T"; },
       S::own_player, none, none},
      {"CA 0", [](Inputs& i, Target&) { i.ca = 0; }, S::unknown, none, none},
      {"CA 201", [](Inputs& i, Target&) { i.ca = 201; }, S::unknown, none, none},
      {"CA NULL", [](Inputs& i, Target&) { i.ca = none; }, S::unknown, none, none},
  };
  for (const Case& c : cases) {
    Inputs inputs;
    // 145 is 5 above the reference of 140, and the club and gender set next pass the gates, so a
    // change is the only cause of another result.
    inputs.ca = 145;
    inputs.club_uid = "other";
    inputs.gender = "Male";
    Target target = reference_target();
    c.change(inputs, target);
    const Assessment explained = assess_with(inputs, target, today, true);
    EXPECT_EQ(explained.state, c.state) << c.name;
    EXPECT_EQ(explained.transfer, c.transfer) << c.name;
    EXPECT_EQ(explained.loan, c.loan) << c.name;
    if (c.state == S::scored) {
      // A scored result has at least the two ability lines and the closing note; rules add theirs
      // in between. rfind with position 0 is a test for a prefix.
      ASSERT_GE(explained.reasons.size(), 3u) << c.name;
      EXPECT_EQ(explained.reasons[0].rfind("Target squad reference CA ", 0), 0u) << c.name;
      EXPECT_EQ(explained.reasons[1].rfind("Player CA ", 0), 0u) << c.name;
      EXPECT_EQ(explained.reasons.back().rfind("Not assessed: ", 0), 0u) << c.name;
    } else {
      EXPECT_EQ(explained.reasons.size(), 1u) << c.name;
    }
    const Assessment quiet = assess_with(inputs, target, today, false);
    EXPECT_EQ(quiet.state, explained.state) << c.name;
    EXPECT_EQ(quiet.transfer, explained.transfer) << c.name;
    EXPECT_EQ(quiet.loan, explained.loan) << c.name;
    EXPECT_TRUE(quiet.reasons.empty()) << c.name;
  }
}

TEST(InterestAssessment, ReasonsRoundHalvesAwayFromZeroAndKeepTheRulesOrder) {
  Target target = reference_target();
  target.reference_ca = 141.5;
  Inputs inputs;
  // The gap is 138 - 141.5 = -3.5, shown as -4. The transfer score is 2 for the gap, less 1 for a
  // contract 30 days old, plus 1 for having no club: 2 again.
  inputs.ca = 138;
  inputs.no_registration = true;
  inputs.contract_start = "2025-06-01";
  const Assessment a = assess_with(inputs, target, "2025-07-01T12:00:00", true);
  EXPECT_EQ(a.reasons,
            (std::vector<std::string>{
                "Target squad reference CA 142 (median of the strongest 18; 20 players read).",
                "Player CA 138: -4 relative to the target.",
                "Contract terms started within 151 days: a possible obstacle; not proof of a "
                "renewal.",
                "No current club: the loan route does not apply.",
                "Not assessed: wages, playing-time promises, club consent, work permits, "
                "preferences and FM's own interest calculation."}));
  // Each figure is rounded by itself: the reference still shows as 142 and the gap of 0.5 as +1,
  // though the printed abilities look equal.
  inputs.ca = 142;
  EXPECT_EQ(assess_with(inputs, target, std::nullopt, true).reasons[1],
            "Player CA 142: +1 relative to the target.");
  target.reference_ca = 142;
  EXPECT_EQ(assess_with(inputs, target, std::nullopt, true).reasons[1],
            "Player CA 142: +0 relative to the target.");
  // Without a readable game date the date rules are skipped.
  EXPECT_EQ(assess_with(inputs, target, "2025-7-1", true).reasons.size(), 4u);
  EXPECT_EQ(to_json(a).dump().rfind(R"({"state":"scored","transfer":2,"loan":null,"reasons":[)", 0),
            0u);
}

TEST(InterestAssessment, LevelsFollowTheScoreBands) {
  // 2 and -2 are the first scores of the outer bands; between them lies uncertain.
  EXPECT_EQ(level(4), "likely");
  EXPECT_EQ(level(2), "likely");
  EXPECT_EQ(level(1), "uncertain");
  EXPECT_EQ(level(-1), "uncertain");
  EXPECT_EQ(level(-2), "unlikely");
}

TEST(InterestCivilDays, TheFirstTenBytesHoldTheDate) {
  const std::optional<int64_t> july = civil_days("2025-07-01");
  ASSERT_TRUE(july);
  EXPECT_EQ(civil_days("2025-07-01T12:00:00"), july);
  // The two-byte character starts after the tenth byte and is ignored. In the list below it
  // straddles the tenth byte, and the text is refused.
  EXPECT_EQ(civil_days("2025-07-01\xc3\xa9"), july);
  EXPECT_EQ(civil_days("2025-07--1"), *july - 2);  // a signed day
  EXPECT_EQ(civil_days("+025-07-01"), civil_days("0025-07-01"));
  // A sign is accepted before a day or a positive year, but a negative year or month is refused,
  // as is a sign with no digit.
  for (std::string_view bad : {"2025-7-1", "2025-07-0-", "-025-07-01", "2025--7-01", "2025-07-0",
                               "2025/07/01", "2025-07-0\xc3\xa9", "2025-07-+-"})
    EXPECT_EQ(civil_days(bad), std::nullopt) << bad;
}

TEST(InterestCivilDays, DifferencesHoldAcrossYearZeroNegativeYearsAndLeapDays) {
  EXPECT_EQ(civil_days("0000-03-01"), 0);
  EXPECT_EQ(civil_days("1970-01-01"), 719468);
  struct Diff {
    std::string_view from, to;
    int64_t days;
  };
  // Months and days past their ranges carry over: 2025-13-01 is 1 January 2026, one day after 31
  // December, and day 0 is the last day of the month before. 2024-02-29 to 2025-03-01 is 1 + 365
  // days.
  for (const Diff& d : std::vector<Diff>{
           {"0000-02-28", "0000-03-01", 2},  // year 0 is a leap year
           {"0000-01-01", "0001-01-01", 366},
           {"1900-02-28", "1900-03-01", 1},
           {"2000-02-28", "2000-03-01", 2},
           {"2023-02-28", "2023-03-01", 1},
           {"2024-02-28", "2024-03-01", 2},
           {"2024-02-29", "2025-03-01", 366},
           {"2025-12-31", "2025-13-01", 1},  // months and days past their ranges
           {"2025-03-00", "2025-02-28", 0},
           {"2025-01-00", "2024-12-31", 0},
       })
    EXPECT_EQ(*civil_days(d.to) - *civil_days(d.from), d.days) << d.from << " " << d.to;
  // Years before 0 come only from the day count beneath.
  EXPECT_EQ(qv::days_between(qv::Date{-1, 3, 1}, qv::Date{0, 3, 1}), 366);
  // 400 * 365 days plus 97 leap days make 146097, and this cycle must hold below year zero as
  // well.
  EXPECT_EQ(qv::days_between(qv::Date{-400, 1, 1}, qv::Date{0, 1, 1}), 146097);
  EXPECT_EQ(qv::days_between(qv::Date{-5, 2, 28}, qv::Date{-5, 3, 1}), 1);
  // -4 divides by 4 and has a 29 February; -5 in the line above does not.
  EXPECT_EQ(qv::days_between(qv::Date{-4, 2, 28}, qv::Date{-4, 3, 1}), 2);
}

// vm_interest over the fixture: the target club "T" and its five players,
// a free agent, a player of another club and a woman.
class VmInterest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The median of T's abilities is 140 and that of U's is 102, so a change of target moves the
    // gaps by 38.
    club_with(fixture, "T", abilities({130, 135, 140, 145, 150}),
              Row{{"gender", "Male"}, {"reputation", 5000}});
    club_with(fixture, "U", abilities({100, 101, 102, 103, 104}),
              Row{{"gender", "Male"}, {"reputation", 1000}});
    fixture.player(Row{{"uid", "free"},
                       {"ca", 142},
                       {"club_state", "no_registration"},
                       {"contract_start", "2026-06-30"}});
    fixture.player(Row{{"uid", "other"},
                       {"ca", 160},
                       {"club_uid", "U"},
                       {"age", 21},
                       {"club_join_date", "2026-03-01"},
                       {"wage", 4000},
                       {"on_loan", 1}});
    fixture.player(Row{{"uid", "woman"}, {"ca", 120}, {"gender", "Female"}, {"club_uid", "U"}});
    fixture.commit();
  }
  // Prepares a new statement on each call, so it runs with the function registered last. The rows
  // come in the same uid order as from uids(), which lets the tests pair the two lists by index.
  std::vector<std::optional<int64_t>> scores(std::string_view mode) {
    std::vector<std::optional<int64_t>> out;
    qv::sqlite::Statement stmt =
        fixture.db().prepare("SELECT vm_interest('" + std::string(mode) + "', " +
                             std::string(INPUT_COLUMNS) + ") FROM players ORDER BY uid");
    while (stmt.step()) out.push_back(stmt.column_opt_int(0));
    return out;
  }
  std::vector<std::string> uids() {
    std::vector<std::string> out;
    qv::sqlite::Statement stmt = fixture.db().prepare("SELECT uid FROM players ORDER BY uid");
    while (stmt.step()) out.push_back(stmt.column_text(0));
    return out;
  }
  SnapshotFixture fixture{":memory:"};
};

TEST_F(VmInterest, WithoutATargetEveryRowIsNull) {
  ASSERT_TRUE(register_function(fixture.db(), std::nullopt, "2026-07-15"));
  for (const auto& score : scores("t")) EXPECT_EQ(score, std::nullopt);
  // Thirteen arguments, the mode and twelve inputs, several of a type that the function refuses
  // once it has a target. Without a target the answer is NULL and no type is checked.
  qv::sqlite::Statement wrong = fixture.db().prepare(
      "SELECT vm_interest(1.5, 'x', x'00', 2.5, 'y', 1, 2, 3, 4, 5, 6, 'z', 7.5)");
  ASSERT_TRUE(wrong.step());
  EXPECT_TRUE(wrong.is_null(0));
}

TEST_F(VmInterest, ScoresEqualTheAssessmentRowByRow) {
  const std::string today = "2026-07-15";
  Result<Target> target = profile(fixture.db(), "T");
  ASSERT_TRUE(target);
  ASSERT_TRUE(register_function(fixture.db(), target->clone(), today));
  const std::vector<std::string> players = uids();
  // Only the exact mode "t" gives the transfer score; "T" and "transfer" fall to the loan score
  // like any other text.
  const auto transfer = scores("t"), loan = scores("l"), upper = scores("T"),
             word = scores("transfer");
  ASSERT_EQ(transfer.size(), players.size());
  for (size_t i = 0; i < players.size(); ++i) {
    Result<Inputs> inputs = inputs_for(fixture.db(), players[i]);
    ASSERT_TRUE(inputs);
    const Assessment a = assess_with(*inputs, *target, today, false);
    auto widen = [](std::optional<int32_t> s) -> std::optional<int64_t> {
      if (!s) return std::nullopt;
      return *s;
    };
    EXPECT_EQ(transfer[i], widen(a.transfer)) << players[i];
    EXPECT_EQ(loan[i], widen(a.loan)) << players[i];
    EXPECT_EQ(upper[i], loan[i]) << players[i];
    EXPECT_EQ(word[i], loan[i]) << players[i];
    if (inputs->club_uid == "T") {
      EXPECT_FALSE(transfer[i] || loan[i]) << players[i];
    }
  }
  // The free agent: a transfer score, no loan score; the contract rule and the
  // no-club rule cancel.
  const size_t free =
      static_cast<size_t>(std::find(players.begin(), players.end(), "free") - players.begin());
  EXPECT_EQ(transfer[free], 2);
  EXPECT_EQ(loan[free], std::nullopt);
  // The other club's young loanee: gap 17.5, joined 136 days back, on loan.
  const size_t other =
      static_cast<size_t>(std::find(players.begin(), players.end(), "other") - players.begin());
  // 160 against 140 gives -1 and -1. The recent move takes 1 from the transfer; for the loan,
  // youth adds 2 and being on loan takes 2 away.
  EXPECT_EQ(transfer[other], -2);
  EXPECT_EQ(loan[other], -1);
}

TEST_F(VmInterest, AWrongStorageClassFailsTheStatement) {
  ASSERT_TRUE(register_function(fixture.db(), *profile(fixture.db(), "T"), std::nullopt));
  for (std::string_view columns :
       {"ca + 0.5, rep_current, age, on_loan, club_join_date, contract_start, club_state, "
        "club_uid, loan_parent_uid, gender, club_reputation, wage",
        "ca, rep_current, age, on_loan, club_join_date, contract_start, club_state, 7, "
        "loan_parent_uid, gender, club_reputation, wage"}) {
    // A wrong type is found only when the function runs on a row, so both prepare and step sit
    // inside capture, which turns the failure into a Result.
    Result<int64_t> count = capture([&] {
      qv::sqlite::Statement stmt = fixture.db().prepare(
          "SELECT count(*) FROM players WHERE vm_interest('t', " + std::string(columns) + ") > 0");
      stmt.step();
      return stmt.column_int(0);
    });
    ASSERT_FALSE(count) << columns;
    EXPECT_EQ(count.error().code(), codes::DATABASE);
  }
  Result<int64_t> no_mode = capture([&] {
    qv::sqlite::Statement stmt = fixture.db().prepare(
        "SELECT vm_interest(NULL, " + std::string(INPUT_COLUMNS) + ") FROM players");
    stmt.step();
    return stmt.column_int(0);
  });
  EXPECT_FALSE(no_mode);
}

TEST_F(VmInterest, ANewRegistrationChangesTheNextStatementsResults) {
  ASSERT_TRUE(register_function(fixture.db(), *profile(fixture.db(), "T"), std::nullopt));
  const auto against_t = scores("t");
  ASSERT_TRUE(register_function(fixture.db(), *profile(fixture.db(), "U"), std::nullopt));
  const auto against_u = scores("t");
  // With U as target, U's own players turn NULL and T's get scores, so the lists cannot be equal.
  EXPECT_NE(against_t, against_u);
  // The second registration replaced the first; closing frees it (the
  // sanitizer's leak check would see a copy left behind).
  fixture.close();
}

TEST(InterestInputs, ColumnsOfAnotherTypeAreDatabaseErrors) {
  SnapshotFixture fixture(":memory:");
  fixture.player(Row{{"uid", "1"},
                     {"ca", 150},
                     {"on_loan", 0},
                     {"club_state", "no_registration"},
                     {"gender", "Female"},
                     {"wage", 100}});
  fixture.player(Row{{"uid", "2"}, {"ca", 150.5}});
  fixture.player(Row{{"uid", "3"}});
  // A blob keeps its type in a text column, so the stored value is one that inputs_for must
  // refuse.
  fixture.commit().db().exec("UPDATE players SET club_uid = x'07' WHERE uid = '3'");
  Result<Inputs> one = inputs_for(fixture.db(), "1");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->ca, 150);
  // A stored 0 is a known false, which differs from the empty value of a NULL.
  EXPECT_EQ(one->on_loan, false);
  EXPECT_TRUE(one->no_registration);
  EXPECT_EQ(one->gender, "Female");
  EXPECT_EQ(one->wage, 100);
  EXPECT_EQ(inputs_for(fixture.db(), "2").error().code(), codes::DATABASE);
  EXPECT_EQ(inputs_for(fixture.db(), "3").error().code(), codes::DATABASE);
  Result<Inputs> missing = inputs_for(fixture.db(), "4");
  EXPECT_EQ(missing.error().text(), "That player is not in this snapshot");
}

}  // namespace
}  // namespace qv::host::interest
