/*
 * Checks the designation scan and the labels on synthetic sections: zeroed buffers into which a
 * helper writes one or more valid blocks. Most scan cases start from a block that would be taken
 * and change one thing, such as its distance, a date or the buffer's length, so a failure points
 * at a single rule. The later scan test goes through a fake save to cover the section hold and the
 * passing on of errors, and the label table is tested without any bytes.
 */
#include "importer/readers/mls_contracts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, the order the scan's year checks expect. at() throws if a test places
// a value outside its buffer.
void put_u16(Bytes& db, size_t o, uint16_t v) {
  db.at(o) = static_cast<uint8_t>(v & 0xff);
  db.at(o + 1) = static_cast<uint8_t>(v >> 8);
}
void put_date(Bytes& db, size_t o, uint16_t day, uint16_t year) {
  put_u16(db, o, day);
  put_u16(db, o + 2, year);
}

// A block whose anchor (the 04 byte) is at p, with four good dates.
void put_block(Bytes& db, size_t p, uint8_t code) {
  db.at(p - 1) = 0x01;
  db.at(p) = 0x04;
  db.at(p + 1) = code;
  // Only the dates at p + 6 and p + 10 belong to the 15-byte pattern; the other two are seen by
  // the date check alone.
  for (size_t o : {p + 6, p + 10, p + 29, p + 33}) put_date(db, o, 100, 2026);
}

TEST(MlsDayOkTest, Bounds) {
  struct Case {
    uint16_t day, year;
    bool ok;
  };
  // Both sides of the day and year limits are tried. Day 366 passes for 2150, which is no leap
  // year, since the check does not look at the length of the year.
  const std::vector<Case> cases = {
      {1, 1900, true},       {2, 1900, false},   {366, 2150, true}, {1, 1950, true},
      {1, 1949, false},      {1, 2151, false},   {0, 2000, false},  {367, 2000, false},
      {0xffff, 2000, false}, {1, 0xffff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.year));
    Bytes db(8, 0);
    put_date(db, 2, c.day, c.year);
    EXPECT_EQ(day_ok(db, 2), c.ok);
  }
  // Five bytes hold a date at 0, which uses bytes 0 to 3, but not one at 2, which would need byte
  // 5.
  Bytes short_db(5, 0);
  put_date(short_db, 0, 1, 2000);
  EXPECT_TRUE(day_ok(short_db, 0));
  EXPECT_FALSE(day_ok(short_db, 2));  // runs past the end
  EXPECT_FALSE(day_ok(short_db, 100));
}

TEST(MlsCodesTest, DistanceFromTheOwningRecord) {
  const std::vector<int64_t> offsets = {1000, 3000};
  const std::vector<int64_t> uids = {11, 22};
  struct Case {
    size_t anchor;
    bool taken;
    std::string owner;
  };
  // Both distance limits are inclusive, so 200 and 400 are taken while 199 and 401 are not. Anchor
  // 2990 still belongs to the record at 1000, because the next one starts at 3000.
  const std::vector<Case> cases = {
      {1000 + 199, false, ""}, {1000 + 200, true, "11"}, {1000 + 400, true, "11"},
      {1000 + 401, false, ""}, {3000 + 250, true, "22"}, {500, false, ""},  // before any record
      {2990, false, ""},  // 1990 bytes into the first record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    Bytes db(4000, 0);
    put_block(db, c.anchor, 13);
    const MlsCodes got = mls_codes_in(db, offsets, uids);
    if (c.taken) {
      EXPECT_EQ(got, (MlsCodes{{c.owner, 13}}));
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(MlsCodesTest, BlockAtTheEndOfTheSection) {
  const std::vector<int64_t> offsets = {0};
  const std::vector<int64_t> uids = {7};
  const size_t p = 300;
  // The buffer is 360 bytes, so p + 60 equals its size and just fits; the one below has 359 and
  // the same block is refused.
  Bytes exact(p + MLS_SPAN_FROM_ANCHOR, 0);
  put_block(exact, p, 20);
  EXPECT_EQ(mls_codes_in(exact, offsets, uids), (MlsCodes{{"7", 20}}));
  Bytes short_by_one(p + MLS_SPAN_FROM_ANCHOR - 1, 0);
  put_block(short_by_one, p, 20);
  EXPECT_TRUE(mls_codes_in(short_by_one, offsets, uids).empty());
}

TEST(MlsCodesTest, PatternAndDateChecks) {
  const std::vector<int64_t> offsets = {0};
  const std::vector<int64_t> uids = {5};
  const size_t p = 250;
  // Each call builds a fresh buffer, so one spoiled byte cannot carry over into the next check.
  auto scan = [&](const std::function<void(Bytes&)>& spoil) {
    Bytes db(600, 0);
    put_block(db, p, 9);
    spoil(db);
    return mls_codes_in(db, offsets, uids);
  };
  EXPECT_EQ(scan([](Bytes&) {}), (MlsCodes{{"5", 9}}));
  // The code byte stops at 7F; the year's high byte must be 07 or 08.
  EXPECT_TRUE(scan([&](Bytes& db) { db[p + 1] = 0x80; }).empty());
  // The year 0x0901 has the high byte 09, so the block already fails the pattern.
  EXPECT_TRUE(scan([&](Bytes& db) { put_date(db, p + 6, 100, 0x0900 + 1); }).empty());
  // The scan reports a code without asking whether it has a label; 127 has none.
  EXPECT_EQ(scan([&](Bytes& db) { db[p + 1] = 0x7f; }), (MlsCodes{{"5", 127}}));
  // One failing date of the four rejects the block.
  for (size_t o : {p + 6, p + 10, p + 29, p + 33}) {
    SCOPED_TRACE(o - p);
    // Day 0 keeps the pattern's year byte and fails the check.
    EXPECT_TRUE(scan([&](Bytes& db) { put_date(db, o, 0, 2026); }).empty());
  }
  // Day 1 of 1900 is accepted in place of an ordinary date, so the block keeps its code.
  EXPECT_EQ(scan([&](Bytes& db) { put_date(db, p + 29, 1, 1900); }), (MlsCodes{{"5", 9}}));
}

TEST(MlsCodesTest, FirstBlockOfARecordWinsAndMatchesNeverOverlap) {
  const std::vector<int64_t> offsets = {0, 2000};
  const std::vector<int64_t> uids = {5, 6};
  // Anchors 220 and 300 both lie in range of the record at 0, so only the order decides between
  // codes 8 and 9. Anchor 2300 is 300 bytes into the second record.
  Bytes two(3000, 0);
  put_block(two, 220, 8);
  put_block(two, 300, 9);
  put_block(two, 2300, 16);
  EXPECT_EQ(mls_codes_in(two, offsets, uids), (MlsCodes{{"5", 8}, {"6", 16}}));

  // A second block starting four bytes after the first, inside its 15 bytes.
  // The first fails its date at p + 29; the second would pass but is never
  // seen, unless the first's marker is gone.
  const size_t p = 250, q = p + 4;
  // The first match starts at 249 and the scan resumes at 264, past the second block's start at
  // 253. The blocks share the dates at 260 and 283, while the spoiled one at 279 belongs to the
  // first alone, so the second stays valid.
  Bytes overlap(800, 0);
  put_block(overlap, p, 3);
  put_block(overlap, q, 4);
  put_date(overlap, p + 29, 0, 2026);
  EXPECT_TRUE(mls_codes_in(overlap, offsets, uids).empty());
  overlap[p - 1] = 0x00;
  EXPECT_EQ(mls_codes_in(overlap, offsets, uids), (MlsCodes{{"5", 4}}));
}

TEST(MlsCodesTest, EmptyInputsAndABrokenIndex) {
  const std::vector<int64_t> none;
  EXPECT_TRUE(mls_codes_in({}, none, none).empty());
  // Shorter than one block, so the scan loop is never entered.
  Bytes tiny = {0x01, 0x04, 0x05};
  EXPECT_TRUE(mls_codes_in(tiny, none, none).empty());
  Bytes db(600, 0);
  put_block(db, 250, 9);
  // The block is valid, but with no records there is no owner to give the code to.
  EXPECT_TRUE(mls_codes_in(db, none, none).empty());
  const std::vector<int64_t> offsets = {0};
  EXPECT_THROW(mls_codes_in(db, offsets, none), ValueError);
}

TEST(MlsCodesTest, ScansTheSavesGameDbAndReleasesIt) {
  qv::testing::FakeSave save;
  Bytes db(600, 0);
  put_block(db, 250, 11);
  save.ctx.sections["game_db"] = db;
  // Anchor 250 is 240 bytes into a record starting at 10, within the distance rule.
  save.ctx.players.record_offsets = {10};
  save.ctx.players.uids = {2002000001};
  EXPECT_EQ(mls_contract_codes(save), (MlsCodes{{"2002000001", 11}}));
  EXPECT_EQ(save.ctx.holds_taken, 1);
  EXPECT_EQ(save.ctx.holds_open, 0);

  save.failures["player_records"] = "no player index";
  EXPECT_THROW(mls_contract_codes(save), gamesave::CorruptSaveError);
  // The assignment replaces the whole failure map, so the index can be read again and the section
  // is what fails.
  save.failures = {{"section", "section damaged"}};
  EXPECT_THROW(mls_contract_codes(save), gamesave::CorruptSaveError);
  save.failures.clear();
  // One offset is left without a uid, so the scan throws after the section was taken. The hold
  // count below shows that it is released on that path too.
  save.ctx.players.uids.clear();
  EXPECT_THROW(mls_contract_codes(save), ValueError);
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(MlsLabelTest, Labels) {
  struct Case {
    int64_t code;
    bool in_mls;
    std::optional<int> age;
    std::optional<std::string_view> want;
  };
  // Code 11 changes label between 23 and 24 years and keeps the ordinary one when the age is
  // unknown. Code 13 shares that label but has neither the age rule nor the MLS restriction. Codes
  // 0, 12 and 127 are not in the table.
  const std::vector<Case> cases = {
      {7, false, 20, std::nullopt},
      {7, true, 20, "mls_generation_adidas"},
      {11, true, 23, "mls_young_designated_player"},
      {11, true, 24, "mls_designated_player"},
      {11, true, std::nullopt, "mls_designated_player"},
      {11, false, 23, std::nullopt},
      {13, false, 19, "mls_designated_player"},
      {13, false, 30, "mls_designated_player"},
      {16, false, 30, "guest_player"},
      {20, true, 21, "mls_u22_initiative"},
      {0, true, 20, std::nullopt},
      {12, true, 20, std::nullopt},
      {127, true, 20, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.in_mls ? " in MLS" : " outside"));
    EXPECT_EQ(mls_contract_label(c.code, c.in_mls, c.age), c.want);
  }
}

}  // namespace
}  // namespace qv::importer
