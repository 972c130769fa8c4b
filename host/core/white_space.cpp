/*
 * Looks white space up in ICU and trims in one forward pass over decoded code points, returning a
 * view into the caller's text.
 */
#include "host/core/white_space.hpp"

#include <unicode/uchar.h>

#include "common/utf8.hpp"

namespace qv::host::text {

bool is_white_space(char32_t code_point) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  size_t begin = 0;
  size_t end = 0;  // one past the last code point that is not white space
  for (size_t at = 0; at < text.size();) {
    const qv::utf8::Step step = qv::utf8::next(text, at);
    const bool blank = step.ok && is_white_space(step.code_point);
    if (!blank) {
      // `end` stays 0 until the first text code point fixes `begin`. " é " gives begin 1 and end
      // 3, as é takes two bytes.
      if (end == 0) begin = at;
      end = at + step.size;
    }
    at += step.size;
  }
  return end == 0 ? std::string_view() : text.substr(begin, end - begin);
}

}  // namespace qv::host::text
