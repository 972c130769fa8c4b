// Warnings: `warn(text)` records into the innermost active recorder. Every
// occurrence is kept in order; with no recorder active the warning is dropped.
// Recorders are process-wide (not per thread) and live in the shared common
// library, so the worker, its modules and the save-reader package all record
// into the same scope. Work moved to a helper thread keeps its warnings apart
// in a ThreadWarnings, for its caller to raise again where one thread would
// have raised them.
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

// While one is alive, warnings raised on the thread that made it go to it
// alone, not to the recorders; other threads record as before. Made and
// ended on one thread, and read once that thread is done with it.
class ThreadWarnings {
 public:
  ThreadWarnings();
  ~ThreadWarnings();
  ThreadWarnings(const ThreadWarnings&) = delete;
  ThreadWarnings& operator=(const ThreadWarnings&) = delete;

  // Every text raised on the thread while this was the innermost, in order.
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  friend void warn(std::string text);
  ThreadWarnings* outer_;
  std::vector<std::string> texts_;
};

}  // namespace qv
