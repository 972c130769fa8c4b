// An unsigned 32-bit number written in decimal: an optional "+", then
// digits only (leading zeros allowed), at most 4294967295. Settings texts and
// the game's unique ids are read by this one rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::host::text {

inline std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace qv::host::text
