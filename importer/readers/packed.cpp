/*
 * Stateless helpers that read a two-byte number from section bytes and unpack a date stored as day
 * and year.
 */
#include "importer/readers/packed.hpp"

namespace qv::importer {

uint16_t struct_u16(std::span<const uint8_t> data, size_t offset) {
  // Subtracting only after the first test keeps the unsigned difference from wrapping.
  if (offset > data.size() || data.size() - offset < 2) {
    throw StructError("reading 2 bytes at offset " + std::to_string(offset) +
                      " needs more data (buffer size is " + std::to_string(data.size()) + ")");
  }
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::optional<Date> fm_date(int64_t value) {
  const int64_t day = value & 511;
  const int64_t year = value >> 16;  // arithmetic: a negative value gives a negative year
  // Tested in 64 bits, before the year is narrowed to int.
  if (year < 1900 || year > 2200 || day < 1 || day > 366) return std::nullopt;
  return Date{static_cast<int>(year), 1, 1}.plus_days(day - 1);
}

}  // namespace qv::importer
