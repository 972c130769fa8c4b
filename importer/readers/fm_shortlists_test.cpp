/*
 * Drives fm_shortlists with a save in memory and a FakeDecoder that returns ready-made lists, so
 * the tests cover the layout gate, the mapping of entries to players, the dates and the warning,
 * but not the decoding of bytes. Since the reader answers problems in its result, most tests
 * compare rows and warning. The last test uses the overload that loads the decoder by name, where
 * a failure is thrown instead.
 */
#include "importer/readers/fm_shortlists.hpp"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "importer/runtime/module_loader.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using qv::testing::FakeSave;
using shortlist_decode::DateTriple;
using shortlist_decode::Entry;
using shortlist_decode::List;

// The block marker, then the layout number.
std::vector<uint8_t> scout_man(uint16_t layout) {
  // The six marker bytes put the layout number at offset 6, where the reader looks for it. The
  // whole section is 6 + 2 + 20 = 28 bytes.
  return Bytes().raw(std::string_view("\x03\x01tad.", 6)).u16(layout).fill(20, 0x33);
}

// A decoder that returns `lists` (or raises `error`) and counts its calls.
struct FakeDecoder {
  std::vector<List> lists;
  std::optional<std::string> error;
  int calls = 0;
  size_t seen_bytes = 0;

  // The function captures this, so the FakeDecoder must outlive the module made from it.
  shortlist_decode::Module module() {
    return {[this](gamesave::ByteView bytes) {
      ++calls;
      seen_bytes = bytes.size();
      if (error) throw std::runtime_error(*error);
      return shortlist_decode::Walk{lists};
    }};
  }
};

// Players with person indexes 0..2 and uids 500..502.
void add_players(FakeSave& save) {
  save.ctx.players.pindexes = {0, 1, 2};
  save.ctx.players.uids = {500, 501, 502};
}

// The middle value is the same throughout, as shortlist_day reads only the day of the year and the
// year.
constexpr DateTriple day(int64_t d, int64_t y) {
  return DateTriple{d, 3, y};
}

TEST(FmShortlistsTest, RowsOfThePlayerLists) {
  FakeSave save;
  save.ctx.set_section("scout_man", scout_man(31));
  add_players(save);
  FakeDecoder decoder;
  // pid 1 is person index 0 and so uid 500. Day 0 of 2027 is the last day of 2026, day 400 of 2026
  // is day 35 of 2027 (4 February), and day 60 of 2028 is 29 February, a leap day. Lists of type 1
  // or without entries add no rows.
  decoder.lists = {
      List{0, "Targets",
           std::vector<Entry>{{1, day(1, 1901), day(0, 2027)},
                              {9, day(5, 2026), day(6, 2026)},  // no player 8
                              {3, day(10, 1900), day(400, 2026)},
                              {1, day(60, 2028), day(366, 2026)}}},
      List{1, "Staff list", std::vector<Entry>{{2, day(1, 2026), day(1, 2026)}}},
      List{0, "Empty", std::vector<Entry>{}},
      List{0, "No entries field", std::nullopt},
      List{0, "Bad \xFF name", std::vector<Entry>{{2, day(32, 2026), day(0, 1800)}}},
  };
  const Shortlists got = fm_shortlists(save, decoder.module());
  EXPECT_EQ(got.warning, std::nullopt);
  const std::vector<ShortlistRow> want = {
      {"Targets", "500", "1901-01-01", "2026-12-31"},
      {"Targets", "502", std::nullopt, "2027-02-04"},
      {"Targets", "500", "2028-02-29", "2027-01-01"},
      {"Bad \xEF\xBF\xBD name", "501", "2026-02-01", std::nullopt},
  };
  EXPECT_EQ(got.rows, want);
  // The decoder is given the whole section, marker and layout number included.
  EXPECT_EQ(decoder.seen_bytes, 28u);
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(FmShortlistsTest, LayoutGate) {
  // The numbers on either side of 31, and zero. The decoder must not run on a layout that is not
  // known.
  for (const uint16_t layout : {uint16_t{30}, uint16_t{32}, uint16_t{0}}) {
    SCOPED_TRACE(layout);
    FakeSave save;
    save.ctx.set_section("scout_man", scout_man(layout));
    FakeDecoder decoder;
    const Shortlists got = fm_shortlists(save, decoder.module());
    EXPECT_TRUE(got.rows.empty());
    EXPECT_EQ(got.warning, "In-game shortlist skipped: unrecognised scout_man layout");
    EXPECT_EQ(decoder.calls, 0);
  }
  // With the right layout, no lists and no players is a valid empty result without a warning.
  FakeSave save;
  save.ctx.set_section("scout_man", scout_man(31));
  FakeDecoder decoder;
  const Shortlists got = fm_shortlists(save, decoder.module());
  EXPECT_TRUE(got.rows.empty());
  EXPECT_EQ(got.warning, std::nullopt);
  EXPECT_EQ(decoder.calls, 1);
}

TEST(FmShortlistsTest, PersonMapLaterPairWins) {
  FakeSave save;
  save.ctx.set_section("scout_man", scout_man(31));
  // Only two pairs are complete. Index 4 gets uid 10 and then 11, so pid 5 gives 11. pid 8 asks
  // for index 7, which has no uid, and its entry is dropped.
  save.ctx.players.pindexes = {4, 4, 7};
  save.ctx.players.uids = {10, 11};  // index 7 has no uid
  FakeDecoder decoder;
  decoder.lists = {
      List{0, "L",
           std::vector<Entry>{{5, day(1, 2026), day(1, 2026)}, {8, day(1, 2026), day(1, 2026)}}}};
  const Shortlists got = fm_shortlists(save, decoder.module());
  ASSERT_EQ(got.rows.size(), 1u);
  EXPECT_EQ(got.rows[0].player_uid, "11");
}

// A bad date in any kept entry empties the whole result: in the third case the good list "A" has
// already given a row, and it must not come back with the warning.
TEST(FmShortlistsTest, EveryProblemBecomesTheWarning) {
  const std::string prefix = "In-game shortlist unavailable: ";
  struct Case {
    std::string label;
    std::optional<std::vector<uint8_t>> section;
    std::vector<List> lists;
    std::optional<std::string> decoder_error;
    std::string want;  // after the prefix
  };
  const List good{0, "A", std::vector<Entry>{{1, day(1, 2026), day(2, 2026)}}};
  const std::vector<Case> cases = {
      {"no section", std::nullopt, {}, {}, "the save has no section scout_man"},
      {"decoder error",
       scout_man(31),
       {},
       "unexpected byte 0x07 at 19",
       "unexpected byte 0x07 at 19"},
      {"year above 9999 in the last list drops the rows before it",
       scout_man(31),
       {good, List{0, "B", std::vector<Entry>{{1, day(1, 10000), day(1, 2026)}}}},
       {},
       "year 10000 is out of range"},
      {"a date past 9999-12-31",
       scout_man(31),
       {List{0, "B", std::vector<Entry>{{1, day(1, 2026), day(366, 9999)}}}},
       {},
       "date value out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSave save;
    if (c.section) save.ctx.set_section("scout_man", *c.section);
    add_players(save);
    FakeDecoder decoder;
    decoder.lists = c.lists;
    decoder.error = c.decoder_error;
    const Shortlists got = fm_shortlists(save, decoder.module());
    EXPECT_TRUE(got.rows.empty());
    EXPECT_EQ(got.warning, prefix + c.want);
    EXPECT_EQ(save.ctx.holds_open, 0);
  }
  // Too short for the layout number: the byte reader's error.
  FakeSave save;
  // The layout number takes bytes 6 and 7, so 7 bytes are one too few.
  save.ctx.set_section("scout_man", Bytes().fill(7, 3));
  FakeDecoder decoder;
  const Shortlists got = fm_shortlists(save, decoder.module());
  ASSERT_TRUE(got.warning);
  EXPECT_EQ(got.warning->rfind(prefix, 0), 0u);
  EXPECT_GT(got.warning->size(), prefix.size());
  EXPECT_EQ(decoder.calls, 0);
}

TEST(FmShortlistsTest, DayOfADateTriple) {
  EXPECT_EQ(shortlist_day(day(1, 1900)), std::nullopt);
  EXPECT_EQ(shortlist_day(day(200, -5)), std::nullopt);
  EXPECT_EQ(shortlist_day(day(1, 1901)), "1901-01-01");
  EXPECT_EQ(shortlist_day(day(0, 2027)), "2026-12-31");
  EXPECT_EQ(shortlist_day(day(366, 2027)), "2028-01-01");
  // 2027 has 365 days, so this is day 146 of 2028, which is 25 May in a leap year.
  EXPECT_EQ(shortlist_day(day(511, 2027)), "2028-05-25");
  EXPECT_EQ(shortlist_day(day(365, 9999)), "9999-12-31");
  EXPECT_EQ(shortlist_day(day(-600000, 1901)), "0258-04-03");
  // 1 January 1901 lies 693960 days after 0001-01-01. Day 1 is the first of the year, so day
  // -693959 lands exactly on the earliest date and the next lower one is refused.
  EXPECT_EQ(shortlist_day(day(-693959, 1901)), "0001-01-01");
  EXPECT_THROW(shortlist_day(day(-693960, 1901)), ValueError);
  EXPECT_THROW(shortlist_day(day(366, 9999)), ValueError);
  EXPECT_THROW(shortlist_day(day(1, 10000)), ValueError);
  EXPECT_THROW(shortlist_day(day(-800000, 1901)), ValueError);
  // The day is compared with the bounds before it is added, so the extremes of the type raise the
  // error instead of overflowing.
  EXPECT_THROW(shortlist_day(day(INT64_MIN, 2000)), ValueError);
  EXPECT_THROW(shortlist_day(day(INT64_MAX, 2000)), ValueError);
}

TEST(FmShortlistsTest, DecoderModuleNotLoadedIsTheCallersError) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("qv_no_modules_" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  {
    ScopedModuleFolders folders({empty});
    FakeSave save;
    save.ctx.set_section("scout_man", scout_man(31));
    try {
      fm_shortlists(save);
      // Without this, a load failure turned into a warning would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ModuleLoadError& e) {
      EXPECT_NE(std::string(e.what()).find("shortlist_decode"), std::string::npos);
    }
    // The module is loaded before the save is touched, so no section has been held.
    EXPECT_EQ(save.ctx.holds_taken, 0);
  }
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace qv::importer
