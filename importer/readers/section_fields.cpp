/*
 * Reads single u32 fields with a bounds check, and builds the person-to-player lookup from two
 * parallel lists.
 */
#include "importer/readers/section_fields.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "importer/readers/packed.hpp"

namespace qv::importer {

uint32_t struct_u32(std::span<const uint8_t> data, size_t offset) {
  // The offset is tested first so the subtraction cannot wrap: with 10 bytes, offset 6 passes and
  // offset 7 throws.
  if (offset > data.size() || data.size() - offset < 4) {
    throw StructError("reading 4 bytes at offset " + std::to_string(offset) +
                      " needs more data (buffer size is " + std::to_string(data.size()) + ")");
  }
  uint32_t value;
  std::memcpy(&value, data.data() + offset, 4);
  return value;
}

PersonMap::PersonMap(const gamesave::PlayerRecords& records) {
  // A short parallel list pairs only as far as both go.
  const size_t n = std::min(records.uids.size(), records.pindexes.size());
  uids_.reserve(n);
  for (size_t i = 0; i < n; ++i) uids_[records.pindexes[i]] = records.uids[i];
}

}  // namespace qv::importer
