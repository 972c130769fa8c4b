/*
 * Compares and shortens paths purely as text, without asking the file system. Both the last-name
 * lookup and the equality test split a path into components first, so they agree on which
 * separators and dots count. The display helpers work on the whole text instead.
 */
#include "host/saves/path_rules.hpp"

#include <vector>

#include "common/utf8.hpp"

namespace qv::host::saves {

namespace {

// The components of a path: "/" for a root, a leading "." kept, every other
// "." and every empty component dropped.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into `path`, so the result must not outlive the caller's text.
  std::vector<std::string_view> out;
  size_t pos = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back("/");
    pos = 1;
  }
  bool first = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    // "./a" gives "." and "a", while "/./a" gives "/" and "a". ".." is kept, as dropping it could
    // be wrong across links.
    if (!part.empty() && (part != "." || (first && out.empty()))) out.push_back(part);
    if (!part.empty()) first = false;
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> file_name(std::string_view path) {
  std::vector<std::string_view> parts = components(path);
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

bool same_path(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

std::string display_text(const std::filesystem::path& path) {
  return qv::utf8::decode_lossy(path.native());
}

std::string shorten_home(std::string text, const std::optional<std::string>& home) {
  if (!home || home->empty() || !qv::utf8::valid(*home)) return text;
  std::string_view prefix = *home;
  if (text.compare(0, prefix.size(), prefix) != 0) return text;
  // "/home/al" is no prefix of "/home/alice".
  bool boundary =
      text.size() == prefix.size() || prefix.back() == '/' || text[prefix.size()] == '/';
  if (!boundary) return text;
  return "~" + text.substr(prefix.size());
}

}  // namespace qv::host::saves
