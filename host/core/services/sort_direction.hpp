// A sort's direction, shared by the player and the staff search records:
// "asc" or "desc", from the name or from a one-key map of it whose value is
// null. It sits with the records the dispatcher decodes, below the searches.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/core/record_reader.hpp"

namespace qv::host::query {

enum class Direction : uint8_t { asc, desc };
inline constexpr std::array<std::string_view, 2> DIRECTION_NAMES = {"asc", "desc"};

inline records::Read<Direction> read_direction(const records::Json& value) {
  return records::read_enum<Direction>(value, DIRECTION_NAMES);
}

}  // namespace qv::host::query
