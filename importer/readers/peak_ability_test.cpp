/*
 * Runs peak_cas on a fake save whose section bytes and player records are set by hand, so each
 * expected peak can be worked out from an offset. It also checks that the section hold is given
 * back, that read errors pass through, and where the warning starts.
 */
#include "importer/readers/peak_ability.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/errors.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using qv::testing::FakeSave;

TEST(PeakCasTest, ReadsTheByteAtOffset118) {
  // Records at 0, 200 and 400 with their peak bytes; 0 and 255 pass unchanged.
  Bytes b;
  // Each peak sits 118 bytes into its record: 118, 318 and 518. A read at a neighbouring offset
  // would give the filler 7.
  b.fill(600, 7).put_u8(118, 0).put_u8(318, 255).put_u8(518, 142);
  FakeSave save;
  save.ctx.set_section("game_db", b);
  save.ctx.players.record_offsets = {0, 200, 400};
  save.ctx.players.uids = {11, 22, 2002000000};
  const auto got = peak_cas(save);
  EXPECT_EQ(got,
            (std::unordered_map<std::string, int>{{"11", 0}, {"22", 255}, {"2002000000", 142}}));
  // The hold must end with the call.
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(PeakCasTest, RecordsNearTheEndAndSkews) {
  struct Case {
    std::string label;
    std::vector<int64_t> offsets, uids;
    std::unordered_map<std::string, int> want;
  };
  // A section of 1000 bytes whose byte i is i % 251.
  const std::vector<Case> cases = {
      {"peak byte is the last byte", {1000 - 119}, {1}, {{"1", 999 % 251}}},
      {"peak byte would be past the end", {1000 - 118}, {1}, {}},
      {"record past the end", {5000}, {1}, {}},
      {"record before the section", {-100}, {1}, {}},
      {"the later record of a uid wins", {0, 10}, {5, 5}, {{"5", 128 % 251}}},
      {"surplus offsets ignored", {0, 10, 20}, {1}, {{"1", 118}}},
      {"surplus uids ignored", {0}, {1, 2, 3}, {{"1", 118}}},
  };
  // The pattern makes a peak tell where it was read: a record at 10 gives byte 128, and one at 881
  // gives byte 999, which is 246.
  Bytes b;
  for (int i = 0; i < 1000; ++i) b.u8(static_cast<uint8_t>(i % 251));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSave save;
    save.ctx.set_section("game_db", b);
    save.ctx.players.record_offsets = c.offsets;
    save.ctx.players.uids = c.uids;
    EXPECT_EQ(peak_cas(save), c.want);
  }
}

TEST(PeakCasTest, ErrorsReachTheCaller) {
  FakeSave missing_section;
  EXPECT_THROW(peak_cas(missing_section), gamesave::CorruptSaveError);

  // The section exists here, so the failure comes from the player records. They are read before
  // the section is taken, hence no hold was ever taken.
  FakeSave bad_records;
  bad_records.ctx.set_section("game_db", Bytes().fill(200));
  bad_records.failures["player_records"] = "person table not found";
  EXPECT_THROW(peak_cas(bad_records), gamesave::CorruptSaveError);
  EXPECT_EQ(bad_records.ctx.holds_taken, 0);
}

TEST(PeakCasTest, OutsideWarning) {
  // 300 / 100 is 3, so three pass and four warn; 50 / 100 is 0, so one is enough.
  EXPECT_EQ(peak_outside_warning(3, 300), std::nullopt);
  EXPECT_EQ(peak_outside_warning(4, 300),
            "Peak CA outside CA to PA for 4 players; check the layout for this FM build");
  EXPECT_EQ(peak_outside_warning(1, 50),
            "Peak CA outside CA to PA for 1 players; check the layout for this FM build");
}

}  // namespace
}  // namespace qv::importer
