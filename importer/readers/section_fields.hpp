// Shared pieces of the section readers: the u32 field read that fails like
// the importer's other fixed-width reads, and the map from a person
// reference (person index plus 1) to the player it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "gamesave/indexes.hpp"

namespace qv::importer {

// The unsigned 32-bit little-endian number at `offset`; StructError when
// fewer than four bytes remain there.
uint32_t struct_u32(std::span<const uint8_t> data, size_t offset);

// Person index to player uid, from the player records' parallel pindexes and
// uids; when a person index occurs twice the later pair wins.
class PersonMap {
 public:
  PersonMap() = default;
  explicit PersonMap(const gamesave::PlayerRecords& records);

  void add(int64_t pindex, int64_t uid) { uids_[pindex] = uid; }
  // The player whose person index is `reference` - 1; nothing for a
  // reference of 0 or one that names no player.
  std::optional<int64_t> player(uint32_t reference) const {
    auto it = uids_.find(static_cast<int64_t>(reference) - 1);
    if (it == uids_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<int64_t, int64_t> uids_;
};

}  // namespace qv::importer
