/*
 * Upper-cases a word's first code point through ICU's UTF-16 functions, puts the UTF-8 result
 * before the untouched rest, and builds titles by doing this for each piece between underscores.
 */
#include "host/base/capitalise.hpp"

#include <optional>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "common/utf8.hpp"

namespace qv::host::query {
namespace {

// The full upper-case mapping of one code point in the root locale, as UTF-8;
// nothing when ICU refuses it.
std::optional<std::string> upper_case(char32_t code_point) {
  UChar source[2];
  int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(code_point), error);
  if (error) return std::nullopt;
  // SpecialCasing maps one code point to at most three.
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t upper_length = u_strToUpper(upper, 8, source, source_length, "", &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Eight UTF-16 units need at most 24 bytes, so the result fits.
  char bytes[32];
  int32_t byte_length = 0;
  u_strToUTF8(bytes, sizeof bytes, &byte_length, upper, upper_length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::string(bytes, static_cast<size_t>(byte_length));
}

}  // namespace

std::string capitalise_word(std::string_view word) {
  if (word.empty()) return std::string();
  const qv::utf8::Step first = qv::utf8::next(word, 0);
  if (!first.ok) return std::string(word);
  std::optional<std::string> upper = upper_case(first.code_point);
  if (!upper) return std::string(word);
  // first.size is the byte length of the old character, not of its capital: ßtraße keeps traße
  // after SS.
  upper->append(word.substr(first.size));
  return *upper;
}

std::string attribute_title(std::string_view key) {
  std::string title;
  size_t start = 0;
  while (true) {
    const size_t underscore = key.find('_', start);
    // Without a further underscore the count is still huge, and substr stops at the end of the
    // key.
    const std::string_view piece = key.substr(start, underscore - start);
    if (!piece.empty()) title += capitalise_word(piece);
    if (underscore == std::string_view::npos) return title;
    // Added after an empty piece too, so long__throws keeps two blanks.
    title += ' ';
    start = underscore + 1;
  }
}

}  // namespace qv::host::query
