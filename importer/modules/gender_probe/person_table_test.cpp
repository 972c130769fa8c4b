#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "gamesave/writer.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/modules/gender_probe/person_bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::gender_probe {
namespace {

using gamesave::PersonEntry;
using test_bytes::PersonTableBytes;

std::string walk_error(const std::vector<uint8_t>& data, int64_t offset) {
  try {
    walk_person_table(data, offset);
  } catch (const ValueError& e) {
    return e.what();
  }
  return "no error";
}

TEST(PersonTableTest, TheSmallestTableHoldsOneRecord) {
  // A uid of 2^24 or more: with a smaller one the trailing zero bytes would
  // let ordinal 0 match one byte early.
  PersonTableBytes t(1, 3);
  t.record(7, {}, 0x1000, 0, 0x41424344);
  EXPECT_EQ(walk_person_table(t.bytes(), 3), (PersonTable{{8, 29, 0x1000, 7}}));
}

TEST(PersonTableTest, HeaderAndCountLimits) {
  PersonTableBytes one(1);
  one.record(1, {}, 0, 0, 41);
  // 20 bytes from the table offset on: no room for one record of 21.
  const std::vector<uint8_t> short_record(one.bytes().begin(), one.bytes().begin() + 20);

  PersonTableBytes zero(0);
  zero.record(1, {}, 0, 0, 41);

  // Five bytes before the end: the header fits, no record does.
  std::vector<uint8_t> header_only = {9, 9, 1, 0, 0, 0, 0};

  // More than a million, with room for every one of them.
  std::vector<uint8_t> huge(size_t{21} * 1000001 + 5, 0);
  huge[0] = 0x41;
  huge[1] = 0x42;
  huge[2] = 0x0F;  // 1000001

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int64_t offset;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"negative offset", one.bytes(), -1, "Person table header is out of bounds"},
      {"four bytes left", one.bytes(), static_cast<int64_t>(one.bytes().size()) - 4,
       "Person table header is out of bounds"},
      {"count 0", zero.bytes(), 0, "Invalid person table count"},
      {"count 1 in 20 bytes", short_record, 0, "Invalid person table count"},
      {"header at the end", header_only, 2, "Invalid person table count"},
      {"over the absolute cap", huge, 0, "Invalid person table count"},
  };
  for (const Case& c : cases) EXPECT_EQ(walk_error(c.data, c.offset), c.error) << c.what;
}

TEST(PersonTableTest, RecordsNeedATagBeforeTheirFlags) {
  // A record of the trailing 20 bytes alone: the header is found, but the
  // flags word would start at the record's first byte.
  PersonTableBytes t(1);
  t.trailer(0, 0, 41, 41);
  t.out.zeros(1);
  EXPECT_EQ(walk_error(t.bytes(), 0), "Could not delimit person record 0");

  // A later record with no header at all.
  PersonTableBytes lost(3);
  lost.record(0, {}, 1ull << 32, 0, 41);
  lost.record(2, {5, 5, 5}, 0, 1, 42);
  lost.out.zeros(40);
  EXPECT_EQ(walk_error(lost.bytes(), 0), "Could not delimit person record 2");
}

TEST(PersonTableTest, CandidatesAreCheckedAroundTheKey) {
  // Record 1's body holds its ordinal four times before the real header: with
  // a non-zero byte before it, then with uid 0, with uid FFFFFFFF, and with
  // a second uid that differs; the strict search skips them all.
  const std::vector<uint8_t> body = {
      9, 9, 9, 9, 9, 9, 9, 9,                                                  // room for flags
      9, 9, 9, 7, 1, 0, 0, 0,    5,    0,    0,    0,    5,    0,    0,    0,  // not zero before
      0, 0, 0, 1, 0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,        // uid 0
      0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     // uid FFFFFFFF
      0, 0, 0, 1, 0, 0, 0, 6,    0,    0,    0,    7,    0,    0,    0,        // not repeated
      8, 8};
  PersonTableBytes t(3);
  const size_t filler = t.record(0, {}, 1ull << 32, 0, 41);
  const size_t first = t.record(2, body, 0x1000, 1, 42);
  const size_t last = t.record(1, {3}, 0, 2, 0xFFFFFFFE);
  EXPECT_EQ(
      walk_person_table(t.bytes(), 0),
      (PersonTable{{static_cast<int64_t>(filler), static_cast<int64_t>(first), 1ull << 32, 0},
                   {static_cast<int64_t>(first), static_cast<int64_t>(last), 0x1000, 2},
                   {static_cast<int64_t>(last), static_cast<int64_t>(t.bytes().size()), 0, 1}}));
}

TEST(PersonTableTest, TheRelaxedFormIsTheFallback) {
  // Record 1's header repeats no uid; the strict search finds nothing before
  // record 2's header, so the relaxed one takes the first plausible key.
  PersonTableBytes t(3);
  t.record(0, {}, 1ull << 32, 0, 41);
  const size_t relaxed = t.record(2, {4, 4}, 0x1000, 1, 42, 43);
  t.record(1, {3}, 0, 2, 44);
  const PersonTable table = walk_person_table(t.bytes(), 0);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].start, static_cast<int64_t>(relaxed));
  EXPECT_EQ(table[1].flags, 0x1000u);
  EXPECT_EQ(table[2].start, table[1].end);

  // A strict match wins over an earlier relaxed one.
  PersonTableBytes both(2);
  both.record(0, {}, 1ull << 32, 0, 41);
  const std::vector<uint8_t> body = {9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 1,
                                     0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 2};
  const size_t start = both.record(2, body, 0, 1, 50);
  const PersonTable strict = walk_person_table(both.bytes(), 0);
  EXPECT_EQ(strict[1].start, static_cast<int64_t>(start));
  EXPECT_EQ(strict[1].end, static_cast<int64_t>(both.bytes().size()));
}

TEST(PersonTableTest, SearchesStopAtTheBudget) {
  // Every header in the relaxed form: the strict search for each next record
  // runs to the end of the section, more than 8 passes over the table.
  PersonTableBytes relaxed(400);
  PersonTableBytes strict(400);
  relaxed.record(0, {}, 1ull << 32, 0, 1000);
  strict.record(0, {}, 1ull << 32, 0, 1000);
  for (uint32_t k = 1; k < 400; ++k) {
    relaxed.record(1, {}, 0, k, 1000 + k, 2000 + k);
    strict.record(1, {}, 0, k, 1000 + k);
  }
  EXPECT_EQ(walk_error(relaxed.bytes(), 0), "Person table search budget exceeded");
  EXPECT_EQ(walk_person_table(strict.bytes(), 0).size(), 400u);
}

TEST(PersonTableTest, MatchesThePackagesWalkOfASave) {
  const auto save = gamesave::pkg().save->open_bytes(
      gamesave::testing::tiny_save_bytes({.extra_players = 3}), "tiny.fm", {});
  gamesave::SectionHold db = save->context().section(gamesave::GAME_DB_SECTION);
  const int64_t offset = save->context().name_pools().end_offset;
  const PersonTable ours = walk_person_table(db, offset);
  EXPECT_EQ(ours, gamesave::pkg().player_scan->walk_person_table(db, offset));
  EXPECT_EQ(ours.size(), 8u);
}

TEST(PersonTableTest, TheTableIsWalkedOncePerContext) {
  qv::testing::FakeSave save;
  save.ctx.pools.emplace();  // they end at 0
  PersonTableBytes t(1);
  t.record(2, {}, 1ull << 32, 0, 41);
  const std::shared_ptr<const PersonTable> first = person_table(save, t.bytes());
  ASSERT_EQ(first->size(), 1u);
  // Another call finds the stored table, whatever bytes it passes.
  const std::vector<uint8_t> garbage(3, 0);
  EXPECT_EQ(person_table(save, garbage), first);
  EXPECT_TRUE(save.ctx.is_cached(PERSON_TABLE_KEY));

  // A failed walk stores nothing; the next call walks again.
  qv::testing::FakeSave other;
  other.ctx.pools.emplace();
  EXPECT_THROW(person_table(other, garbage), ValueError);
  EXPECT_FALSE(other.ctx.is_cached(PERSON_TABLE_KEY));
  EXPECT_EQ(person_table(other, t.bytes())->size(), 1u);
}

}  // namespace
}  // namespace qv::importer::gender_probe
