/*
 * Checks the four tail parsers one by one, from the tagged pairs and single entries up to the
 * whole tail and its remainder. Each parser gets bytes laid out by the shared writer, and the
 * tests compare both the values and the returned offset, since the next parser starts there.
 * Failure tables go through expect_failure, which tells a refused value (Bad with its exact text)
 * from input that ends too soon (Truncated).
 */
#include "importer/modules/shortlist_decode/list_tail.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"

namespace qv::importer::shortlist_decode {
namespace {

namespace build = qv::testing::scout_man;
using build::Writer;

// Expects `f` to fail with Bad `text`, or as truncated when `text` is null.
template <class F>
void expect_failure(F&& f, const char* text) {
  if (text == nullptr) {
    EXPECT_THROW(f(), Truncated);
    return;
  }
  try {
    f();
    ADD_FAILURE() << "no failure, wanted " << text;
  } catch (const Bad& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(PairsTest, CountsAndTags) {
  {
    SCOPED_TRACE("count 0");
    // Starts at 2, after the filler; one marker byte and a two-byte count lead to 5.
    const auto [ps, next] = pairs(Writer().fill(2).u8(1).u16(0).bytes(), 2);
    EXPECT_TRUE(ps.empty());
    EXPECT_EQ(next, 5);
  }
  {
    SCOPED_TRACE("stored last character first");
    const auto [ps, next] = pairs(Writer().u8(1).u16(1).raw("dcba").u8(42).bytes(), 0);
    EXPECT_EQ(ps, (std::vector<ShortlistPair>{{"abcd", 42}}));
    EXPECT_EQ(next, 8);
  }
  {
    SCOPED_TRACE("16 pairs, tag bytes 20 and 7E");
    Writer w;
    // 16 is the largest count allowed, and space and tilde are the lowest and highest bytes a tag
    // may hold. Neither limit may be off by one.
    build::pairs(w, std::vector<build::Pair>(16, {" ~ ~", 7}));
    const auto [ps, next] = pairs(w.bytes(), 0);
    EXPECT_EQ(ps.size(), 16u);
    EXPECT_EQ(ps[15], (ShortlistPair{" ~ ~", 7}));
    EXPECT_EQ(next, 3 + 16 * 5);
  }
}

TEST(PairsTest, Failures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* bad;
  };
  // The literals are split after the hex escapes because the next letter, c or a, is itself a hex
  // digit and would be taken into the escape. 1F and 7F lie just outside the range 32 to 126.
  const Case cases[] = {
      {"marker 2", Writer().u8(2).u16(0).bytes(), "pairs marker"},
      // No pair bytes follow: the count is refused before any pair is read.
      {"17 pairs", Writer().u8(1).u16(17).bytes(), "pairs n"},
      {"tag byte 1F",
       Writer()
           .u8(1)
           .u16(1)
           .raw("ab\x1f"
                "c")
           .u8(0)
           .bytes(),
       "pairs tag"},
      {"tag byte 7F",
       Writer()
           .u8(1)
           .u16(1)
           .raw("\x7f"
                "abc")
           .u8(0)
           .bytes(),
       "pairs tag"},
      // Truncation comes before the tag check, even with a bad tag byte.
      {"pair cut short", Writer().u8(1).u16(1).raw("\x01\x01\x01\x01").bytes(), nullptr},
      {"count cut short", Writer().u8(1).u8(0).bytes(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure([&] { pairs(c.bytes, 0); }, c.bad);
  }
}

TEST(EntryTest, ReadsTheFixedLayout) {
  Writer w;
  w.fill(1);
  // The low nine bits of a stored day are the day of the year and the rest is the slot: 0x2C05 is
  // 22 * 512 + 5, so day 5, slot 22, while 366 stays below 512 and has slot 0.
  build::entry(w, {77, 0x2C05, 2026, 0xDEADBEEF, 366, 2027, 9, 200});
  const auto [e, next] = entry(w.bytes(), 1);
  EXPECT_EQ(e, (ShortlistEntry{77, {5, 22, 2026}, 0xDEADBEEF, {366, 0, 2027}, 9, 200}));
  EXPECT_EQ(next, 23);
}

TEST(EntryTest, Failures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t at;
    const char* bad;
  };
  Writer fixed_short;
  build::entry(fixed_short, {});
  std::vector<uint8_t> cut = fixed_short.bytes();
  cut.pop_back();
  // The message gives marker and offset in hex without a prefix: 255 reads ff and offset 26 reads
  // 1a. The 21 filler bytes complete the entry, so the marker alone is at fault.
  const Case cases[] = {
      {"marker 5 at 26", Writer().fill(26).u8(5).fill(21).bytes(), 26, "entry marker 5 @1a"},
      {"marker 255 at 4096", Writer().fill(4096).u8(255).fill(21).bytes(), 4096,
       "entry marker ff @1000"},
      {"fixed layout one byte short", cut, 0, nullptr},
      {"pid cut short", Writer().u8(2).u16(0).bytes(), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure([&] { entry(c.bytes, c.at); }, c.bad);
  }
}

TEST(TryTailTest, EntryBlockByListType) {
  const std::vector<build::Entry> one = {{5}};
  // Types 6 to 8 lie above the range of the bit mask and must still have an entry block.
  for (uint8_t typ = 0; typ < 9; ++typ) {
    SCOPED_TRACE(int{typ});
    const bool block = typ != 1 && typ != 2 && typ != 5;
    EXPECT_EQ(has_entry_block(typ), block);
    Writer w;
    // A non-zero n50 is accepted here; only parse_tail_rest refuses it.
    build::tail(w, typ, {{"abcd", 1}}, block ? one : std::vector<build::Entry>{}, {10, 20}, 9);
    w.fill(3);
    const auto [t, next] = try_tail(w.bytes(), 0, typ);
    EXPECT_EQ(t.pairs.size(), 1u);
    EXPECT_EQ(t.entries.size(), block ? 1u : 0u);
    EXPECT_EQ(t.v98, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(t.n50, 9u);
    EXPECT_EQ(next, w.size() - 3);
  }
  {
    SCOPED_TRACE("type 0 reads a count of 0, n98 0 takes only its count");
    // Three bytes of pairs and three u32 values make 15. Read as type 1, the first u32 is already
    // the n98 count and the second is n50, so the tail ends at 11.
    const std::vector<uint8_t> d = Writer().u8(1).u16(0).u32(0).u32(0).u32(0).bytes();
    const auto [t, next] = try_tail(d, 0, 0);
    EXPECT_TRUE(t.entries.empty());
    EXPECT_TRUE(t.v98.empty());
    EXPECT_EQ(next, 15);
    EXPECT_EQ(try_tail(d, 0, 1).second, 11u);  // type 1: no count, so n50 comes 4 bytes sooner
  }
}

TEST(TryTailTest, CountLimits) {
  {
    SCOPED_TRACE("200000 entries and 100000 values pass");
    Writer w;
    // Both limits are inclusive. The tail is 4,400,000 bytes of entries, 400,000 of values and 15
    // of marker and counts.
    build::tail(w, 0, {}, std::vector<build::Entry>(MAX_ENTRIES, {3}),
                std::vector<uint32_t>(MAX_N98, 4), 0);
    const auto [t, next] = try_tail(w.bytes(), 0, 0);
    EXPECT_EQ(t.entries.size(), MAX_ENTRIES);
    EXPECT_EQ(t.v98.size(), MAX_N98);
    EXPECT_EQ(next, w.size());
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* bad;
  };
  // The input for the two oversized counts ends right after the count, so Bad instead of Truncated
  // proves that the limit is checked before any element is read. The bad entry sits at 7, after
  // three bytes of pairs and the four-byte count.
  const Case cases[] = {
      {"200001 entries", Writer().u8(1).u16(0).u32(MAX_ENTRIES + 1).bytes(), "n"},
      {"100001 values", Writer().u8(1).u16(0).u32(0).u32(MAX_N98 + 1).bytes(), "n98"},
      {"values cut short", Writer().u8(1).u16(0).u32(0).u32(3).u32(1).u32(2).bytes(), nullptr},
      {"bad entry marker", Writer().u8(1).u16(0).u32(1).u8(3).fill(21).bytes(),
       "entry marker 3 @7"},
      {"n50 missing", Writer().u8(1).u16(0).u32(0).u32(0).bytes(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure([&] { try_tail(c.bytes, 0, 0); }, c.bad);
  }
}

TEST(TailRestTest, SkipsItsValues) {
  Writer w;
  // The five skipped bytes are non-zero to show that their values are not checked.
  build::rest(w, {{1, 2, 3, 4, 5}, {7, 8, 9}, 0xCAFE, 6, 250});
  w.fill(2);
  const auto [r, next] = parse_tail_rest(w.bytes(), 0, 0);
  // n68 keeps the stored count of 3 while the vector stays empty.
  EXPECT_EQ(r, (ShortlistTailRest{3, {}, 0xCAFE, 6, 250}));
  // 16 fixed bytes plus three skipped u32 values.
  EXPECT_EQ(next, 16 + 12);
}

TEST(TailRestTest, Failures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t n50;
    const char* bad;
  };
  // The first case has no bytes at all, so Bad rather than Truncated shows that n50 is tested
  // before the first read.
  const Case cases[] = {
      {"n50 not 0: nothing read", {}, 1, "n50"},
      {"has 1", Writer().u8(1).fill(20, 0).bytes(), 0, "has"},
      {"four bytes after has", Writer().u8(0).fill(4, 0).bytes(), 0, nullptr},
      {"n68 100001", Writer().u8(0).fill(5, 0).u32(MAX_N68 + 1).bytes(), 0, "n68"},
      {"v68 cut short", Writer().u8(0).fill(5, 0).u32(2).u32(0).bytes(), 0, nullptr},
      {"f102 missing", Writer().u8(0).fill(5, 0).u32(0).u32(0).u8(0).bytes(), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure([&] { parse_tail_rest(c.bytes, 0, c.n50); }, c.bad);
  }
  Writer big;
  build::rest(big, {{}, std::vector<uint32_t>(MAX_N68, 1), 0, 0, 0});
  EXPECT_EQ(parse_tail_rest(big.bytes(), 0, 0).second, big.size());
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
