// The small readers every part of the scout_man decoder is written with. Each
// takes the section's bytes and an offset and returns the value and the
// offset just past it; none keeps a position. Offsets past the end are legal
// values: only reading there fails, and a failed read returns nothing.
//
// The decoder's own two kinds of failure, and only these, mean "the bytes do
// not fit here":
//   Bad        the bytes are there but break the layout (fixed texts)
//   Truncated  a read needs bytes past the end of the section
// The list walk drops a tail candidate on either and lets anything else go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "gamesave/scan.hpp"
#include "importer/modules/shortlist_decode/shortlist_decode.hpp"

namespace qv::importer::shortlist_decode {

QV_DEFINE_ERROR(Bad, qv::Error);
QV_DEFINE_ERROR(Truncated, qv::Error);

using Bytes = gamesave::ByteView;
using ShortlistDate = DateTriple;

inline constexpr uint32_t MAX_STRING = 4096;

// Truncated unless `width` bytes from `o` lie inside `d`.
void need(Bytes d, size_t o, size_t width);

// A little-endian value at `o`, whose bytes the caller has checked.
template <class T>
T load(Bytes d, size_t o) noexcept {
  T v;
  std::memcpy(&v, d.data() + o, sizeof v);  // little-endian targets only
  return v;
}

std::pair<uint8_t, size_t> U8(Bytes d, size_t o);
std::pair<uint16_t, size_t> U16(Bytes d, size_t o);
std::pair<uint32_t, size_t> U32(Bytes d, size_t o);
std::pair<int32_t, size_t> I32(Bytes d, size_t o);

// A u32 length (Bad "strlen" above MAX_STRING, before any string byte is
// read), then that many bytes, cut short without failure where the section
// ends. The offset returned always advances by the stored length, so the
// next read after a cut string fails as truncated.
std::pair<std::string, size_t> Str(Bytes d, size_t o);

// Lowercase hexadecimal digits without prefix or leading zeros ("0" for 0),
// as the decoder's messages write offsets.
std::string hex(uint64_t value);

// Splits a stored day word and year: (day & 511, day >> 9, year). No checks.
ShortlistDate date(uint16_t day, uint16_t year) noexcept;

}  // namespace qv::importer::shortlist_decode
