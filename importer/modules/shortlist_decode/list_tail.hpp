// The tail that follows a list's header after a gap: a block of tagged
// bytes, the list's entries (for most list types), a run of u32 values and a
// count n50, and when n50 is 0 a further remainder. The walk tries these
// parsers at every candidate offset, so each fails cleanly (Bad or
// truncated, no partial record) on bytes that are no tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "importer/modules/shortlist_decode/values.hpp"

namespace qv::importer::shortlist_decode {

inline constexpr uint16_t MAX_PAIRS = 16;
inline constexpr uint32_t MAX_ENTRIES = 200000;
inline constexpr uint32_t MAX_N98 = 100000;
inline constexpr uint32_t MAX_N68 = 100000;
inline constexpr size_t ENTRY_SIZE = 22;

struct ShortlistPair {
  std::string tag;  // four printable characters, stored last first
  uint8_t value = 0;
  bool operator==(const ShortlistPair&) const = default;
};

struct ShortlistEntry {
  uint32_t pid = 0;  // the player's index plus one
  ShortlistDate added;
  uint32_t f28 = 0;
  ShortlistDate other;
  uint32_t f2c = 0;
  uint8_t f30 = 0;
  bool operator==(const ShortlistEntry&) const = default;
};

struct ShortlistTail {
  std::vector<ShortlistPair> pairs;
  std::vector<ShortlistEntry> entries;  // empty for list types 1, 2 and 5
  std::vector<uint32_t> v98;
  uint32_t n50 = 0;
  bool operator==(const ShortlistTail&) const = default;
};

struct ShortlistTailRest {
  uint32_t n68 = 0;
  std::vector<uint32_t> v68;  // always empty: the values are skipped
  uint32_t f4 = 0;
  uint8_t f8 = 0;
  uint8_t f102 = 0;
  bool operator==(const ShortlistTailRest&) const = default;
};

// True for the list types that carry an entry block (all but 1, 2 and 5).
bool has_entry_block(uint8_t typ) noexcept;

std::pair<std::vector<ShortlistPair>, size_t> pairs(Bytes d, size_t o);
std::pair<ShortlistEntry, size_t> entry(Bytes d, size_t o);
std::pair<ShortlistTail, size_t> try_tail(Bytes d, size_t o, uint8_t typ);
// `n50` must be 0 (Bad "n50" before anything is read). The remainder's
// values v68 are read past but not kept.
std::pair<ShortlistTailRest, size_t> parse_tail_rest(Bytes d, size_t o, uint32_t n50);

}  // namespace qv::importer::shortlist_decode
