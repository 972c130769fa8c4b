/*
 * Starts outside programs and reads the names of the distribution and the machine. SystemPrograms
 * passes argument lists to the child process helpers, while LinuxFacts reads its file or calls
 * uname afresh on each call. Both names go through non_empty, so blank text counts as unknown.
 */
#include "host/updates/programs.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>

#include "host/core/white_space.hpp"

namespace qv::host::updates {

namespace {

std::optional<std::string> non_empty(std::string_view text) {
  text = text::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

Result<Captured> SystemPrograms::capture(const std::vector<std::string>& argv, size_t cap) {
  return run_captured(argv, cap);
}

Result<void> SystemPrograms::open_link(const std::string& address) {
  auto status = run_sharing_streams({opener_, address});
  if (!status) return std::move(status).error();
  return {};
}

std::optional<std::string> pretty_name(std::string_view os_release) {
  constexpr std::string_view KEY = "PRETTY_NAME=";
  size_t start = 0;
  // start may equal the size, which gives one last empty line; beyond that substr would throw, so
  // the loop ends.
  while (start <= os_release.size()) {
    size_t end = os_release.find('\n', start);
    if (end == std::string_view::npos) end = os_release.size();
    std::string_view line = os_release.substr(start, end - start);
    if (line.starts_with(KEY)) {
      std::string_view value = line.substr(KEY.size());
      // Quotes are removed only as a matching pair, and the length test keeps a lone quote from
      // serving as both ends. Escapes inside the value stay as written.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return non_empty(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> LinuxFacts::distribution() const {
  std::ifstream in(os_release_);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return pretty_name(text);
}

std::optional<std::string> LinuxFacts::machine() const {
  struct utsname name {};
  if (::uname(&name) != 0) return std::nullopt;
  return non_empty(name.machine);
}

}  // namespace qv::host::updates
