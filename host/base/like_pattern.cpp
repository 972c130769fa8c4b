/*
 * Builds LIKE patterns in a single pass over the input, so a backslash it adds is never escaped
 * again.
 */
#include "host/base/like_pattern.hpp"

namespace qv::host::query {

std::string like_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string like_contains(std::string_view text) {
  return "%" + like_escape(text) + "%";
}

}  // namespace qv::host::query
