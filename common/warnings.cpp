/*
 * Routes each warning to one of two places. The thread-local pointer to the innermost
 * ThreadWarnings is tried first, with no lock, and only when it is null does the text go to the
 * top of the shared recorder stack. One mutex guards both that stack and the recorders' texts.
 */
#include "common/warnings.hpp"

#include <mutex>
#include <unordered_set>
#include <utility>

namespace qv {
namespace {

std::mutex& recorders_mutex() {
  static std::mutex m;
  return m;
}

std::vector<WarningRecorder*>& recorders() {
  static std::vector<WarningRecorder*> stack;
  return stack;
}

thread_local ThreadWarnings* thread_warnings = nullptr;

}  // namespace

WarningRecorder::WarningRecorder() {
  std::lock_guard lock(recorders_mutex());
  recorders().push_back(this);
}

WarningRecorder::~WarningRecorder() {
  std::lock_guard lock(recorders_mutex());
  auto& stack = recorders();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it == this) {
      // base() of a reverse iterator points one past its element, so without std::next this would
      // erase the entry above, or the end iterator.
      stack.erase(std::next(it).base());
      break;
    }
  }
}

std::vector<std::string> WarningRecorder::texts() const {
  std::lock_guard lock(recorders_mutex());
  return texts_;
}

std::vector<std::string> WarningRecorder::distinct_texts() const {
  std::lock_guard lock(recorders_mutex());
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& text : texts_)
    if (seen.insert(text).second) out.push_back(text);
  return out;
}

ThreadWarnings::ThreadWarnings() : outer_(std::exchange(thread_warnings, this)) {}

ThreadWarnings::~ThreadWarnings() {
  thread_warnings = outer_;
}

void warn(std::string text) {
  if (ThreadWarnings* own = thread_warnings) {
    own->texts_.push_back(std::move(text));
    return;
  }
  std::lock_guard lock(recorders_mutex());
  auto& stack = recorders();
  if (!stack.empty()) stack.back()->texts_.push_back(std::move(text));
}

}  // namespace qv
