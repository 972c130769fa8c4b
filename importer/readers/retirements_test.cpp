#include "importer/readers/retirements.hpp"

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

struct Plan {
  uint32_t reference = 0;
  uint32_t date = 0;
  uint8_t kind = 2;
};

uint32_t packed(int year, int month, int day) {
  return gamesave::pack_date(Date{year, month, day});
}

void put_list(Bytes& b, const std::vector<Plan>& list) {
  b.u32(static_cast<uint32_t>(list.size()));
  for (const Plan& p : list) b.u8(p.kind).u32(p.reference).fill(8, 0xCD).u32(p.date).fill(7, 0xCD);
}

// The section with `lead` lead entries, each with `marker` as its first byte.
std::vector<uint8_t> section(const std::vector<Plan>& pending, const std::vector<Plan>& announced,
                             uint32_t lead = 2, uint8_t marker = 1) {
  Bytes b;
  b.fill(8, 0xEE).u32(lead);
  for (uint32_t i = 0; i < lead; ++i) b.u8(marker).fill(9, 0xEE);
  b.fill(4, 0xEE);
  put_list(b, pending);
  put_list(b, announced);
  return b.data();
}

PersonMap persons() {
  PersonMap map;
  for (int64_t i = 0; i < 4; ++i) map.add(20 + i, 2000 + i);  // reference 21 is player 2000
  return map;
}

std::string failure(const std::vector<uint8_t>& bytes) {
  try {
    read_retirement_plans(bytes, persons());
  } catch (const std::exception& e) {
    return std::string(class_name_of(e)) + ": " + e.what();
  }
  return "no failure";
}

TEST(RetirementPlansTest, AnnouncedBeatsPendingThenTheEarlierDate) {
  const std::vector<Plan> pending = {
      {21, packed(2027, 6, 30)},  // 2000: replaced by his announced plan, though it is later
      {22, packed(2027, 6, 30)},  // 2001: two pending plans, the earlier wins
      {22, packed(2027, 3, 1)},
      {22, packed(2027, 5, 1)},
      {23, packed(2020, 1, 1)},   // 2002: a date long past is kept as it is
      {24, 0},                    // date does not decode
      {99, packed(2027, 6, 30)},  // no such person
      {0, packed(2027, 6, 30)},
  };
  const std::vector<Plan> announced = {
      {21, packed(2027, 12, 31)},
      {24, packed(2028, 6, 30)},  // 2003: two announced plans, the earlier wins
      {24, packed(2028, 1, 31)},
      {24, packed(2028, 3, 31)},
  };
  const RetirementPlans want = {
      {2000, {Date{2027, 12, 31}, true}},
      {2001, {Date{2027, 3, 1}, false}},
      {2002, {Date{2020, 1, 1}, false}},
      {2003, {Date{2028, 1, 31}, true}},
  };
  EXPECT_EQ(read_retirement_plans(section(pending, announced), persons()), want);
  EXPECT_TRUE(read_retirement_plans(section({}, {}), persons()).empty());
}

TEST(RetirementPlansTest, FindsTheListsAfterTheLeadBlock) {
  const std::vector<Plan> one = {{21, packed(2027, 6, 30)}};
  const RetirementPlans want = {{2000, {Date{2027, 6, 30}, false}}};
  // No lead entries: the first count lies at 16.
  const std::vector<uint8_t> bare = section(one, {}, 0);
  ASSERT_EQ(bare[16], 1);
  EXPECT_EQ(read_retirement_plans(bare, persons()), want);
  EXPECT_EQ(read_retirement_plans(section(one, {}, 5), persons()), want);
}

TEST(RetirementPlansTest, RefusesLayoutsItDoesNotKnow) {
  const std::string lead = "ValueError: retirement lead list does not fit the expected layout";
  const std::string list = "ValueError: retirement list runs past the section";
  const Plan fit{21, packed(2027, 6, 30)};

  EXPECT_EQ(failure(section({fit}, {}, 3, 0)), lead);  // a lead entry without its marker
  std::vector<uint8_t> one_bad = section({fit}, {}, 3);
  one_bad[12 + 2 * RETIREMENT_LEAD_STRIDE] = 7;  // the last of three
  EXPECT_EQ(failure(one_bad), lead);
  Bytes lead_past;
  lead_past.fill(8).u32(3).fill(30);  // the 4 bytes after the lead block are missing
  EXPECT_EQ(failure(lead_past.data()), lead);
  Bytes lead_ends;
  lead_ends.fill(8).u32(0).fill(4);  // the lead block fits, the first count is missing
  EXPECT_EQ(failure(lead_ends.data()).rfind("StructError: ", 0), 0u);
  EXPECT_EQ(failure(std::vector<uint8_t>(11)).rfind("StructError: ", 0), 0u);

  std::vector<uint8_t> short_first = section({fit, fit}, {});
  short_first.resize(short_first.size() - 4 - 1);
  EXPECT_EQ(failure(short_first), list);
  std::vector<uint8_t> short_second = section({fit}, {fit});
  short_second.pop_back();
  EXPECT_EQ(failure(short_second), list);
  Bytes huge;
  huge.fill(8).u32(0).fill(4).u32(0xFFFFFFFF).fill(48);
  EXPECT_EQ(failure(huge.data()), list);

  // One entry of another kind fails the whole read, even after valid ones.
  EXPECT_EQ(failure(section({fit}, {fit, {22, packed(2027, 1, 1), 1}})),
            "ValueError: retirement entry 1 does not fit the expected layout");
  EXPECT_EQ(failure(section({{0, 0, 0}}, {})),
            "ValueError: retirement entry 0 does not fit the expected layout");
}

TEST(RetirementPlansTest, CapsEveryCountAtOneHundredThousand) {
  // The cap holds even when the bytes for the extra entry are there.
  for (const uint32_t lead : {100000u, 100001u}) {
    SCOPED_TRACE(lead);
    const std::vector<uint8_t> bytes = section({}, {}, lead);
    EXPECT_EQ(failure(bytes), lead == 100000u
                                  ? "no failure"
                                  : "ValueError: retirement lead list does not fit the expected "
                                    "layout");
  }
  for (const size_t count : {size_t{100000}, size_t{100001}}) {
    SCOPED_TRACE(count);
    const std::vector<Plan> many(count, Plan{99, packed(2027, 6, 30)});
    EXPECT_EQ(failure(section({}, many)),
              count == 100000 ? "no failure" : "ValueError: retirement list runs past the section");
  }
}

TEST(RetirementPlansTest, ReadsTheOpenSave) {
  qv::testing::FakeSave save;
  save.add_record(100, 2000, 20);
  save.ctx.set_section("retirement_manager", section({}, {{21, packed(2027, 6, 30)}}));
  EXPECT_EQ(retirement_plans(save), (RetirementPlans{{2000, {Date{2027, 6, 30}, true}}}));
  save.ctx.set_section("retirement_manager", section({{21, 0, 9}}, {}));
  EXPECT_THROW(retirement_plans(save), ValueError);
  EXPECT_EQ(save.ctx.holds_open, 0);
}

}  // namespace
}  // namespace qv::importer
