// The walk over a save's scout_man section: check the block marker, read the
// human manager's id, find every list of that manager by a byte search, and
// read each list's header and tail. A walk succeeds whole or fails whole; no
// partial scan reaches the caller.
//
// The tail of a list lies an unknown distance after its header, so every
// offset up to the next list's start is tried. The first candidate whose
// remainder ends exactly at the next list (or 4 bytes short of it; for the
// last list: any that parses) wins. Failing that, the first candidate that
// looks like a tail followed by a current-assignment block (kind A) or
// whose n50 is not 0 and is followed by 0E (kind B) is kept, opaque, up to
// the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "importer/modules/shortlist_decode/list_header.hpp"
#include "importer/modules/shortlist_decode/list_tail.hpp"
#include "importer/modules/shortlist_decode/shortlist_decode.hpp"

namespace qv::importer::shortlist_decode {

// The 6 bytes that open the section: 03 01 "tad.".
inline constexpr uint8_t TAD[] = {0x03, 0x01, 0x74, 0x61, 0x64, 0x2E};
inline constexpr size_t HUMAN_ID_OFFSET = 15;

// One list: its header, its chosen tail and where that tail lies.
struct ShortlistList {
  ShortlistHeader header;
  ShortlistTail tail;
  std::optional<bool> has_current_assignment;  // true for a tail of kind A, else absent
  std::optional<ShortlistTailRest> rest;       // only for a tail of kind C
  bool opaque_tail = true;                     // no rest parsed
  size_t tail_at = 0;
  size_t end = 0;
  bool operator==(const ShortlistList&) const = default;
};

struct ShortlistScan {
  uint32_t human = 0;
  std::vector<ShortlistList> lists;  // in section order
  bool operator==(const ShortlistScan&) const = default;
};

// Bad "block marker" when the section does not begin with TAD (checked
// always); truncated when it is shorter than 19 bytes; otherwise any failure
// of a list ends the walk.
ShortlistScan walk_all(Bytes d);

// One list from its start `o`; `nextsig` is the next list's start, or
// nothing for the last list.
ShortlistList walk_list(Bytes d, size_t o, uint32_t human, std::optional<size_t> nextsig);

// The importer's view of a scan: each list's type, name and entries.
Walk importer_walk(const ShortlistScan& scan);

}  // namespace qv::importer::shortlist_decode
