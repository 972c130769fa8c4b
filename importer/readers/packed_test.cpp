/*
 * Checks the two readers at their edges: the last offset that still holds two bytes, the first
 * that does not, and both ends of the accepted year and day ranges.
 */
#include "importer/readers/packed.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

TEST(StructU16Test, ReadsLittleEndianAndRefusesShortReads) {
  const std::vector<uint8_t> bytes = {0x34, 0x12, 0xff, 0x00, 0xff};
  EXPECT_EQ(struct_u16(bytes, 0), 4660);
  EXPECT_EQ(struct_u16(bytes, 2), 255);
  EXPECT_EQ(struct_u16(bytes, 3), 0xff00);  // length minus 2: the last two bytes

  struct Case {
    std::vector<uint8_t> data;
    size_t offset;
  };
  // The five bytes leave one byte at offset 4 and none at 5; 6 and SIZE_MAX lie beyond the end,
  // and adding 2 to SIZE_MAX would wrap to 1.
  const std::vector<Case> short_reads = {{bytes, 4},        {bytes, 5},  {bytes, 6},
                                         {bytes, SIZE_MAX}, {{0x01}, 0}, {{}, 0}};
  for (const Case& c : short_reads) {
    SCOPED_TRACE(c.offset);
    try {
      struct_u16(c.data, c.offset);
      ADD_FAILURE() << "read past the end";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(class_name_of(e), "StructError");
    }
  }
}

// The inverse of fm_date's layout: packed(2025, 32) is 132710400 + 32 = 132710432.
int64_t packed(int64_t year, int64_t day, int64_t unused_bits = 0) {
  return year * 65536 + (unused_bits << 9) + day;
}

TEST(FmDateTest, UnpacksDayOfYearAndYear) {
  struct Case {
    int64_t value;
    std::optional<Date> want;
  };
  // Both limits are tried from inside and outside. The value -1 unpacks to year -1 and day 511,
  // and INT64_MAX to a year too large for int, so both must give nothing.
  const std::vector<Case> cases = {
      {packed(1900, 1), Date{1900, 1, 1}},
      {packed(2024, 366), Date{2024, 12, 31}},
      {packed(2025, 366), Date{2026, 1, 1}},  // day 366 of a common year
      {packed(2200, 366), Date{2201, 1, 1}},
      {packed(2025, 60), Date{2025, 3, 1}},
      {packed(2025, 32), Date{2025, 2, 1}},
      {packed(2025, 32, 0x7f), Date{2025, 2, 1}},  // bits 9-15 are ignored
      {packed(2025, 32, 0x2a), Date{2025, 2, 1}},
      {packed(2025, 0), std::nullopt},
      {packed(2025, 367), std::nullopt},
      {packed(2025, 511), std::nullopt},
      {packed(1899, 100), std::nullopt},
      {packed(2201, 1), std::nullopt},
      {0, std::nullopt},
      {-1, std::nullopt},
      {-packed(2025, 32), std::nullopt},
      {INT64_MIN, std::nullopt},
      {INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(fm_date(c.value), c.want);
  }
}

}  // namespace
}  // namespace qv::importer
