// The save-reader package's error kinds. Callers tell them apart by exact
// class name (the worker's error-code table) or catch them by type:
//   NotAGamesaveError     the bytes are not a save of ours at all
//   CorruptSaveError      a save whose bytes break the format's rules
//   UnsupportedGameError  a save of a game build or format version we cannot read
//   ReaderCheckError      a reader's layout does not fit the save's bytes; it
//                         carries the checks with their gates (derived kinds
//                         count as it)
//   ReadPastEndError      a fixed-width read past the end of the bytes; an
//                         std::out_of_range, so it is caught as an index error
//   AttributeError        a field a caller asked for is missing
//   OSError               the system refused to open, map or write a file
// Value errors reuse qv::ValueError.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace gamesave {

QV_DEFINE_ERROR(NotAGamesaveError, qv::Error);
QV_DEFINE_ERROR(CorruptSaveError, qv::Error);
QV_DEFINE_ERROR(UnsupportedGameError, qv::Error);
QV_DEFINE_ERROR(AttributeError, qv::Error);
// The operating system refused a file operation (open, map, write).
QV_DEFINE_ERROR(OSError, qv::Error);

// One gate of a check: it has failed when it was applied and did not pass.
struct Gate {
  std::string name;
  bool applied = false;
  bool passed = false;
  bool failed() const noexcept { return applied && !passed; }
  bool operator==(const Gate&) const = default;
};

// The outcome of one named check (for example "staff"), gate by gate.
struct CheckResult {
  std::string name;
  std::vector<Gate> gates;
  bool failed() const noexcept {
    for (const auto& g : gates)
      if (g.failed()) return true;
    return false;
  }
  bool operator==(const CheckResult&) const = default;
};

class ReaderCheckError : public qv::Error {
 public:
  // A plain message, as client code raises it: no checks.
  explicit ReaderCheckError(const std::string& message,
                            std::source_location raised_at = std::source_location::current())
      : qv::Error(message, raised_at) {}
  ReaderCheckError(const std::string& message, std::vector<CheckResult> checks,
                   std::source_location raised_at = std::source_location::current())
      : qv::Error(message, raised_at), checks_(std::move(checks)) {}
  std::string_view class_name() const noexcept override { return "ReaderCheckError"; }

  const std::vector<CheckResult>& checks() const noexcept { return checks_; }
  // Names of the failed gates, check by check and gate by gate.
  std::vector<std::string> failed_gates() const {
    std::vector<std::string> names;
    for (const auto& c : checks_)
      for (const auto& g : c.gates)
        if (g.failed()) names.push_back(g.name);
    return names;
  }

 private:
  std::vector<CheckResult> checks_;
};

class ReadPastEndError : public std::out_of_range, public qv::NamedError {
 public:
  explicit ReadPastEndError(const std::string& message,
                            std::source_location raised_at = std::source_location::current())
      : std::out_of_range(message), qv::NamedError(raised_at) {}
  std::string_view class_name() const noexcept override { return "ReadPastEndError"; }
};

}  // namespace gamesave
