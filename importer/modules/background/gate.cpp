/*
 * Answers from live readings whether a fork is acceptable, keeping no state between calls.
 * fork_allowed looks at the environment switch, then asks room_for, which passes two sysconf
 * answers to memory_fits, and last compares os_threads with one. os_threads reads the whole status
 * text and leaves the search in it to parse_thread_count. A reading that fails travels as an empty
 * optional and ends as a refusal.
 */
#include "importer/modules/background/gate.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "importer/modules/background/background.hpp"

namespace qv::importer::background {
namespace {

// 128 bits hold both twice an int64_t and the product of two longs, so neither side of the memory
// test can wrap.
__extension__ typedef __int128 Wide;

std::optional<long> ask_sysconf(int name) noexcept {
  // sysconf leaves errno alone when it returns -1 as an answer, so a stale value here would be
  // taken for a failure.
  errno = 0;
  const long answer = ::sysconf(name);
  if (answer == -1 && errno != 0) return std::nullopt;
  return answer;  // a -1 without an error is an answer like any other
}

}  // namespace

unsigned memory_pressure() noexcept {
  return 1;
}

std::optional<unsigned> parse_thread_count(std::string_view status) noexcept {
  constexpr std::string_view key = "Threads:";
  size_t line = 0;
  while (line < status.size()) {
    size_t end = status.find('\n', line);
    if (end == std::string_view::npos) end = status.size();
    std::string_view text = status.substr(line, end - line);
    if (text.starts_with(key)) {
      text.remove_prefix(key.size());
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
      unsigned count = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
      // Reading into an unsigned accepts no minus sign, so "-1" gives none, as does a count too
      // large for unsigned.
      if (ec != std::errc() || ptr == text.data()) return std::nullopt;
      return count;
    }
    // After a last line without a newline, end is the text's size, so line passes it and the loop
    // stops.
    line = end + 1;
  }
  return std::nullopt;
}

std::optional<unsigned> os_threads() noexcept {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    // append may throw when memory runs out, and leaving a noexcept function that way would end
    // the process.
    try {
      text.append(buf, static_cast<size_t>(n));
    } catch (...) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return parse_thread_count(text);
}

bool memory_fits(int64_t peak, std::optional<long> pages, std::optional<long> page_size) noexcept {
  if (!pages || !page_size) return false;
  const Wide physical = static_cast<Wide>(*pages) * static_cast<Wide>(*page_size);
  return 2 * static_cast<Wide>(peak) <= physical;
}

bool room_for(int64_t peak) noexcept {
  const auto pages = ask_sysconf(_SC_PHYS_PAGES);
  const auto page_size = ask_sysconf(_SC_PAGE_SIZE);
  return memory_fits(peak, pages, page_size) && memory_pressure() <= 1;
}

bool fork_allowed(int64_t peak) noexcept {
  const char* no_fork = std::getenv(NO_FORK_VARIABLE);
  if (no_fork != nullptr && *no_fork != '\0') return false;
  if (!room_for(peak)) return false;
  // An empty optional never equals 1u, so an unreadable thread count refuses the fork.
  return os_threads() == 1u;
}

}  // namespace qv::importer::background
