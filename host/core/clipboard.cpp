/*
 * Recognizes PNG data by its leading bytes alone.
 */
#include "host/core/clipboard.hpp"

#include <algorithm>
#include <array>

namespace qv::host {

bool has_png_signature(std::span<const uint8_t> bytes) {
  static constexpr std::array<uint8_t, 8> SIGNATURE = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};
  // The size test comes first, so std::equal never reads past a shorter span.
  return bytes.size() >= SIGNATURE.size() &&
         std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin());
}

}  // namespace qv::host
