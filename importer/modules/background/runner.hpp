// The runner behind the Background interface. When the gate allows it, the
// constructor forks one child that runs every job in order and sends each
// Job back as a frame; a reader thread in the parent collects the frames.
// The child leaves only through _exit: it never returns into the caller,
// never unwinds past the fork, never flushes the parent's stdio buffers and
// writes nothing to standard output or standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "importer/modules/background/background.hpp"
#include "importer/modules/background/mailbox.hpp"

namespace qv::importer::background {

class Runner final : public Background {
 public:
  explicit Runner(Jobs jobs, int64_t peak = 0);
  ~Runner() override;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  bool forked() const noexcept override { return forked_; }
  using Background::result;
  Job result(std::string_view name, const Kwargs& inline_args) override;
  bool ready(std::string_view name) override { return forked_ && mailbox_->holds(name); }
  void close() override;

  // The child's process id until close.
  std::optional<pid_t> child_pid() const noexcept { return pid_; }

 private:
  const JobFunction* find_job(std::string_view name) const noexcept;
  [[noreturn]] void run_child(int results_r, int results_w, int lifeline_r,
                              int lifeline_w) noexcept;

  Jobs jobs_;                         // one per name, in order of first mention
  std::shared_ptr<Mailbox> mailbox_;  // shared with the reader thread
  std::optional<pid_t> pid_;
  int lifeline_ = -1;  // the parent's write end; its closing is the signal
  std::thread reader_;
  bool forked_ = false;
};

}  // namespace qv::importer::background
