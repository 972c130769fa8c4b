/*
 * Checks the scan on hand-built bytes. A builder writes one record that passes the scan's tests,
 * and most cases change a single field or byte to see what becomes of it. Lookups go to one fixed
 * person map and club index, so the expected uids come from there. Later tests join records with
 * filler bytes to check the section's end and the step after an anchor, and the last one reads
 * through a fake save.
 */
#include "importer/readers/transfer_offers.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/scan.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;

// The defaults make a valid offer, so a case names only what it changes.
struct Offer {
  // The stored value is one above the person index: 31 finds the player added under index 30, and
  // 0 finds nobody.
  uint32_t reference = 31;  // player 3000
  uint32_t team = 700;      // club 70
  uint8_t kind = 2;
  uint32_t date = gamesave::pack_date(Date{2026, 9, 1});
  uint8_t first = 0x5A;
};

// A valid 64-byte record, then `spoil` may change any byte.
std::vector<uint8_t> record(const Offer& o, const std::function<void(Bytes&)>& spoil = {}) {
  Bytes b;
  // Fills bytes 0 to 16: the anchor at 1, the person at 3, a 00 at 7, the team at 8, a 00 at 12
  // and the team's second copy at 13.
  b.u8(o.first).u8(0x14).u8(0x00).u32(o.reference).u8(0).u32(o.team).u8(0).u32(o.team);
  b.pad_to(29).u8(TM_OPEN).u32(0xFFFFFFFF).pad_to(44).u8(o.kind).pad_to(60).u32(o.date);
  if (spoil) spoil(b);
  return b.data();
}

// The parts abut, so a record's offset is the sum of the lengths before it.
std::vector<uint8_t> join(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

PersonMap persons() {
  PersonMap map;
  map.add(30, 3000);
  map.add(31, 3001);
  return map;
}

// Team 700 belongs to club 70, team 701 is club 70's affiliate listed in both
// maps (its affiliate entry names club 71), team 702 is only an affiliate.
gamesave::ClubIndex clubs() {
  gamesave::ClubIndex c;
  c.team_to_club = {{700, {70, 0}}, {701, {70, 1}}};
  c.affiliate_team_to_club = {{701, {71, 0}}, {702, {72, 0}}};
  return c;
}

std::vector<TransferMove> scan(const std::vector<uint8_t>& bytes) {
  return scan_transfer_offers(bytes, persons(), clubs());
}

TEST(TransferOffersTest, ReadsOffersAndAgreedTransfers) {
  const Date sep1{2026, 9, 1};
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<TransferMove> want;
  };
  // Captures by value, because pos and v are gone by the time record() calls the returned
  // function.
  auto set = [](size_t pos, uint8_t v) { return [=](Bytes& b) { b.put_u8(pos, v); }; };
  // Apart from the last two, each case that expects nothing differs from a valid record in one
  // field or byte, so the empty result rests on that one. The 200 bytes of 14 are long enough for
  // a record but have no 00 to complete an anchor.
  const std::vector<Case> cases = {
      {"offer", record({}), {{3000, "offer", 70, sep1}}},
      {"offer kind 8", record({.kind = 8}), {{3000, "offer", 70, sep1}}},
      {"agreed", record({.kind = 1}), {{3000, "joins", 70, sep1}}},
      {"kind 3", record({.kind = 3}), {}},
      {"kind 0", record({.kind = 0}), {}},
      {"other person", record({.reference = 32}), {{3001, "offer", 70, sep1}}},
      {"person field 0", record({.reference = 0}), {}},
      {"no such person", record({.reference = 99}), {}},
      {"affiliate entry wins", record({.team = 701}), {{3000, "offer", 71, sep1}}},
      {"affiliate only", record({.team = 702}), {}},
      {"unknown team", record({.team = 703}), {}},
      {"year 1899", record({.date = (1899u << 16) | 1}), {}},
      {"year 2201", record({.date = (2201u << 16) | 1}), {}},
      {"day 0", record({.date = 2026u << 16}), {}},
      {"day 367", record({.date = (2026u << 16) | 367}), {}},
      {"state 18", record({}, set(29, 18)), {}},
      {"byte 7", record({}, set(7, 1)), {}},
      {"byte 12", record({}, set(12, 1)), {}},
      {"team copy differs", record({}, set(16, 1)), {}},
      {"link not FFFFFFFF", record({}, set(33, 0xFE)), {}},
      {"empty section", {}, {}},
      {"no anchor", std::vector<uint8_t>(200, 0x14), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan(c.bytes), c.want);
  }
}

TEST(TransferOffersTest, NeedsTheWholeRecordInsideTheSection) {
  // The record starts at 5 in 69 bytes, which leaves exactly the 64 it needs. With the last byte
  // gone only 63 are left and the scan stops there.
  const std::vector<uint8_t> exact = join({std::vector<uint8_t>(5, 0x33), record({})});
  EXPECT_EQ(scan(exact).size(), 1u);  // ends at the section's end
  std::vector<uint8_t> cut = exact;
  cut.pop_back();  // one byte short: skipped
  EXPECT_TRUE(scan(cut).empty());
}

TEST(TransferOffersTest, AnchorsDoNotOverlap) {
  // Differs from the default in person, kind and date, so a swapped or repeated result would not
  // match.
  const Offer later{.reference = 32, .kind = 1, .date = gamesave::pack_date(Date{2027, 1, 2})};
  // Two records of one player appear in section order.
  const std::vector<uint8_t> two = join({record({}), record(later)});
  EXPECT_EQ(scan(two), (std::vector<TransferMove>{{3000, "offer", 70, Date{2026, 9, 1}},
                                                  {3001, "joins", 70, Date{2027, 1, 2}}}));

  // x 14 00 14 00: the anchor at x takes the first 14 00, so a record that
  // starts at its 00 is never examined.
  const std::vector<uint8_t> valid = record({.first = 0x00});
  // One byte in front does no harm: the record starts at 1 and its anchor at 2 is the first one
  // met.
  EXPECT_EQ(scan(join({{0x77}, valid})).size(), 1u);
  // Here the false anchor is at 1, so the search goes on from 4 and misses the record's own 14 at
  // 3. With one more 00 in front that 14 moves to 4 and is met.
  EXPECT_TRUE(scan(join({{0x77, 0x14}, valid})).empty());
  // One byte further on, the record is found again.
  EXPECT_EQ(scan(join({{0x77, 0x14, 0x00}, valid})).size(), 1u);
}

TEST(TransferOffersTest, ReadsTheOpenSave) {
  qv::testing::FakeSave save;
  save.add_record(100, 3000, 30);
  save.ctx.clubs = clubs();
  // Nine zero bytes go in front, so the record is not at the section's start.
  save.ctx.set_section("transfer_man", join({std::vector<uint8_t>(9), record({})}));
  EXPECT_EQ(transfer_offers(save),
            (std::vector<TransferMove>{{3000, "offer", 70, Date{2026, 9, 1}}}));
  // The section must have been left by the time the moves are returned.
  EXPECT_EQ(save.ctx.holds_open, 0);
  // With no transfer_man section set, the error must reach the caller and not turn into an empty
  // list.
  qv::testing::FakeSave bare;
  EXPECT_THROW(transfer_offers(bare), gamesave::CorruptSaveError);
}

}  // namespace
}  // namespace qv::importer
