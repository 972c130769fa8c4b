/*
 * Checks the human manager readers without a real save. The staff scan and the reconciliation are
 * pure functions, so their tests feed in hand-made tables and records and compare whole results.
 * The identity tests put stub readers into a package and run them over a FakeSave with two small
 * sections; the stubs check what they are handed, and the fake records which sections were entered
 * and how many holds remain open.
 */
#include "importer/readers/human_manager.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::FakeSave;

// Builds one staff row with just the fields human_staff_of reads; the rest keep their defaults.
gamesave::Staff staff(bool human, std::optional<std::string> name, std::optional<int64_t> club_uid,
                      std::optional<std::string> club_name) {
  gamesave::Staff s;
  s.is_human_manager = human;
  s.name = std::move(name);
  s.club_uid = club_uid;
  s.club_name = std::move(club_name);
  return s;
}

TEST(HumanStaffTest, KeepsTheHumanRecordsNameAndClubs) {
  gamesave::StaffTable table;
  table.rows = {
      staff(false, "Somebody Else", 1, "Other FC"),
      staff(true, "", 10, "First Club"),    // empty name: the next one with a name counts
      staff(true, "Alex Example", 11, ""),  // a club without a name adds nothing
      staff(true, "Second Name", std::nullopt, "No Uid"),
      staff(true, std::nullopt, 10, "First Club Again"),
  };
  const HumanStaff got = human_staff_of(table);
  EXPECT_EQ(got.name, "Alex Example");
  // Uid 10 from the first human row counts although that row's name is empty. Club 11 lacks a club
  // name and "No Uid" lacks a uid, so neither appears, while the repeated 10 stays because merging
  // is left to checked_manager.
  EXPECT_EQ(got.clubs, (std::vector<StaffClub>{{10, "First Club"}, {10, "First Club Again"}}));

  gamesave::StaffTable none;
  none.rows = {staff(false, "Not Human", 1, "Club")};
  EXPECT_EQ(human_staff_of(none), HumanStaff{});
}

TEST(HumanStaffTest, PlainFormRoundTripsAndRejectsOtherShapes) {
  const HumanStaff staff_result{"Zoë", {{10, "A"}, {11, "B"}}};
  // Pins the exact text: the writer escapes the non-ASCII letter, and each club is a nested pair.
  EXPECT_EQ(json::write(to_value(staff_result)), R"(["Zo\u00eb", [[10, "A"], [11, "B"]]])");
  EXPECT_EQ(human_staff_from_value(to_value(staff_result)), staff_result);
  // The default value has no name and no clubs, so this covers a null name and an empty list.
  EXPECT_EQ(human_staff_from_value(to_value(HumanStaff{})), HumanStaff{});

  // In order: not a list, a list of one instead of a pair, a club without its name, and a club uid
  // given as text instead of a number.
  const std::vector<json::Value> bad = {
      json::Value("text"),
      json::List{json::Value()},
      json::List{json::Value(), json::List{json::List{10}}},
      json::List{json::Value(), json::List{json::List{"10", "A"}}},
  };
  for (const json::Value& value : bad)
    EXPECT_THROW(human_staff_from_value(value), TypeError) << json::write(value);
}

TEST(CheckedManagerTest, ReconcilesContractAndStaffRecords) {
  const ManagerRecord contract{"100", "Contract FC", "Alex Example", "77"};
  struct Case {
    const char* what;
    std::optional<ManagerRecord> manager;
    std::vector<StaffClub> clubs;
    CheckedManager expected;
  };
  // The cases cover each way out of checked_manager: nothing to check, a matching club, a single
  // replacement with and without a warning, and several clubs that do not match. Warnings are
  // compared word for word, so rewording one means changing it here too.
  const std::vector<Case> cases = {
      {"no staff clubs: unchecked", contract, {}, {contract, std::nullopt}},
      {"no staff clubs, no record", std::nullopt, {}, {std::nullopt, std::nullopt}},
      {"record's club among several staff clubs",
       contract,
       {{200, "Other"}, {100, "Contract FC"}, {300, "Third"}},
       {contract, std::nullopt}},
      {"no record, one staff club",
       std::nullopt,
       {{200, "Staff FC"}},
       {ManagerRecord{"200", "Staff FC", std::nullopt, std::nullopt}, std::nullopt}},
      {"record for another club, one staff club (named twice, first name wins)",
       contract,
       {{200, "Staff FC"}, {200, "Staff FC Renamed"}},
       {ManagerRecord{"200", "Staff FC", "Alex Example", "77"},
        "Managed club taken from the staff record (Staff FC), not the contract records "
        "(Contract FC)"}},
      {"two other staff clubs",
       contract,
       {{200, "A"}, {300, "B"}},
       {std::nullopt,
        "Managed club unavailable: contract records name Contract FC, the staff record names 2 "
        "other clubs"}},
      {"no record, two staff clubs",
       std::nullopt,
       {{200, "A"}, {300, "B"}, {200, "A"}},
       {std::nullopt,
        "Managed club unavailable: contract records name None, the staff record names 2 other "
        "clubs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checked_manager(c.manager, c.clubs), c.expected);
  }
}

// The package's human selector and staff header readers over two sections.
class HumanIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stubs capture the fixture and read its members when called, so a test can change
    // selector_, header_ or values_ after SetUp and the next call sees the new value.
    managed_.first_human_selector = [this](gamesave::ByteView humans, const gamesave::HumansLayout&,
                                           std::string_view source) -> std::optional<uint32_t> {
      // Copied because the view points at a buffer local to the code under test, which is gone by
      // the time the test looks.
      selector_input_.assign(humans.begin(), humans.end());
      selector_source_ = source;
      // Exactly one hold: the selector reader must run while humans is still held and before
      // game_db is entered.
      EXPECT_EQ(save_->ctx.holds_open, 1);
      return selector_;
    };
    staff_.find_staff_layouts = [](const gamesave::SectionSchemas&, std::string_view) {
      return gamesave::StaffLayouts{};
    };
    staff_.locate_human_header = [this](gamesave::ByteView db, uint32_t selector,
                                        const gamesave::StaffLayout&) -> std::optional<int64_t> {
      // The two fake sections differ in length, 4 bytes against 3, so the size shows that game_db
      // was passed and not humans.
      EXPECT_EQ(db.size(), 3u);
      EXPECT_EQ(selector, 5u);
      return header_;
    };
    staff_.header_reader = [](const gamesave::StaffLayout&) { return gamesave::HeaderReader{}; };
    staff_.header_values = [this](gamesave::ByteView, int64_t header, const gamesave::HeaderReader&,
                                  const gamesave::StaffLayout&) {
      EXPECT_EQ(header, 40);
      return values_;
    };
    // The package only points at these members, so a test can edit a module in place or detach it
    // by setting the pointer to null.
    package_.managed = &managed_;
    package_.staff = &staff_;

    save_ = std::make_unique<FakeSave>();
    save_->ctx.sections = {{"humans", {1, 2, 3, 4}}, {"game_db", {9, 9, 9}}};
  }

  HumanIdentity identity(bool need_name, const StaffNameFunction& staff_name) {
    return human_identity(package_, *save_, need_name, staff_name);
  }

  gamesave::ManagedModule managed_;
  gamesave::StaffModule staff_;
  gamesave::Package package_;
  std::unique_ptr<FakeSave> save_;
  std::optional<uint32_t> selector_ = 5;
  std::optional<int64_t> header_ = 40;
  // Only the first value becomes the uid; the 8 and 9 show that the others are ignored.
  std::vector<int64_t> values_ = {1234, 8, 9};
  std::vector<uint8_t> selector_input_;
  std::string selector_source_;
};

TEST_F(HumanIdentityTest, FindsTheUidAndAsksForTheName) {
  int calls = 0;
  // The lambda counts its calls, so the test can tell whether the name was really asked for.
  EXPECT_EQ(identity(true, [&] { return ++calls, std::optional<std::string>("Alex"); }),
            (HumanIdentity{"1234", "Alex"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(selector_input_, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(selector_source_, "save");
  EXPECT_EQ(save_->ctx.entered, (std::vector<std::string>{"humans", "game_db"}));
  EXPECT_EQ(save_->ctx.holds_open, 0);

  // With need_name false the name function must not run, even though one is given, so the count
  // stays at 1.
  EXPECT_EQ(identity(false, [&] { return ++calls, std::optional<std::string>("Alex"); }),
            (HumanIdentity{"1234", std::nullopt}));
  EXPECT_EQ(calls, 1);
}

TEST_F(HumanIdentityTest, AnyProblemGivesAnEmptyIdentity) {
  const StaffNameFunction name = [] { return std::optional<std::string>("Alex"); };

  selector_ = std::nullopt;
  EXPECT_EQ(identity(true, name), HumanIdentity{});
  // Compared before any other lookup in this test, because the fake keeps adding to this list.
  EXPECT_EQ(save_->ctx.entered, std::vector<std::string>{"humans"});  // game_db never entered
  selector_ = 5;

  header_ = std::nullopt;
  EXPECT_EQ(identity(true, name), HumanIdentity{});
  header_ = 40;

  // The header is found but yields no values, so reading the first one throws while game_db is
  // held.
  values_.clear();
  EXPECT_EQ(identity(true, name), HumanIdentity{});
  values_ = {1234};

  // The uid 1234 has been found by this point, yet a failing name function discards it as well.
  EXPECT_EQ(identity(true,
                     []() -> std::optional<std::string> {
                       throw std::runtime_error("the staff job failed");
                     }),
            HumanIdentity{});

  // Reached only after the header is found, so this failure also comes while game_db is held.
  staff_.header_reader = nullptr;  // a reader the package lacks
  EXPECT_EQ(identity(true, name), HumanIdentity{});
  // A missing module is noticed before any section is entered, so the reader removed above plays
  // no part here.
  package_.staff = nullptr;
  EXPECT_EQ(identity(true, name), HumanIdentity{});
  // Covers all the calls above, including those that failed in the middle of a hold: every hold
  // was given back.
  EXPECT_EQ(save_->ctx.holds_open, 0);
}

}  // namespace
}  // namespace qv::importer
