// Warnings: `warn(text)` records into the innermost active recorder. Every
// occurrence is kept in order; with no recorder active the warning is dropped.
// Recorders are process-wide (not per thread) and live in the shared common
// library, so the worker, its modules and the save-reader package all record
// into the same scope.
#pragma once

#include <string>
#include <vector>

namespace qv {

void warn(std::string text);

class WarningRecorder {
 public:
  WarningRecorder();   // becomes the innermost active recorder
  ~WarningRecorder();  // stops recording; the outer recorder becomes active again
  WarningRecorder(const WarningRecorder&) = delete;
  WarningRecorder& operator=(const WarningRecorder&) = delete;

  // Every recorded text, in order, duplicates included.
  std::vector<std::string> texts() const;
  // Each distinct text once, in the order of first occurrence.
  std::vector<std::string> distinct_texts() const;

 private:
  friend void warn(std::string text);
  std::vector<std::string> texts_;
};

}  // namespace qv
