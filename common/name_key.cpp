#include "common/name_key.hpp"

#include <utf8proc.h>

#include <array>
#include <vector>

#include "common/error.hpp"
#include "common/utf8.hpp"

namespace qv {
namespace {

// Runs utf8proc's per-code-point mapping into `buf`, growing it when a
// mapping is longer than the buffer (the longest is 18 code points).
size_t map_char(char32_t cp, utf8proc_option_t options, std::vector<utf8proc_int32_t>& buf) {
  int boundclass = 0;
  for (;;) {
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf.data(),
                                static_cast<utf8proc_ssize_t>(buf.size()), options, &boundclass);
    if (n < 0) throw ValueError(std::string("name key: ") + utf8proc_errmsg(n));
    if (static_cast<size_t>(n) <= buf.size()) return static_cast<size_t>(n);
    buf.resize(static_cast<size_t>(n));
  }
}

}  // namespace

std::string name_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::vector<utf8proc_int32_t> decomposed(32), folded(32);
  const auto nfkd = static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE);
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 'A' && byte <= 'Z') {  // the common case, without a table lookup
      out.push_back(static_cast<char>(byte + ('a' - 'A')));
      ++pos;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const utf8::Step s = utf8::next(text, pos);
    if (!s.ok) throw ValueError("invalid UTF-8 in name at byte " + std::to_string(pos));
    pos += s.size;
    // Canonical reordering is left out on purpose: it only permutes marks
    // with a non-zero combining class, and those are all dropped.
    const size_t n = map_char(s.code_point, nfkd, decomposed);
    for (size_t i = 0; i < n; ++i) {
      const utf8proc_int32_t cp = decomposed[i];
      if (utf8proc_get_property(cp)->combining_class != 0) continue;
      // Folding is a second pass over the decomposed text, never recomposed.
      const size_t m = map_char(static_cast<char32_t>(cp), UTF8PROC_CASEFOLD, folded);
      for (size_t j = 0; j < m; ++j) utf8::append(out, static_cast<char32_t>(folded[j]));
    }
  }
  return out;
}

}  // namespace qv
