// The programs and system facts the updates and the problem report use, each
// behind an interface with a fake (test_support.hpp):
//   - the runner of curl, with its output kept up to a cap;
//   - the link opener, /usr/bin/xdg-open with the address as its only
//     argument and the host's streams, its exit status not looked at;
//   - the system facts: the distribution's name (PRETTY_NAME of
//     /etc/os-release) and the machine's name (uname).
// Each call blocks its thread until the program has ended: callers run them
// on the task runtime's blocking pool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/child_process.hpp"
#include "host/core/error.hpp"

namespace qv::host::updates {

class Programs {
 public:
  virtual ~Programs() = default;
  // Runs argv with standard input empty and standard error dropped, keeping
  // up to `cap` bytes of its output; the File variant when it can't start.
  virtual Result<Captured> capture(const std::vector<std::string>& argv, size_t cap) = 0;
  // Opens the address in the user's browser; the File variant when the
  // opener can't start.
  virtual Result<void> open_link(const std::string& address) = 0;
};

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  // "Debian GNU/Linux 12 (bookworm)"; nothing when unreadable or empty.
  virtual std::optional<std::string> distribution() const = 0;
  // "x86_64"; nothing when unreadable or empty.
  virtual std::optional<std::string> machine() const = 0;
};

inline constexpr const char* CURL_PROGRAM = "/usr/bin/curl";
inline constexpr const char* LINK_OPENER = "/usr/bin/xdg-open";

class SystemPrograms : public Programs {
 public:
  // `opener`: the link opener's path (tests put a recording program there).
  explicit SystemPrograms(std::string opener = LINK_OPENER) : opener_(std::move(opener)) {}
  Result<Captured> capture(const std::vector<std::string>& argv, size_t cap) override;
  Result<void> open_link(const std::string& address) override;

 private:
  std::string opener_;
};

class LinuxFacts : public SystemFacts {
 public:
  explicit LinuxFacts(std::string os_release = "/etc/os-release")
      : os_release_(std::move(os_release)) {}
  std::optional<std::string> distribution() const override;
  std::optional<std::string> machine() const override;

 private:
  std::string os_release_;
};

// The value of PRETTY_NAME in an os-release text, its quotes removed.
std::optional<std::string> pretty_name(std::string_view os_release);

}  // namespace qv::host::updates
