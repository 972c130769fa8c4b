#include "common/warnings.hpp"

#include <mutex>
#include <unordered_set>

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

void warn(std::string text) {
  std::lock_guard lock(recorders_mutex());
  auto& stack = recorders();
  if (!stack.empty()) stack.back()->texts_.push_back(std::move(text));
}

}  // namespace qv
