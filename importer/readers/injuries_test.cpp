#include "importer/readers/injuries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "gamesave/scan.hpp"
#include "importer/readers/packed.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;

struct Entry {
  uint32_t reference = 0;
  uint32_t back = 0;
  uint32_t milestone = 0;
  uint8_t kind = 1;
  uint8_t index = 0;
};

uint32_t packed(int year, int month, int day) {
  return gamesave::pack_date(Date{year, month, day});
}

Bytes& entries(Bytes& b, const std::vector<Entry>& list) {
  b.u32(static_cast<uint32_t>(list.size()));
  for (const Entry& e : list)
    b.u8(e.kind).u32(e.milestone).u32(e.back).u32(e.reference).u8(e.index);
  return b;
}

std::vector<uint8_t> section(const std::vector<Entry>& first, const std::vector<Entry>& second) {
  Bytes b;
  b.fill(12, 0xAB);  // header bytes are never read
  entries(b, first);
  entries(b, second);
  return b.data();
}

// Persons 10, 11 and 12 are the players 1000, 1001 and 1002.
PersonMap persons() {
  PersonMap map;
  for (int64_t i = 0; i < 3; ++i) map.add(10 + i, 1000 + i);
  return map;
}

const Date GAME_DATE{2026, 8, 1};

std::string failure(const std::vector<uint8_t>& bytes, std::optional<Date> game_date = GAME_DATE) {
  try {
    read_current_injuries(bytes, persons(), game_date);
  } catch (const std::exception& e) {
    return std::string(class_name_of(e)) + ": " + e.what();
  }
  return "no failure";
}

TEST(CurrentInjuriesTest, KeepsInjuriesThatEndAfterTheGameDate) {
  const uint32_t sep1 = packed(2026, 9, 1), sep9 = packed(2026, 9, 9);
  // References are person index plus 1: 11 is player 1000, 12 is 1001, 13 is 1002.
  const std::vector<Entry> first = {
      {11, sep1, packed(2026, 8, 15)},  // injured: kept with its milestone
      {13, sep1, packed(2026, 8, 10)},  // 1002's first injury
      {13, sep9, 0},                    // a later return replaces it
      {11, packed(2026, 8, 1)},         // back on the game date: fit, and it does not replace
      {99, sep9},                       // no such person
      {0, sep9},                        // reference 0 names nobody
      {11, 0},                          // return date does not decode
  };
  const std::vector<Entry> second = {
      {12, packed(2026, 10, 1), 0},    // milestone does not decode: kept without it
      {13, sep9, packed(2026, 8, 2)},  // same return as the stored one: the first stays
      {11, packed(2026, 7, 1)},        // already back
  };
  const CurrentInjuries got = read_current_injuries(section(first, second), persons(), GAME_DATE);
  const CurrentInjuries want = {
      {1000, {Date{2026, 8, 15}, Date{2026, 9, 1}}},
      {1001, {std::nullopt, Date{2026, 10, 1}}},
      {1002, {std::nullopt, Date{2026, 9, 9}}},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(read_current_injuries(section({}, {}), persons(), GAME_DATE).empty());
}

TEST(CurrentInjuriesTest, ToleratesFewUnfitEntries) {
  // Unfit forms: another kind, an index byte above 7. Fit entries name
  // nobody, so they are skipped without being counted.
  struct Case {
    int total;
    int unfit;
    bool passes;
  };
  const std::vector<Case> cases = {{10, 10, true},    {11, 11, false},   {1099, 11, false},
                                   {1100, 11, true},  {1100, 12, false}, {2000, 20, true},
                                   {2000, 21, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unfit) + " of " + std::to_string(c.total));
    std::vector<Entry> first, second;
    for (int i = 0; i < c.total; ++i) {
      Entry e{99, packed(2026, 9, 1)};
      if (i < c.unfit) {
        if (i % 3 == 0) e.kind = 0;
        if (i % 3 == 1) e.kind = 2;
        if (i % 3 == 2) e.index = INJURY_MAX_INDEX + 1;
      }
      // Unfit entries in both arrays count together.
      (i % 2 ? second : first).push_back(e);
    }
    const std::string got = failure(section(first, second));
    if (c.passes) {
      EXPECT_EQ(got, "no failure");
    } else {
      EXPECT_EQ(got, "ValueError: " + std::to_string(c.unfit) + " of " + std::to_string(c.total) +
                         " injury entries do not fit the expected layout");
    }
  }
  // The index byte 7 is still fit.
  Entry seven{11, packed(2026, 9, 1)};
  seven.index = INJURY_MAX_INDEX;
  EXPECT_EQ(read_current_injuries(section({seven}, {}), persons(), GAME_DATE).size(), 1u);
}

TEST(CurrentInjuriesTest, RefusesCountsThatRunPastTheSection) {
  const std::string past = "ValueError: injury array runs past the section";
  const Entry fit{11, packed(2026, 9, 1)};

  // Entries that end exactly at the section's end fit.
  EXPECT_EQ(failure(section({fit}, {fit})), "no failure");

  // A count one entry too long, in the first array and in the second.
  Bytes first_long;
  first_long.fill(12).u32(2).u8(1).fill(13).u32(0);
  EXPECT_EQ(failure(first_long.data()), past);
  std::vector<uint8_t> second_long = section({fit}, {fit});
  second_long.pop_back();
  EXPECT_EQ(failure(second_long), past);  // even though the first array was valid

  // The largest count cannot wrap around.
  Bytes huge;
  huge.fill(12).u32(0xFFFFFFFF).fill(64);
  EXPECT_EQ(failure(huge.data()), past);

  // A count that cannot be read is the byte reader's error.
  EXPECT_EQ(failure(std::vector<uint8_t>(15)).rfind("StructError: ", 0), 0u);
  std::vector<uint8_t> no_second = section({fit}, {});
  no_second.resize(no_second.size() - 2);
  EXPECT_EQ(failure(no_second).rfind("StructError: ", 0), 0u);
}

TEST(CurrentInjuriesTest, NeedsTheGameDateOnlyForEntriesThatReachIt) {
  const Entry unknown{99, packed(2026, 9, 1)};
  const Entry undated{11, 0};
  EXPECT_EQ(failure(section({unknown, undated}, {}), std::nullopt), "no failure");
  EXPECT_EQ(failure(section({unknown, {11, packed(2026, 9, 1)}}, {}), std::nullopt),
            "ValueError: the save has no game date to compare injury return dates with");
}

TEST(CurrentInjuriesTest, ReadsTheOpenSave) {
  qv::testing::FakeSave save;
  save.add_record(100, 1000, 10);
  save.add_record(200, 1009, 11);
  save.add_record(300, 1001, 11);  // a person index met twice: the later player wins
  save.ctx.info_value.game_date = GAME_DATE;
  save.ctx.set_section("injury_manager", section({{12, packed(2026, 9, 1)}}, {}));
  const CurrentInjuries got = current_injuries(save);
  EXPECT_EQ(got, (CurrentInjuries{{1001, {std::nullopt, Date{2026, 9, 1}}}}));
  EXPECT_EQ(save.ctx.holds_open, 0);

  save.ctx.set_section("injury_manager", section({{12, 0, 0, 3}}, {}));  // one unfit: passes
  EXPECT_TRUE(current_injuries(save).empty());
  save.ctx.set_section("injury_manager", std::vector<uint8_t>(13));
  EXPECT_THROW(current_injuries(save), StructError);
  EXPECT_EQ(save.ctx.holds_open, 0);  // left on failure too

  qv::testing::FakeSave bare;
  EXPECT_THROW(current_injuries(bare), gamesave::CorruptSaveError);  // no such section
}

}  // namespace
}  // namespace qv::importer
