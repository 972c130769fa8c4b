// The club stage: rows built from what each club-level source gave, and the
// guards that turn a failed source into one warning and absent columns.
// The real club_ledger and facility reads over a save are covered by the
// worker's variant end-to-end tests.
#include "importer/rows/club_rows.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/warnings.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::rows {
namespace {

namespace fs = std::filesystem;
using json::Value;

// ELSEWHERE never joins the club map; inputs keyed by it must not produce a row.
constexpr int64_t ATHLETIC = 70, ROVERS = 71, UNITED = 72, ELSEWHERE = 99;

// Builds a club with a raw gender code and no label. With the policy used here, 0 reads as Male, 1
// as Female and 7 as Unknown.
gamesave::ClubRecord club(int64_t uid, std::string name, int gender) {
  gamesave::ClubRecord c;
  c.uid = uid;
  c.name = std::move(name);
  c.gender = gamesave::Coded{std::nullopt, gender};
  return c;
}

// The budgets and wages are the same for every club, so only month and balance tell two finance
// rows apart.
gamesave::FinanceRow finance_row(int64_t uid, qv::Date month, int64_t balance) {
  gamesave::FinanceRow f;
  f.club_uid = uid;
  f.month = month;
  f.balance = balance;
  f.transfer_budget_remaining = 5000000;
  f.transfer_budget_allocated = 6000000;
  f.wage_budget_weekly = 90000;
  f.wage_payroll_weekly = 80000;
  return f;
}

// Holds the policy's real functions, so the gender column is tested with the actual rules and not
// a stub.
const gender_policy::Module GENDER_POLICY{&gender_policy::club_gender,
                                          &gender_policy::resolve_gender};

// A save whose facility records a test sets, or whose facilities fail.
class FacilitySave : public qv::testing::FakeSave {
 public:
  std::vector<gamesave::FacilityRecord> facility_list;
  bool facilities_fail = false;
  std::vector<gamesave::FacilityRecord> facilities() override {
    // This text must come out unchanged behind the topic of the warning.
    if (facilities_fail) throw gamesave::ReaderCheckError("stadium index closing marker not found");
    return facility_list;
  }
};

gamesave::FacilityRecord facility(int64_t uid, gamesave::Coded corporate) {
  gamesave::FacilityRecord f;
  f.club_uid = uid;
  f.corporate_facilities = std::move(corporate);
  return f;
}

// A module folder that holds nothing, so every load by name fails.
class EmptyModuleFolder {
 public:
  EmptyModuleFolder() {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable string
    // and is read back afterwards.
    std::string pattern = (fs::temp_directory_path() / "qv_clubs_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    folders_.emplace(std::vector<fs::path>{dir_});
  }
  ~EmptyModuleFolder() {
    // The folder setting is dropped before the directory is deleted, so the loader is never
    // pointed at a removed folder.
    folders_.reset();
    fs::remove_all(dir_);
  }
  // The load error names the searched folder, which differs on each run, so the expected text has
  // to be put together here.
  std::string missing(std::string_view module) const {
    return "No module named '" + std::string(module) + "' (" + std::string(module) +
           ".so not found in " + dir_.string() + ")";
  }

 private:
  fs::path dir_;
  std::optional<ScopedModuleFolders> folders_;
};

// A background handle whose "leagues" job has a set outcome.
class FixedLeagues : public background::Background {
 public:
  explicit FixedLeagues(background::Job job) : job_(std::move(job)) {}
  bool forked() const noexcept override { return false; }
  background::Job result(std::string_view name, const background::Kwargs&) override {
    // A request for any other job throws, so a wrong name in the code under test fails the test.
    if (name != "leagues") throw background::KeyError(std::string(name));
    ++taken;
    return job_;
  }
  void close() override {}
  int taken = 0;

 private:
  background::Job job_;
};

// Holds three clubs, in uid order 70, 71, 72, with the gender policy set. `save` is declared
// before `run` because `run` is built on it and sees later changes to the save's facility list.
class ClubRowsTest : public ::testing::Test {
 protected:
  ClubRowsTest() : run(save) {
    run.gender_policy = &GENDER_POLICY;
    add(club(ATHLETIC, "Athletic", 0), "Athletic");
    // The label differs from the record's name, which shows that the name columns come from the
    // labels.
    add(club(ROVERS, "Rovers", 1), "Rovers (Women)");
    add(club(UNITED, "Ünited", 7), "Ünited");
  }
  void add(gamesave::ClubRecord c, std::string label) {
    run.labels.emplace(c.uid, std::move(label));
    run.club_order.push_back(c.uid);
    run.clubs.emplace(c.uid, std::move(c));
  }

  FacilitySave save;
  RunState run;
};

// The three clubs cover the cases: Athletic has every source, Rovers only a finance row, United
// nothing beyond its name and gender.
TEST_F(ClubRowsTest, EveryClubOfTheMapGetsItsRowInMapOrder) {
  gamesave::ClubRecord& athletic = run.clubs.at(ATHLETIC);
  athletic.short_name = "Ath";
  athletic.nation_id = 7;
  athletic.reputation = 6500;
  athletic.last_league_position = 3;
  // The parent uid 70 is expected as the text "70", the same form as the club's own id column.
  run.clubs.at(ROVERS).parent_club_uid = ATHLETIC;

  ClubInputs in;
  in.finance.put(ATHLETIC, finance_row(ATHLETIC, {2026, 9, 1}, 1200000));
  // Rovers has no current balance, so its row falls back to the month's -50000.
  in.finance.put(ROVERS, finance_row(ROVERS, {2026, 8, 1}, -50000));
  in.finance.put(ELSEWHERE, finance_row(ELSEWHERE, {2026, 9, 1}, 1));
  // The balance on the game date stands over the month's closing balance.
  in.balance_now.put(ATHLETIC, 1250000);
  in.balance_now.put(ELSEWHERE, 2);
  in.corporate = {{ATHLETIC, "good"}, {ELSEWHERE, "basic"}};
  in.leagues = {{ATHLETIC, "Premier League"}, {ELSEWHERE, "MLS"}};
  // One absent rating inside a present record gives a null in that column alone; the three others
  // keep their values.
  in.facility = {{ATHLETIC, ClubFacilities{17, std::nullopt, 12, 14}}, {ELSEWHERE, {}}};

  const std::vector<ClubRow> rows = build_club_rows(run, in);
  const std::vector<ClubRow> expected = {
      {"70",    "Athletic", "athletic",       "Ath",   "Male",  7,       6500,
       Value(), 3,          "2026-09-01",     1250000, 5000000, 6000000, 90000,
       80000,   "good",     "Premier League", 17,      Value(), 12,      14},
      {"71",  "Rovers (Women)", "rovers (women)", Value(), "Female", Value(), Value(),
       "70",  Value(),          "2026-08-01",     -50000,  5000000,  6000000, 90000,
       80000, Value(),          Value(),          Value(), Value(),  Value(), Value()},
      {"72",    "Ünited", "united", Value(), "Unknown", Value(), Value(),
       Value(), Value(),  Value(),  Value(), Value(),   Value(), Value(),
       Value(), Value(),  Value(),  Value(), Value(),   Value(), Value()},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // Must stop the test on a wrong size, because the loop below indexes 21 columns.
    ASSERT_EQ(rows[i].size(), 21u);
    for (size_t c = 0; c < 21; ++c) EXPECT_EQ(rows[i][c], expected[i][c]) << "column " << c + 1;
  }
}

TEST_F(ClubRowsTest, AnEmptyClubMapGivesNoRows) {
  // This state gets no clubs, and the test sets no gender policy on it, so the builder has to
  // return before it would need one.
  RunState empty(save);
  ClubInputs in;
  in.finance.put(ELSEWHERE, finance_row(ELSEWHERE, {2026, 9, 1}, 1));
  EXPECT_TRUE(build_club_rows(empty, in).empty());
}

TEST_F(ClubRowsTest, AMissingLedgerModuleLeavesNoFinancesAndOneWarning) {
  EmptyModuleFolder folder;
  ClubInputs in;
  // The maps start filled, so the test also shows that a failure clears old entries and does not
  // merely add none.
  in.finance.put(ATHLETIC, finance_row(ATHLETIC, {2026, 9, 1}, 1));
  in.balance_now.put(ATHLETIC, 2);
  // Covers the coded forms: a usable label gives its lower-case text, while the label UNKNOWN and
  // a missing label both give the raw number, as raw:9 and raw:255.
  save.facility_list = {facility(ATHLETIC, {gamesave::Label{"BASIC", 1}, 1}),
                        facility(ROVERS, {gamesave::Label{"UNKNOWN", 0}, 9}),
                        facility(ATHLETIC, {gamesave::Label{"GOOD", 4}, 4}),
                        facility(ELSEWHERE, {std::nullopt, 255})};

  read_club_finances(run, in);
  EXPECT_TRUE(in.finance.empty());
  EXPECT_TRUE(in.balance_now.empty());
  EXPECT_EQ(run.warnings_out, std::vector<std::string>{"Club finances unavailable: " +
                                                       folder.missing("club_ledger")});
  // The corporate facilities read on; the later record of a club stands.
  EXPECT_EQ(in.corporate, (std::unordered_map<int64_t, std::string>{
                              {ATHLETIC, "good"}, {ROVERS, "raw:9"}, {ELSEWHERE, "raw:255"}}));
  // Indexes 9 to 14 are the six finance columns, from the month to the weekly payroll.
  for (const ClubRow& row : build_club_rows(run, in))
    for (size_t c = 9; c < 15; ++c) EXPECT_TRUE(row[c].is_null()) << "column " << c + 1;
}

TEST_F(ClubRowsTest, FailedFacilityReadsAddTheirWarningsInStageOrder) {
  EmptyModuleFolder folder;
  save.facilities_fail = true;
  ClubInputs in;
  // Both maps hold entries beforehand, so the checks for empty maps prove the resets ran.
  in.corporate = {{ATHLETIC, "good"}};
  in.facility = {{ATHLETIC, ClubFacilities{1, 2, 3, 4}}};

  read_club_finances(run, in);
  gamesave::Package no_package;
  // With a package in place, the lookup of the package succeeds and the failure comes from the
  // missing reader_patches module, as the last expected text shows.
  ScopedPackage package(no_package);
  read_club_facilities(run, in);
  EXPECT_TRUE(in.corporate.empty());
  EXPECT_TRUE(in.facility.empty());
  EXPECT_EQ(run.warnings_out,
            (std::vector<std::string>{
                "Club finances unavailable: " + folder.missing("club_ledger"),
                "Corporate facilities unavailable: stadium index closing marker not found",
                "Club facilities unavailable: " + folder.missing("reader_patches")}));
  // Index 15 is the corporate column and 17 to 20 are the ratings. Index 16, the league, belongs
  // to another source and is left out.
  for (const ClubRow& row : build_club_rows(run, in)) {
    EXPECT_TRUE(row[15].is_null());
    for (size_t c = 17; c < 21; ++c) EXPECT_TRUE(row[c].is_null()) << "column " << c + 1;
  }
}

TEST_F(ClubRowsTest, TheLeaguesJobGivesTheLeagueColumnAndItsWarningsAgain) {
  // The same warning is given twice on purpose: both must come through, with no merging of equal
  // texts.
  FixedLeagues bg({to_value(ClubLeagues{{ATHLETIC, "Premier League"}, {ELSEWHERE, "MLS"}}),
                   std::nullopt,
                   {"tables: one table skipped", "tables: one table skipped"}});
  ClubInputs in;
  // The recorder has to exist before take_leagues runs, or the re-issued warnings would not be
  // caught.
  WarningRecorder recorder;
  take_leagues(run, bg, in);
  EXPECT_EQ(bg.taken, 1);
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{"tables: one table skipped", "tables: one table skipped"}));
  // Re-issued warnings go to the recorder and not to the run's own list, which takes only the
  // failure text.
  EXPECT_TRUE(run.warnings_out.empty());
  EXPECT_EQ(in.leagues, (ClubLeagues{{ATHLETIC, "Premier League"}, {ELSEWHERE, "MLS"}}));
  const std::vector<ClubRow> rows = build_club_rows(run, in);
  EXPECT_EQ(rows[0][16], Value("Premier League"));
  // Rovers is missing from the job's map, so its league is null even though the job succeeded.
  EXPECT_TRUE(rows[1][16].is_null());
}

TEST_F(ClubRowsTest, AFailedLeaguesJobLeavesNoLeaguesButItsWarningsStand) {
  // A job can fail and still carry warnings; the two must end up in different places.
  FixedLeagues bg({Value(), "tables: no tables; fixtures: no fixtures", {"fixtures: slot 3"}});
  ClubInputs in;
  // An old entry that must not survive the failure.
  in.leagues = {{ATHLETIC, "stale"}};
  WarningRecorder recorder;
  take_leagues(run, bg, in);
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{"fixtures: slot 3"});
  EXPECT_TRUE(in.leagues.empty());
  EXPECT_EQ(run.warnings_out,
            std::vector<std::string>{
                "League names unavailable: tables: no tables; fixtures: no fixtures"});
  for (const ClubRow& row : build_club_rows(run, in)) EXPECT_TRUE(row[16].is_null());
}

}  // namespace
}  // namespace qv::importer::rows
