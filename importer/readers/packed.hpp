// Readers of raw values from save sections: little-endian fields of section
// bytes and the game's packed dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>

#include "common/date.hpp"
#include "common/error.hpp"

namespace qv::importer {

// A fixed-size field read past the end of its bytes.
class StructError : public std::out_of_range, public qv::NamedError {
 public:
  explicit StructError(const std::string& message,
                       std::source_location raised_at = std::source_location::current())
      : std::out_of_range(message), NamedError(raised_at) {}
  std::string_view class_name() const noexcept override { return "StructError"; }
};

// The unsigned 16-bit little-endian number at `offset`; StructError when
// fewer than two bytes remain there.
uint16_t struct_u16(std::span<const uint8_t> data, size_t offset);

// A packed date: day of the year (from 1) in bits 0-8, the year in bits 16
// and up (bits 9-15 unused). Nothing unless 1900 <= year <= 2200 and
// 1 <= day <= 366. Day 366 of a common year is 1 January of the next.
std::optional<Date> fm_date(int64_t value);

}  // namespace qv::importer
