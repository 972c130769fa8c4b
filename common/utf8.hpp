// UTF-8 text: strict validation and decoding, lossy decoding (each maximal
// invalid subpart becomes U+FFFD), and cuts that never split a sequence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::utf8 {

// True for well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool valid(std::string_view bytes) noexcept;
// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> decode(std::string_view bytes);
// Well-formed UTF-8 with every invalid subpart replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);
// One step of decoding at `pos` (< bytes.size()): a code point and its
// length, or, for an invalid sequence, ok == false and the length of the
// maximal invalid subpart (at least 1), which lossy decoding replaces by one
// U+FFFD.
struct Step {
  char32_t code_point;
  size_t size;
  bool ok;
};
Step next(std::string_view bytes, size_t pos) noexcept;
// UTF-8 of code points (a surrogate or a value past U+10FFFF becomes U+FFFD).
std::string encode(std::u32string_view code_points);
void append(std::string& out, char32_t code_point);
// Number of code points of well-formed UTF-8.
size_t length(std::string_view text) noexcept;
// The first `count` code points of well-formed UTF-8.
std::string_view cut(std::string_view text, size_t count) noexcept;

}  // namespace qv::utf8
