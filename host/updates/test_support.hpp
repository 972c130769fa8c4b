// Fakes of the programs and system facts for the update tests, and the
// ground a test's Updates stands on.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/updates/programs.hpp"

namespace qv::host::updates::test {

class FakePrograms : public Programs {
 public:
  // What the next capture answers; an error when `start_error` is set.
  Captured answer;
  std::optional<int> start_error;
  std::optional<int> open_error;
  // The capture throws this text: the job running it dies.
  std::optional<std::string> throw_text;

  Result<Captured> capture(const std::vector<std::string>& argv, size_t cap) override {
    std::lock_guard<std::mutex> hold(mutex_);
    runs.push_back(argv);
    caps.push_back(cap);
    if (throw_text) throw std::runtime_error(*throw_text);
    if (start_error) return AppError::file(*start_error);
    Captured out = answer;
    if (out.output.size() > cap) {
      out.output.clear();
      out.over_cap = true;
    }
    return out;
  }
  Result<void> open_link(const std::string& address) override {
    std::lock_guard<std::mutex> hold(mutex_);
    opened.push_back(address);
    if (open_error) return AppError::file(*open_error);
    return {};
  }

  std::vector<std::vector<std::string>> runs;
  std::vector<size_t> caps;
  std::vector<std::string> opened;

 private:
  std::mutex mutex_;
};

class FakeFacts : public SystemFacts {
 public:
  std::optional<std::string> name;
  std::optional<std::string> machine_name;
  std::optional<std::string> distribution() const override { return name; }
  std::optional<std::string> machine() const override { return machine_name; }
};

// A clean exit with this output.
inline Captured exited_with(std::string output, int status = 0) {
  Captured out;
  out.wait_status = status << 8;
  out.output = std::move(output);
  return out;
}

}  // namespace qv::host::updates::test
