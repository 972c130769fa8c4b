// Helpers for this module's tests: the process's descriptor count, a wait
// for the other threads of earlier tests to be gone, and an environment
// variable set for one scope.
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "common/json.hpp"
#include "importer/modules/background/background.hpp"
#include "importer/modules/background/gate.hpp"

// Readable failure messages.
namespace qv::json {
inline void PrintTo(const Value& value, std::ostream* os) {
  *os << write(value);
}
}  // namespace qv::json

namespace qv::importer::background {
inline void PrintTo(const Job& job, std::ostream* os) {
  *os << "Job{" << json::write(job.value) << ", "
      << (job.error ? json::write(json::Value(*job.error)) : "none") << ", [";
  for (const auto& text : job.warned) *os << json::write(json::Value(text)) << ' ';
  *os << "]}";
}
}  // namespace qv::importer::background

namespace qv::importer::background::testing {

// The open descriptors, not counting the one used to list them.
inline int open_fd_count() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n - 1;
}

// A joined thread may still be counted for a moment after the join.
inline bool wait_for_single_thread() {
  for (int i = 0; i < 500; ++i) {
    if (os_threads() == 1u) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace qv::importer::background::testing
