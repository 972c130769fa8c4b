// The staff interest model as a table of its rules, its day count, the SQL
// function against the model on a hand-made snapshot, and the staff_interest
// command through the dispatcher.
#include "host/models/staff_interest.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "host/models/staff_commands.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::staff_interest {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Texts = std::vector<std::string>;

// Checks the interest rules at three levels. The plain tests call assess on inputs made by small
// helpers, against a target club of reputation 5000 unless a case says otherwise. StaffInterestSql
// fills an in-memory snapshot and holds vm_staff_interest against assess for the same rows, so the
// two routes into the rules can't drift apart. StaffInterestCommand sends whole commands through
// the harness to a snapshot on disk, which activate has to register before a call can find it.
constexpr std::string_view TODAY = "2026-07-15";
// Written out again because the model's own constant sits in an unnamed namespace and can't be
// reached from here. A change to the wording there fails these tests until it is repeated here.
const std::string CLOSING =
    "Not assessed: wage demands, the job offered, and FM's own interest calculation.";

// The uid "T" differs from the "C" that employed() gives, so the own-club exit is taken only where
// a test sets the uid itself. Pass nullopt for a target of unknown reputation.
Club target(std::optional<double> reputation = 5000) {
  return Club{reputation, "T", "Westford Town"};
}

// Employed at club "C" with the given reputation and nothing else known.
Inputs employed(std::optional<int64_t> club_reputation) {
  Inputs in;
  in.employed = true;
  in.club_uid = "C";
  in.club_reputation = club_reputation;
  return in;
}

// Works on its own copy of the inputs and overwrites the three fields together, so an argument of
// {} clears a field and doesn't keep its earlier value.
Inputs with(Inputs in, std::optional<std::string> contract_end, std::optional<int64_t> ambition,
            std::optional<int64_t> loyalty) {
  in.contract_end = std::move(contract_end);
  in.ambition = ambition;
  in.loyalty = loyalty;
  return in;
}

// The contract end is 17 days after TODAY and the loyalty is above 16, so each would add a
// sentence and change the score if the rules for people in a job ran here as well.
Inputs unattached(std::optional<int64_t> ambition) {
  Inputs in;
  in.ambition = ambition;
  in.contract_end = "2026-08-01";  // never read for unattached staff
  in.loyalty = 20;
  return in;
}

// At another club these inputs would score 3: a gap of 2000 gives 2 points and the ambition 1
// more. The empty score therefore shows that the rules were skipped. Comparing the dumped text
// also fixes the order of the keys and the nulls.
TEST(StaffInterest, OwnClubScoresNothing) {
  Inputs in = employed(3000);
  in.club_uid = "T";
  in.ambition = 20;
  const Assessment a = assess(in, target(), std::string(TODAY));
  EXPECT_EQ(a.state, "own");
  EXPECT_EQ(a.score, std::nullopt);
  EXPECT_EQ(a.tier, std::nullopt);
  EXPECT_EQ(a.reasons, Texts{"Already works at Westford Town."});
  EXPECT_EQ(to_json(a).dump(),
            R"({"state":"own","score":null,"tier":null,"clubName":"Westford Town",)"
            R"("reasons":["Already works at Westford Town."]})");

  // Unattached with a club uid left behind, or the uid of another club, is scored.
  in.employed = false;
  EXPECT_EQ(assess(in, target(), std::string(TODAY)).state, "scored");
  in.employed = true;
  // One trailing space makes it another club, as uids are compared exactly and not trimmed.
  in.club_uid = "T ";
  EXPECT_EQ(assess(in, target(), std::string(TODAY)).state, "scored");
}

// Compares whole lists of reasons, so a sentence that is missing, added or out of order fails even
// when the score is right. Cases without a contract end carry the "not recorded" sentence second
// when the person has a job.
TEST(StaffInterest, RulesInOrder) {
  const std::string none = "Contract end not recorded.";
  const std::string unreadable = "Club reputations unreadable, so club size isn't counted.";
  const std::string up = "Westford Town is a clear step up from their club.";
  const std::string as_big = "Westford Town is at least as big as their club.";
  const std::string down = "Westford Town would be a step down.";
  const std::string big_down = "Westford Town would be a big step down.";
  const std::string little = "Their club is a little bigger than yours.";
  const std::string six_months = "Contract ends within six months.";
  const std::string two_years = "More than two years left on their contract.";
  struct Case {
    const char* name;
    Inputs in;
    std::optional<double> target_reputation;
    int32_t score;
    const char* tier;
    Texts reasons;
  };
  // Many cases come in pairs on either side of a limit. A club of 3500 against 5000 is a gap of
  // 1500 and scores 2; at 3501 the gap is 1499 and scores 1. The last two cases reach the ends of
  // the scale: -3 for the big step down, -1 for loyalty and -1 for ambition make -5, while 2 for
  // the step up, 1 for the contract and 1 for ambition make 4.
  const Case cases[] = {
      {"unattached, ambitious",
       unattached(16),
       5000,
       3,
       "likely",
       {"Out of work, so usually open to a job.",
        "Ambitious (ambition 16), and this would be no step down.", CLOSING}},
      {"unattached, unambitious",
       unattached(3),
       5000,
       2,
       "likely",
       {"Out of work, so usually open to a job.", CLOSING}},
      {"unattached, no target reputation",
       unattached(16),
       std::nullopt,
       3,
       "likely",
       {"Out of work, so usually open to a job.",
        "Ambitious (ambition 16), and this would be no step down.", CLOSING}},
      {"gap 1500", employed(3500), 5000, 2, "likely", {up, none, CLOSING}},
      {"gap 1499", employed(3501), 5000, 1, "uncertain", {as_big, none, CLOSING}},
      {"gap 0", employed(5000), 5000, 1, "uncertain", {as_big, none, CLOSING}},
      {"gap -799", employed(5799), 5000, 0, "uncertain", {little, none, CLOSING}},
      {"gap -800", employed(5800), 5000, -1, "uncertain", {down, none, CLOSING}},
      {"gap -2499", employed(7499), 5000, -1, "uncertain", {down, none, CLOSING}},
      {"gap -2500", employed(7500), 5000, -3, "unlikely", {big_down, none, CLOSING}},
      {"own reputation 0, ambitious",
       with(employed(0), std::nullopt, 16, std::nullopt),
       5000,
       0,
       "uncertain",
       {unreadable, none, CLOSING}},
      {"own reputation unknown, ambitious",
       with(employed(std::nullopt), std::nullopt, 18, 0),
       5000,
       0,
       "uncertain",
       {unreadable, none, CLOSING}},
      {"target reputation unknown, ambitious",
       with(employed(3000), std::nullopt, 16, 0),
       std::nullopt,
       0,
       "uncertain",
       {unreadable, none, CLOSING}},
      {"contract ends in 183 days",
       with(employed(5000), "2027-01-14", {}, {}),
       5000,
       2,
       "likely",
       {as_big, six_months, CLOSING}},
      {"contract ends in 184 days",
       with(employed(5000), "2027-01-15", {}, {}),
       5000,
       1,
       "uncertain",
       {as_big, CLOSING}},
      {"contract ends in 730 days",
       with(employed(5000), "2028-07-14", {}, {}),
       5000,
       1,
       "uncertain",
       {as_big, CLOSING}},
      {"contract ends in 731 days",
       with(employed(5000), "2028-07-15T00:00:00", {}, {}),
       5000,
       1,
       "uncertain",
       {as_big, two_years, CLOSING}},
      {"contract already ended",
       with(employed(5000), "2025-06-30", {}, {}),
       5000,
       2,
       "likely",
       {as_big, six_months, CLOSING}},
      {"contract end of nine characters",
       with(employed(5000), "2027-6-30", {}, {}),
       5000,
       1,
       "uncertain",
       {as_big, CLOSING}},
      {"contract end not a date",
       with(employed(5000), "2027-xx-30", {}, {}),
       5000,
       1,
       "uncertain",
       {as_big, CLOSING}},
      {"loyalty 16",
       with(employed(5000), std::nullopt, {}, 16),
       5000,
       0,
       "uncertain",
       {as_big, none, "Very loyal (loyalty 16).", CLOSING}},
      {"loyalty 15",
       with(employed(5000), std::nullopt, {}, 15),
       5000,
       1,
       "uncertain",
       {as_big, none, CLOSING}},
      {"ambitious, step up",
       with(employed(3000), std::nullopt, 16, {}),
       5000,
       3,
       "likely",
       {up, none, "Ambitious (ambition 16), and this would be no step down.", CLOSING}},
      {"ambitious, step down",
       with(employed(5100), std::nullopt, 17, {}),
       5000,
       -1,
       "uncertain",
       {little, none, "Ambitious (ambition 17): unlikely to step down.", CLOSING}},
      {"ambition 6, employed",
       with(employed(5000), std::nullopt, 6, {}),
       5000,
       0,
       "uncertain",
       {as_big, none, "Little ambition (ambition 6): content where they are.", CLOSING}},
      {"ambition 7, employed",
       with(employed(5000), std::nullopt, 7, {}),
       5000,
       1,
       "uncertain",
       {as_big, none, CLOSING}},
      {"step down and loyal",
       with(employed(5800), "2027-06-30", {}, 16),
       5000,
       -2,
       "unlikely",
       {down, "Very loyal (loyalty 16).", CLOSING}},
      {"lowest score",
       with(employed(9000), "2030-01-01", 16, 19),
       5000,
       -5,
       "unlikely",
       {big_down, two_years, "Very loyal (loyalty 19).",
        "Ambitious (ambition 16): unlikely to step down.", CLOSING}},
      {"highest score",
       with(employed(1000), "2026-08-01", 16, 10),
       5000,
       4,
       "likely",
       {up, six_months, "Ambitious (ambition 16), and this would be no step down.", CLOSING}},
  };
  for (const Case& c : cases) {
    // Puts the case name into a failure message. The checks below are EXPECT, so one failing case
    // doesn't hide the ones after it.
    SCOPED_TRACE(c.name);
    const Assessment a = assess(c.in, target(c.target_reputation), std::string(TODAY));
    EXPECT_EQ(a.state, "scored");
    EXPECT_EQ(a.score, c.score);
    EXPECT_EQ(a.tier, c.tier);
    EXPECT_EQ(a.club_name, "Westford Town");
    EXPECT_EQ(a.reasons, c.reasons);
  }
}

// The contract ends 17 days after TODAY and would add a point if the date were known. Without a
// date the model words it as not recorded, even though the inputs do hold a contract end.
TEST(StaffInterest, WithoutAGameDateTheContractIsNotRecorded) {
  const Inputs in = with(employed(5000), "2026-08-01", {}, {});
  EXPECT_EQ(assess(in, target(), std::nullopt).reasons,
            (Texts{"Westford Town is at least as big as their club.", "Contract end not recorded.",
                   CLOSING}));
  // A game date that does not read gives no contract sentence at all.
  EXPECT_EQ(assess(in, target(), std::string("15/07/2026")).reasons,
            (Texts{"Westford Town is at least as big as their club.", CLOSING}));
}

TEST(StaffInterest, DaysUntil) {
  EXPECT_EQ(days_until("2026-07-15", "2027-01-14"), 183);
  EXPECT_EQ(days_until("2027-01-14", "2026-07-15"), -183);
  // 2028 is a leap year, so 29 February lies between the two dates and makes it 2 days, not 1.
  EXPECT_EQ(days_until("2028-02-28", "2028-03-01"), 2);
  // Only the first ten bytes are read, so a time of day after the date changes nothing.
  EXPECT_EQ(days_until("2026-07-15", "2026-07-15 12:00"), 0);
  // A month of one digit makes the text nine characters long, which doesn't read as a date. The
  // rule table has the same text as a contract end, where it adds no sentence.
  EXPECT_EQ(days_until("2026-07-15", "2027-6-30"), std::nullopt);
  EXPECT_EQ(days_until("", "2026-07-15"), std::nullopt);
  EXPECT_EQ(days_until("2026-07-15", "2026/07/15"), std::nullopt);
}

class StaffInterestSql : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so rows added in one test don't reach another.
  // "T" is the usual target, "C" a smaller club for people to work at, and "Z" has a reputation of
  // 0, which club() leaves empty.
  StaffInterestSql() : fixture_(":memory:") {
    fixture_.club({{"uid", "T"}, {"name", "Westford Town"}, {"reputation", int64_t{5000}}});
    fixture_.club({{"uid", "C"}, {"name", "Small"}, {"reputation", int64_t{3000}}});
    fixture_.club({{"uid", "Z"}, {"name", "Zero"}, {"reputation", int64_t{0}}});
  }
  SnapshotFixture fixture_;
};

TEST_F(StaffInterestSql, ClubReadsItsRow) {
  Result<Club> found = club(fixture_.db(), "T");
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->name, "Westford Town");
  EXPECT_EQ(found->uid, "T");
  EXPECT_EQ(found->reputation, 5000.0);
  EXPECT_EQ(club(fixture_.db(), "Z")->reputation, std::nullopt);
  Result<Club> missing = club(fixture_.db(), "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "NOT_FOUND");
  EXPECT_EQ(missing.error().text(), "That club is not in this snapshot");

  // Both rows exist, so the errors below have to be DATABASE and not NOT_FOUND: a NULL name is
  // thrown by club() itself, and 12.5 is refused when the reputation is read as an integer.
  fixture_.club({{"uid", "N"}, {"name", nullptr}, {"name_key", "n"}});
  fixture_.club({{"uid", "R"}, {"name", "Real"}, {"reputation", 12.5}});
  EXPECT_EQ(club(fixture_.db(), "N").error().code(), "DATABASE");
  EXPECT_EQ(club(fixture_.db(), "R").error().code(), "DATABASE");
}

// Crosses five club uids, five personalities and five contract ends into 125 staff rows, then
// scores them against two targets, with and without a game date. The uid "gone" has no club row,
// so the reputation subquery gives NULL for it, while nullptr leaves the column unset.
TEST_F(StaffInterestSql, FunctionEqualsTheModelRowByRow) {
  const char* personalities[] = {nullptr, R"({"ambition": 16, "loyalty": 16})",
                                 R"({"ambition": 3})", R"({"loyalty": 17})", "{}"};
  const char* contracts[] = {nullptr, "2026-09-01", "2027-01-15", "2030-06-30", "2027-6-30"};
  int n = 0;
  for (const char* club_uid : {static_cast<const char*>(nullptr), "T", "C", "Z", "gone"})
    for (const char* personality : personalities)
      for (const char* contract : contracts) {
        Row row{{"uid", std::to_string(++n)}};
        if (club_uid) row.set("club_uid", std::string(club_uid));
        if (personality) row.set("personality_json", std::string(personality));
        if (contract) row.set("contract_end", std::string(contract));
        // Makes 17 of the 125 rows unattached. As 7 and 5 share no factor, these rows fall on each
        // of the five contract values in turn and not on the same one.
        if (n % 7 == 0) row.set("employed", int64_t{0});
        fixture_.staff(row);
      }
  fixture_.commit();
  qv::sqlite::Connection& db = fixture_.db();
  // Changing the target moves the own-club rows as well: people at "C" are scored against "T" but
  // give NULL when "C" is the target.
  for (const char* uid : {"T", "C"}) {
    for (const std::optional<std::string>& today :
         {std::optional<std::string>(TODAY), std::optional<std::string>()}) {
      // Registering again is allowed at this point because stmt belongs to the loop body, so the
      // one from the round before is already gone.
      ASSERT_TRUE(register_function(db, *club(db, uid), today));
      // The column list goes in twice, as the function's arguments and as plain columns, so both
      // routes see the same values of the same row. The uid is column 0 and the score column 1,
      // which is why read_inputs starts at 2.
      auto stmt = db.prepare(fmt::format("SELECT uid, vm_staff_interest({0}), {0} FROM staff",
                                         STAFF_INTEREST_COLUMNS));
      int rows = 0;
      while (stmt.step()) {
        const Assessment a = assess(read_inputs(stmt, 2), *club(db, uid), today);
        // Compares optionals, so a NULL from SQL has to meet an empty score. A score of 0 would
        // not pass for the person's own club.
        EXPECT_EQ(stmt.column_opt_int(1), a.score) << stmt.column_text(0) << " against " << uid;
        ++rows;
      }
      // Without this count the test would pass if the query returned no rows.
      EXPECT_EQ(rows, n);
    }
  }
}

TEST_F(StaffInterestSql, WrongArgumentTypesFailTheStatement) {
  fixture_.staff({{"uid", "1"}, {"club_uid", "C"}, {"personality_json", R"({"ambition": 16.5})"}});
  fixture_.commit();
  qv::sqlite::Connection& db = fixture_.db();
  ASSERT_TRUE(register_function(db, *club(db, "T"), std::string(TODAY)));
  // Steps through the whole result inside capture, because the function runs while rows are
  // stepped; an error raised there comes back as a Result the test can inspect.
  auto run = [&](const std::string& args) {
    return capture([&] {
      auto stmt = db.prepare("SELECT vm_staff_interest(" + args + ") FROM staff");
      while (stmt.step()) {
      }
    });
  };
  Result<void> real = run(std::string(STAFF_INTEREST_COLUMNS));
  ASSERT_FALSE(real);
  EXPECT_EQ(real.error().code(), "DATABASE");
  // Each of these three calls has one argument of the wrong type: an integer as the club uid, a
  // text as the employed flag and a blob as the contract end.
  EXPECT_EQ(run("1, 7, 3000, NULL, NULL, NULL").error().code(), "DATABASE");
  EXPECT_EQ(run("'1', 'C', 3000, NULL, NULL, NULL").error().code(), "DATABASE");
  EXPECT_EQ(run("1, 'C', 3000, x'00', NULL, NULL").error().code(), "DATABASE");
  // NULL is accepted in each position, since the inputs are optional and a NULL employed flag
  // reads as out of work.
  EXPECT_TRUE(run("NULL, NULL, NULL, NULL, NULL, NULL"));
}

TEST_F(StaffInterestSql, ARegistrationReplacesTheLast) {
  fixture_.staff({{"uid", "1"}, {"club_uid", "C"}});
  fixture_.commit();
  qv::sqlite::Connection& db = fixture_.db();
  // Prepares a new statement on each call and drops it on return, so none is open when the
  // function is registered a second time.
  auto score = [&] {
    auto stmt =
        db.prepare(fmt::format("SELECT vm_staff_interest({}) FROM staff", STAFF_INTEREST_COLUMNS));
    stmt.step();
    return stmt.column_opt_int(0);
  };
  ASSERT_TRUE(register_function(db, *club(db, "T"), std::string(TODAY)));
  EXPECT_EQ(score(), 2);  // a clear step up: 5000 against 3000
  ASSERT_TRUE(register_function(db, *club(db, "C"), std::string(TODAY)));
  EXPECT_EQ(score(), std::nullopt);  // the person's own club
}

class StaffInterestCommand : public ::testing::Test {
 protected:
  StaffInterestCommand() {
    harness_.use(std::make_shared<staff::StaffCommands>(harness_.services().models));
  }
  // Closes the fixture before its file is added as a snapshot, then writes the game date straight
  // into that snapshot's row. stmt is declared after catalog, so it is destroyed first, while
  // catalog is still held.
  void activate(SnapshotFixture& fixture, std::optional<std::string> game_date) {
    fixture.close();
    const std::string id = harness_.add_snapshot(fixture.file());
    auto catalog = harness_.state().catalog.lock();
    auto stmt = catalog->prepare("UPDATE snapshots SET game_date = ?1 WHERE id = ?2");
    stmt.bind(1, game_date).bind(2, id).run();
  }
  // Calls reset_active before the command, so that a call doesn't start from what the one before
  // it left active.
  qv::testing::CommandOutcome call(const std::string& uid, const std::string& club_uid) {
    harness_.state().reset_active();
    return harness_.call("staff_interest", Json{{"uid", uid}, {"clubUid", club_uid}}.dump());
  }
  qv::testing::CommandHarness harness_;
};

TEST_F(StaffInterestCommand, RepliesTheAssessment) {
  SnapshotFixture fixture(harness_.data_folder() / "s.sqlite");
  fixture.club({{"uid", "T"}, {"name", "Westford Town"}, {"reputation", int64_t{5000}}});
  fixture.club({{"uid", "C"}, {"name", "Small"}, {"reputation", int64_t{3000}}});
  fixture.staff({{"uid", "1"},
                 {"club_uid", "C"},
                 {"contract_end", "2026-10-01"},
                 {"personality_json", R"({"ambition": 16, "loyalty": 9})"}});
  fixture.staff({{"uid", "2"}, {"club_uid", "C"}, {"personality_json", R"({"ambition": 16.5})"}});
  activate(fixture, "2026-07-15");

  // The 4 is made up of 2 for a gap of 2000, 1 for a contract ending in 78 days and 1 for ambition
  // 16. Loyalty 9 is below the limit of 16 and adds no sentence.
  const qv::testing::CommandOutcome scored = call("1", "T");
  ASSERT_TRUE(scored.ok()) << scored;
  EXPECT_EQ(scored.reply,
            R"({"state":"scored","score":4,"tier":"likely","clubName":"Westford Town","reasons":[)"
            R"("Westford Town is a clear step up from their club.","Contract ends within six )"
            R"(months.","Ambitious (ambition 16), and this would be no step down.",)"
            R"("Not assessed: wage demands, the job offered, and FM's own interest )"
            R"(calculation."]})");
  // Compares the keys of the live reply with those of the stored staff_interest example, so the
  // example has to be updated when a key is added or renamed.
  const auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  EXPECT_EQ(qv::testing::key_differences(
                scored.reply_json(), fixtures->example("staff_interest")->reply, "staff_interest"),
            std::vector<std::string>{});

  EXPECT_EQ(call("1", "C").reply_json()["state"], "own");
  // This person's ambition is 16.5. The strict read refuses it and the command fails, where
  // rounding would have given a score from a value that isn't in the data.
  const qv::testing::CommandOutcome wrong_type = call("2", "T");
  ASSERT_EQ(wrong_type.kind, qv::testing::CommandOutcome::Kind::error) << wrong_type;
  EXPECT_EQ(wrong_type.error["code"], "DATABASE");
}

TEST_F(StaffInterestCommand, Refusals) {
  // Made before a snapshot is added, so the refusal comes from the missing snapshot and not from
  // the uids.
  const Json no_snapshot = call("1", "T").error;
  EXPECT_EQ(no_snapshot["code"], "NO_SNAPSHOT");
  EXPECT_EQ(no_snapshot["message"], "Load a saved game to begin");

  SnapshotFixture fixture(harness_.data_folder() / "s.sqlite");
  fixture.club({{"uid", "T"}, {"name", "Westford Town"}});
  fixture.staff({{"uid", "1"}});
  activate(fixture, std::nullopt);
  // Both uids are wrong here. The club is reported because assess_member looks it up before the
  // person; the next call has a valid club and so reaches the other message.
  EXPECT_EQ(call("nobody", "nowhere").error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}}));
  EXPECT_EQ(call("nobody", "T").error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That person is not in this snapshot"}}));
  // Unattached, with nothing else known.
  EXPECT_EQ(call("1", "T").reply_json()["score"], 2);
  // A uid sent as a number and not as a string is answered with an outcome of kind text, unlike
  // the refusals above, which carry a code and a message.
  EXPECT_EQ(harness_.call("staff_interest", R"({"uid": 1, "clubUid": "T"})").kind,
            qv::testing::CommandOutcome::Kind::text);
}

}  // namespace
}  // namespace qv::host::staff_interest
