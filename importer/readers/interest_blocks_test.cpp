#include "importer/readers/interest_blocks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/scan.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using List = std::optional<std::vector<uint32_t>>;

const uint32_t JUL1 = gamesave::pack_date(Date{2026, 7, 1}, 3);

// `before`, the count, the indexes, two bytes never read, then the tail: its
// date, one byte of any value and the packed 1 January 1900 twice.
std::vector<uint8_t> block(const std::vector<uint8_t>& before, uint16_t count,
                           const std::vector<uint32_t>& indexes, uint32_t date = JUL1) {
  Bytes b;
  b.raw(before).u16(count);
  for (const uint32_t i : indexes) b.u32(i);
  b.u16(0xBEEF).u32(date).u8(0x99);
  b.u32(0x076C0001).u32(0x076C0001);
  return b.data();
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 01 and then fifteen bytes in 1 to 20, the other accepted form before a count.
std::vector<uint8_t> run(uint8_t odd_one = 7) {
  std::vector<uint8_t> r = {1};
  for (int i = 0; i < 15; ++i) r.push_back(static_cast<uint8_t>(1 + i));
  r[9] = odd_one;
  return r;
}

TEST(InterestInRecordTest, FindsTheListBeforeATail) {
  const std::vector<uint32_t> three = {1, 5, 9};
  std::vector<uint8_t> not_opened = run();
  not_opened[0] = 2;
  const std::vector<uint8_t> bare_tail = block({}, 0, {});
  struct Case {
    std::string name;
    std::vector<uint8_t> record;
    List want;
    size_t club_count = 10;
  };
  const std::vector<Case> cases = {
      // The last index is below 256, so a count of 0 also fits at this tail;
      // the longer list is the one the tail closes.
      {"list", block({0xAA, 0x00}, 3, three), three},
      {"list of one", block({0x00}, 1, {0}), std::vector<uint32_t>{0}},
      {"large indexes", block({0x00}, 2, {300, 70000}), std::vector<uint32_t>{300, 70000}, 70001},
      {"empty list", block({0x00}, 0, {}), std::vector<uint32_t>{}},
      {"run before the count", block(run(), 3, three), three},
      {"run holding 20", block(run(20), 3, three), three},
      {"run holding 0", block(run(0), 3, {300, 301, 302}), std::nullopt, 400},
      {"run holding 21", block(run(21), 3, {300, 301, 302}), std::nullopt, 400},
      {"run not opened by 01", block(not_opened, 3, {300, 301, 302}), std::nullopt, 400},
      {"nonzero byte, no room for a run", block({0x00, 0x05}, 1, {300}), std::nullopt, 400},
      {"index at the club count", block({0x00}, 3, {300, 301, 400}), std::nullopt, 400},
      {"equal neighbours", block({0x00}, 3, {300, 301, 301}), std::nullopt, 400},
      {"descending pair", block({0x00}, 3, {300, 302, 301}), std::nullopt, 400},
      {"count at offset 0 is not tried", block({}, 1, {300}), std::nullopt, 400},
      {"count at offset 1", block({0x00}, 1, {300}), std::vector<uint32_t>{300}, 400},
      {"1 January 1900", block({0x00}, 3, three, 0x076C0001), std::nullopt},
      {"another day of 1900", block({0x00}, 3, three, 0x076C0000 | 200), std::nullopt},
      {"day 366 of 1900 is 1901", block({0x00}, 3, three, 0x076C0000 | 366), three},
      {"day 0", block({0x00}, 3, three, 0x07EA0000), std::nullopt},
      {"day 367", block({0x00}, 3, three, 0x07EA0000 | 367), std::nullopt},
      {"year 2201", block({0x00}, 3, three, (2201u << 16) | 1), std::nullopt},
      {"skipped tail, then a good one", join(block({0x00}, 1, {2}, 0), block({0x00}, 3, three)),
       three},
      {"an empty list ends the search", join(block({0x00}, 0, {}), block({0x00}, 3, three)),
       std::vector<uint32_t>{}},
      {"count would lie at offset 0", bare_tail, std::nullopt},
      {"tail at offset 0", std::vector<uint8_t>(bare_tail.begin() + 4, bare_tail.end()),
       std::nullopt},
      {"no tail", std::vector<uint8_t>(64), std::nullopt},
      {"empty record", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(interest_in_record(c.record, c.club_count), c.want);
  }
  // A record that ends inside the tail holds no tail.
  std::vector<uint8_t> cut = block({0x00}, 3, three);
  cut.pop_back();
  EXPECT_EQ(interest_in_record(cut, 10), std::nullopt);
}

TEST(InterestInRecordTest, ListsHoldAtMost299Clubs) {
  // Indexes above 65535 keep every shorter count from fitting by chance.
  std::vector<uint32_t> clubs;
  for (uint32_t i = 0; i < 300; ++i) clubs.push_back(65536 + 3 * i);
  const std::vector<uint32_t> first299(clubs.begin(), clubs.begin() + 299);
  EXPECT_EQ(interest_in_record(block({0x00}, 299, first299), 70000), first299);
  EXPECT_EQ(interest_in_record(block({0x00}, 300, clubs), 70000), std::nullopt);
}

TEST(FmInterestTest, MapsEveryPlayerRecordsClubs) {
  // Player 1's record holds clubs 2 and 4; player 2's an empty list; player
  // 3's record has no length; player 4's runs to the end of the section.
  std::vector<uint8_t> db(10, 0xEE);
  const size_t first = db.size();
  db = join(db, block({0x00}, 2, {2, 4}));
  const size_t second = db.size();
  db = join(db, block({0x00}, 0, {}));
  const size_t fourth = db.size();
  db = join(db, block({0x00}, 1, {0}));

  qv::testing::FakeSave save;
  save.add_record(static_cast<int64_t>(first), 1, 10);
  save.add_record(static_cast<int64_t>(second), 2, 11);
  save.add_record(static_cast<int64_t>(fourth), 3, 12);
  save.add_record(static_cast<int64_t>(fourth), 4, 13);
  save.ctx.clubs.uid_by_club_index = {500, 501, 502, 503, 504};
  save.ctx.set_section("game_db", db);
  const InterestMap want = {{1, {502, 504}}, {4, {500}}};
  EXPECT_EQ(fm_interest(save), want);
  EXPECT_EQ(save.ctx.holds_open, 0);

  // Offsets past the section read as empty records.
  save.ctx.players.record_offsets = {static_cast<int64_t>(first), 5000, 6000, 7000};
  EXPECT_EQ(fm_interest(save), (InterestMap{{1, {502, 504}}}));

  qv::testing::FakeSave bare;
  EXPECT_THROW(fm_interest(bare), gamesave::CorruptSaveError);
}

}  // namespace
}  // namespace qv::importer
