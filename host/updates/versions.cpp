/*
 * Reads version texts into number lists and compares those, so 1.10 ranks above 1.9, which a plain
 * text comparison would reverse. A text that cannot be read yields no list, and the newer check
 * then answers false.
 */
#include "host/updates/versions.hpp"

#include <algorithm>
#include <charconv>

#include "host/core/white_space.hpp"

namespace qv::host::updates {

std::optional<std::vector<uint64_t>> parts(std::string_view version) {
  std::string_view text = text::trim_white_space(version);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // npos is the largest size_t, so the minimum is the earlier mark, or the whole text when neither
  // occurs. 1.5.3-beta therefore equals 1.5.3.
  text = text.substr(0, std::min(text.find('-'), text.find('+')));
  std::vector<uint64_t> out;
  for (;;) {
    const size_t dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    if (piece.empty() ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    out.push_back(value);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

bool greater(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  // The lists are passed swapped: a is greater exactly when b sorts before it.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

bool is_newer(std::string_view candidate, std::string_view current) {
  auto a = parts(candidate);
  auto b = parts(current);
  return a && b && greater(*a, *b);
}

}  // namespace qv::host::updates
