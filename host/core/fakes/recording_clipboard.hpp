// An image clipboard for tests: records every picture it is handed and
// answers with the outcome it was told to give (done unless told otherwise).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/core/clipboard.hpp"

namespace qv::host::fakes {

class RecordingClipboard final : public ImageClipboard {
 public:
  void answer_with(ClipboardAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::vector<uint8_t>> pictures() const {
    std::lock_guard lock(mutex_);
    return pictures_;
  }
  ClipboardAnswer put_png(std::span<const uint8_t> png) override {
    std::lock_guard lock(mutex_);
    pictures_.emplace_back(png.begin(), png.end());
    return answer_;
  }

 private:
  mutable std::mutex mutex_;
  ClipboardAnswer answer_{ClipboardOutcome::done, {}};
  std::vector<std::vector<uint8_t>> pictures_;
};

}  // namespace qv::host::fakes
