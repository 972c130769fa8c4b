/*
 * Checks the readers on small byte arrays: the value, the offset after it and the kind of failure
 * a bad read raises. Integer cases use literal bytes, string cases are laid out with the fixture's
 * Writer. Two message texts are compared in full, so rewording them in the readers means changing
 * them here too.
 */
#include "importer/modules/shortlist_decode/values.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"

namespace qv::importer::shortlist_decode {
namespace {

using qv::testing::scout_man::Writer;

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) {
  return b;
}

TEST(ValuesTest, IntegersAreLittleEndianAndMovePastThemselves) {
  const auto d = bytes({0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(U16(d, 0), std::make_pair(uint16_t{4660}, size_t{2}));
  EXPECT_EQ(I32(d, 2), std::make_pair(int32_t{-1}, size_t{6}));
  // The same four FF bytes as the signed read above; only the type decides between -1 and
  // 4294967295.
  EXPECT_EQ(U32(d, 2), std::make_pair(uint32_t{4294967295u}, size_t{6}));
  EXPECT_EQ(U8(d, 5), std::make_pair(uint8_t{0xFF}, size_t{6}));
}

TEST(ValuesTest, ReadsPastTheEndAreTruncatedNeverPartial) {
  const auto d = bytes({1, 2, 3, 4, 5});
  EXPECT_THROW(U16(d, 4), Truncated);  // the last byte
  EXPECT_THROW(U32(d, 2), Truncated);  // three left
  EXPECT_THROW(I32(d, 2), Truncated);
  EXPECT_THROW(U8(d, 5), Truncated);    // at the length
  EXPECT_THROW(U8(d, 900), Truncated);  // far past it
  // Offset plus width wraps to 2 here, so a check built on that sum would let the read through.
  EXPECT_THROW(U32(d, SIZE_MAX - 1), Truncated);
  try {
    U32(d, 2);
  } catch (const Truncated& e) {
    EXPECT_STREQ(e.what(), "truncated read of 4 bytes @2 (section length 5)");
  }
}

TEST(ValuesTest, StringsUpTo4096BytesCutShortAtTheEnd) {
  struct Case {
    const char* what;
    uint32_t stored;
    size_t present;
    size_t want_bytes;
  };
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"4096", 4096, 4096, 4096},
      {"cut: 10 stored, 3 left", 10, 3, 3},
      {"cut: nothing left", 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer w;
    // The AA byte puts the length at offset 1, so a returned offset counted from the string and
    // not from the section would show.
    w.u8(0xAA).u32(c.stored);
    for (size_t i = 0; i < c.present; ++i) w.u8(static_cast<uint8_t>('a' + i % 26));
    const auto [s, next] = Str(w.bytes(), 1);
    EXPECT_EQ(s.size(), c.want_bytes);
    EXPECT_EQ(next, 1 + 4 + c.stored);  // advances by the stored length, always
    if (c.want_bytes > 0) {
      EXPECT_EQ(s.substr(0, 3), std::string("abc").substr(0, c.want_bytes));
    }
    if (c.present < c.stored) {
      EXPECT_THROW(U8(w.bytes(), next), Truncated);
    }
  }
}

TEST(ValuesTest, StringOf4097IsBadBeforeAnyByteIsRead) {
  Writer w;
  w.u32(4097);  // and no bytes at all: a read of them would be truncated
  try {
    Str(w.bytes(), 0);
    FAIL();
  } catch (const Bad& e) {
    EXPECT_STREQ(e.what(), "strlen");
    EXPECT_EQ(e.class_name(), "Bad");
  }
  // Two bytes cannot hold the u32 length, so the failure is Truncated and the limit is never
  // tested.
  EXPECT_THROW(Str(Writer().u8(1).u8(0).bytes(), 0), Truncated);  // the length itself
}

TEST(ValuesTest, DateSplitsTheDayWord) {
  struct Case {
    uint16_t day;
    int64_t doy, slot;
  };
  // 366 fits in the low 9 bits and leaves slot 0, 512 is the first word to reach slot 1, and 65535
  // fills both parts: 511 and 127.
  for (const Case c : {Case{0, 0, 0}, Case{366, 366, 0}, Case{512, 0, 1}, Case{0x2C05, 5, 22},
                       Case{65535, 511, 127}}) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(date(c.day, 2031), (ShortlistDate{c.doy, c.slot, 2031}));
  }
  EXPECT_EQ(date(1, 0).year, 0);
  EXPECT_EQ(date(1, 65535).year, 65535);
}

TEST(ValuesTest, HexHasNoPrefixNorLeadingZeros) {
  EXPECT_EQ(hex(0), "0");
  EXPECT_EQ(hex(0x1F0A), "1f0a");
  EXPECT_EQ(hex(4096), "1000");
  EXPECT_EQ(hex(UINT64_MAX), "ffffffffffffffff");
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
