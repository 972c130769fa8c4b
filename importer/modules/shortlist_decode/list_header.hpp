// The fixed-order header that opens every in-game list of the scout_man
// section: marker, owner id, type, three strings, a few numbers, a date and
// the list's name. `parse_list` reads it from the list's start and returns it
// with the offset just past it, where the search for the list's tail begins.
// Only `type` and `name` mean anything to the importer; the rest is kept for
// the dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "importer/modules/shortlist_decode/values.hpp"

namespace qv::importer::shortlist_decode {

// A list marker byte and the bytes after a fully parsed tail of such a list
// that still belong to it, in this order.
struct ListMarker {
  uint8_t marker;
  size_t trailing;
};
inline constexpr ListMarker LIST_MARKERS[] = {{6, 0}, {7, 2}};

// The trailing bytes of `marker`, or nothing when it is no list marker.
inline const ListMarker* list_marker(uint8_t marker) noexcept {
  for (const ListMarker& m : LIST_MARKERS)
    if (m.marker == marker) return &m;
  return nullptr;
}

struct ShortlistHeader {
  size_t start = 0;
  uint8_t marker = 0;
  uint32_t human = 0;
  uint8_t type = 0;
  std::string s30;
  std::string s38;
  std::string s40;
  uint32_t f48 = 0;
  uint8_t ffc = 0;
  int32_t rd8 = 0;
  uint8_t ffd = 0;
  ShortlistDate date;
  std::string name;  // raw bytes
  uint8_t f100 = 0;
  uint8_t f101 = 0;
  size_t filter_at = 0;  // the header's end
  bool operator==(const ShortlistHeader&) const = default;
};

// Bad "list marker @<hex start>" or "marker1" on a header that is not one,
// Bad "strlen" for a long string, truncated past the end.
std::pair<ShortlistHeader, size_t> parse_list(Bytes d, size_t o);

}  // namespace qv::importer::shortlist_decode
