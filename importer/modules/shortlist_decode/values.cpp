/*
 * Bounds-checked reads of integers and length-prefixed strings, each handing back the offset to
 * pass to the next read; the string reader takes its length through the same check as the
 * integers.
 */
#include "importer/modules/shortlist_decode/values.hpp"

#include <algorithm>

namespace qv::importer::shortlist_decode {

namespace {

template <class T>
std::pair<T, size_t> fixed(Bytes d, size_t o) {
  need(d, o, sizeof(T));
  return {load<T>(d, o), o + sizeof(T)};
}

}  // namespace

void need(Bytes d, size_t o, size_t width) {
  // Compares with the bytes left, not with o + width, which can wrap: at SIZE_MAX - 1 a width of 4
  // sums to 2. The first test keeps the subtraction from going below zero.
  if (o > d.size() || width > d.size() - o)
    throw Truncated("truncated read of " + std::to_string(width) + " bytes @" + hex(o) +
                    " (section length " + hex(d.size()) + ")");
}

std::pair<uint8_t, size_t> U8(Bytes d, size_t o) {
  return fixed<uint8_t>(d, o);
}
std::pair<uint16_t, size_t> U16(Bytes d, size_t o) {
  return fixed<uint16_t>(d, o);
}
std::pair<uint32_t, size_t> U32(Bytes d, size_t o) {
  return fixed<uint32_t>(d, o);
}
std::pair<int32_t, size_t> I32(Bytes d, size_t o) {
  return fixed<int32_t>(d, o);
}

std::pair<std::string, size_t> Str(Bytes d, size_t o) {
  const auto [n, start] = U32(d, o);
  if (n > MAX_STRING) throw Bad("strlen");
  const size_t present = start < d.size() ? std::min<size_t>(n, d.size() - start) : 0;
  std::string bytes;
  if (present > 0) bytes.assign(reinterpret_cast<const char*>(d.data()) + start, present);
  return {std::move(bytes), start + n};
}

std::string hex(uint64_t value) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  // The body runs once before the test, so 0 still yields a digit.
  do {
    out.insert(out.begin(), DIGITS[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

ShortlistDate date(uint16_t day, uint16_t year) noexcept {
  // For 0x2C05 (11269 = 22 * 512 + 5) this gives day 5, slot 22.
  return ShortlistDate{day & 511, day >> 9, year};
}

}  // namespace qv::importer::shortlist_decode
