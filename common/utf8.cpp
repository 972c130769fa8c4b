/*
 * Decodes and encodes UTF-8 around one primitive: next() judges the sequence at a position, and
 * valid, decode and decode_lossy loop over it, advancing by the size it returns. That size is at
 * least 1 even for bad input, so the loops end. append() is the encoding side, shared by encode
 * and decode_lossy. length and cut decode nothing: they look for bytes that are not continuations,
 * so they count correctly only in well-formed text.
 */
#include "common/utf8.hpp"

namespace qv::utf8 {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

inline bool is_continuation(unsigned char b) noexcept {
  return (b & 0xC0) == 0x80;
}

}  // namespace

Step next(std::string_view bytes, size_t pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
  const size_t left = bytes.size() - pos;
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1, true};

  // The well-formed ranges of Unicode's table 3-7: the second byte's range
  // depends on the lead byte, which rules out overlongs, surrogates and values
  // past U+10FFFF at the earliest byte.
  size_t need;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp;
  // C0 and C1 are left out because they could only spell values below 0x80. Like a stray
  // continuation byte or F5 to FF, they reach the last branch and use up one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {REPLACEMENT, 1, false};
  }

  // i is the number of bytes accepted so far, lead included, so on failure it is the length of the
  // invalid subpart. E2 82 followed by "a" stops at i == 2 and leaves "a" to be decoded by the
  // next step.
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= left) return {REPLACEMENT, i, false};
    const unsigned char b = p[i];
    if (i == 1 ? (b < low || b > high) : !is_continuation(b)) return {REPLACEMENT, i, false};
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, i, true};
}

bool valid(std::string_view bytes) noexcept {
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Step s = next(bytes, pos);
    if (!s.ok) return false;
    pos += s.size;
  }
  return true;
}

std::optional<std::u32string> decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const Step s = next(bytes, pos);
    if (!s.ok) return std::nullopt;
    out.push_back(s.code_point);
    pos += s.size;
  }
  return out;
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size: an invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const Step s = next(bytes, pos);
    if (s.ok)
      out.append(bytes.substr(pos, s.size));
    else
      append(out, REPLACEMENT);
    pos += s.size;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  // Done before the length is chosen, so a replaced value takes the three-byte branch and comes
  // out as EF BF BD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append(out, cp);
  return out;
}

size_t length(std::string_view text) noexcept {
  size_t n = 0;
  for (char c : text)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string_view cut(std::string_view text, size_t count) noexcept {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!is_continuation(static_cast<unsigned char>(text[pos]))) {
      // Tested at the start of the next code point, not right after counting, so the last counted
      // one keeps its continuation bytes. With C3 A9 7A and count 1, C3 brings count to 0, A9 is
      // passed over and 7A stops the loop at pos 2.
      if (count == 0) break;
      --count;
    }
    ++pos;
  }
  return text.substr(0, pos);
}

}  // namespace qv::utf8
