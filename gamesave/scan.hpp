// Bounded readers over a save's bytes. Every read checks its bounds first and
// raises ReadPastEndError (an std::out_of_range) rather than touch a byte
// outside the view; lengths read from the bytes are checked against what
// remains before anything is taken. All integers are little-endian.
//
// The packed date is the game's u32 form: day of the year (1-based) in bits
// 0..8, the year in bits 16 and up; bits 9..15 carry the time slot where a
// clock is stored ("day word" = day | slot << 9, then the u16 year).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/date.hpp"
#include "gamesave/errors.hpp"

namespace gamesave {

using ByteView = std::span<const uint8_t>;

inline std::string_view as_text(ByteView b) noexcept {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

[[noreturn]] [[gnu::cold]] inline void throw_read_past_end(size_t pos, size_t width, size_t size) {
  throw ReadPastEndError("read of " + std::to_string(width) + " bytes at " + std::to_string(pos) +
                         " runs past the end of " + std::to_string(size) + " bytes");
}

// True when `width` bytes from `pos` lie inside the view.
inline bool fits(ByteView b, size_t pos, size_t width) noexcept {
  return pos <= b.size() && width <= b.size() - pos;
}
inline void need(ByteView b, size_t pos, size_t width) {
  if (!fits(b, pos, width)) throw_read_past_end(pos, width, b.size());
}

template <class T>
inline T read_le(ByteView b, size_t pos) {
  need(b, pos, sizeof(T));
  T v;
  std::memcpy(&v, b.data() + pos, sizeof(T));
  return v;  // the build targets little-endian machines only
}
inline uint8_t read_u8(ByteView b, size_t pos) {
  return read_le<uint8_t>(b, pos);
}
inline uint16_t read_u16(ByteView b, size_t pos) {
  return read_le<uint16_t>(b, pos);
}
inline int16_t read_i16(ByteView b, size_t pos) {
  return read_le<int16_t>(b, pos);
}
inline uint32_t read_u32(ByteView b, size_t pos) {
  return read_le<uint32_t>(b, pos);
}
inline int32_t read_i32(ByteView b, size_t pos) {
  return read_le<int32_t>(b, pos);
}
inline uint64_t read_u64(ByteView b, size_t pos) {
  return read_le<uint64_t>(b, pos);
}
inline int64_t read_i64(ByteView b, size_t pos) {
  return read_le<int64_t>(b, pos);
}

// The view of `width` bytes at `pos`.
inline ByteView slice(ByteView b, size_t pos, size_t width) {
  need(b, pos, width);
  return b.subspan(pos, width);
}

namespace scan_detail {

// The first offset in [from, to - 4] where the four bytes `w` stand; the
// caller has checked that four bytes fit. The save's markers and keys are
// four bytes, looked for across whole tables, where the library's general
// search is slow: this compares sixteen starts at once.
inline std::optional<size_t> find_four(const uint8_t* p, size_t from, size_t to, const uint8_t* w) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i w0 = _mm_set1_epi8(static_cast<char>(w[0]));
  const __m128i w1 = _mm_set1_epi8(static_cast<char>(w[1]));
  const __m128i w2 = _mm_set1_epi8(static_cast<char>(w[2]));
  const __m128i w3 = _mm_set1_epi8(static_cast<char>(w[3]));
  const auto at = [p](size_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
  };
  // Sixteen starts from i read up to byte i + 18.
  for (; i + 19 <= to; i += 16) {
    const __m128i hits =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(i), w0), _mm_cmpeq_epi8(at(i + 1), w1)),
                      _mm_and_si128(_mm_cmpeq_epi8(at(i + 2), w2), _mm_cmpeq_epi8(at(i + 3), w3)));
    if (const int bits = _mm_movemask_epi8(hits))
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
  }
#endif
  for (; i + 4 <= to; ++i)
    if (std::memcmp(p + i, w, 4) == 0) return i;
  return std::nullopt;
}

}  // namespace scan_detail

// Offset of the first occurrence of `needle` lying wholly inside [from, to),
// or nothing. `to` is clamped to the view.
inline std::optional<size_t> find_bytes(ByteView b, ByteView needle, size_t from, size_t to) {
  if (to > b.size()) to = b.size();
  if (needle.empty() || from >= to || needle.size() > to - from) return std::nullopt;
  if (needle.size() == 4) return scan_detail::find_four(b.data(), from, to, needle.data());
  const void* hit = memmem(b.data() + from, to - from, needle.data(), needle.size());
  if (!hit) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(hit) - b.data());
}

// A u32 length, then that many bytes. The length is refused with
// CorruptSaveError when it exceeds `limit`; bytes past the end raise
// ReadPastEndError. Returns the bytes as text and the position after them.
inline std::pair<std::string, size_t> read_length_prefixed_string(ByteView b, size_t pos,
                                                                  size_t limit) {
  const uint32_t n = read_u32(b, pos);
  if (n > limit)
    throw CorruptSaveError("string of " + std::to_string(n) + " bytes at " + std::to_string(pos) +
                           " exceeds its limit of " + std::to_string(limit));
  ByteView s = slice(b, pos + 4, n);
  return {std::string(as_text(s)), pos + 4 + n};
}

// ---- packed dates --------------------------------------------------------

inline constexpr int PACKED_MIN_YEAR = 1900;
inline constexpr int PACKED_MAX_YEAR = 2200;

// The date of a packed value, or nothing when its year or day is out of range.
// Day 366 of a common year is 1 January of the next (plain day arithmetic).
inline std::optional<qv::Date> unpack_date(int64_t value) {
  const int64_t day = value & 511;
  const int64_t year = value >> 16;  // arithmetic: a negative value gives a negative year
  if (year < PACKED_MIN_YEAR || year > PACKED_MAX_YEAR || day < 1 || day > 366) return std::nullopt;
  return qv::Date{static_cast<int>(year), 1, 1}.plus_days(day - 1);
}

// The packed value of a date whose year lies in 1900..2200, with an optional
// time slot in bits 9..15 (0..127).
inline uint32_t pack_date(const qv::Date& d, unsigned slot = 0) {
  const int64_t day = qv::days_between(qv::Date{d.year, 1, 1}, d) + 1;
  return static_cast<uint32_t>(day) | ((slot & 127u) << 9) | (static_cast<uint32_t>(d.year) << 16);
}

// The packed date at `pos`, or nothing when it is not a valid date.
inline std::optional<qv::Date> decode_date(ByteView b, size_t pos) {
  return unpack_date(read_u32(b, pos));
}

// The time slot of the clock at `pos`: bits 9..15 of its day word.
inline int decode_time_slot(ByteView b, size_t pos) {
  return read_u16(b, pos) >> 9;
}

}  // namespace gamesave
