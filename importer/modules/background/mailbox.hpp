// Where the parent's reader thread leaves the payloads that arrive from the
// child, one slot per job name. A slot becomes ready when its payload is
// stored, or when the stream ends; once ready it stays ready, so a caller
// waiting for a job never waits past the end of the child's stream.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::importer::background {

class Mailbox {
 public:
  explicit Mailbox(std::vector<std::string> names);
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  bool knows(std::string_view name) const noexcept;
  size_t longest_name() const noexcept { return longest_; }

  // Stores the payload (replacing one not yet taken) and makes the slot ready.
  // A name that is not a job's is ignored.
  void deliver(std::string_view name, std::string payload);
  // Makes every slot ready: the stream has ended.
  void finish();
  // Waits until the slot of `name` is ready, then takes its payload, if any.
  // A name that is not a job's gives nothing at once.
  std::optional<std::string> wait_take(std::string_view name);
  // Whether a payload for `name` is stored and not yet taken; never waits.
  bool holds(std::string_view name);

 private:
  struct Slot {
    std::string name;
    bool ready = false;
    std::optional<std::string> payload;
  };
  Slot* find(std::string_view name) noexcept;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;  // fixed after construction
  size_t longest_ = 0;
};

}  // namespace qv::importer::background
