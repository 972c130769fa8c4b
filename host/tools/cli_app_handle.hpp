// The application handle of quorvane-command: events go to standard error as
// "event NAME JSON" lines (and to whoever waits for them), work for the main
// thread runs when the main thread pumps it, and there is no window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/core/app_handle.hpp"

namespace qv::host::cli {

struct Event {
  std::string name;
  nlohmann::ordered_json payload;
};

class CliAppHandle : public AppHandle {
 public:
  CliAppHandle();

  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool post_to_main(std::function<void()> work) override;
  bool run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  std::optional<std::string> restart(const std::filesystem::path& program) override;
  std::string version() const override;
  Expected<std::filesystem::path, std::string> resources_folder() const override;
  StateStore& state() override { return store_; }

  // On the main thread: runs queued work and hands over the events emitted
  // meanwhile, until `done` holds or `timeout` passes (checked whenever
  // something happens, and after `timeout`).
  void pump(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Wakes pump to look at its condition again.
  void wake();
  // The events emitted since the last call, oldest first.
  std::deque<Event> take_events();
  // Refuses main-thread work from now on.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id main_thread_;
  std::deque<std::function<void()>> work_;
  std::deque<Event> events_;
  bool closed_ = false;
  uint64_t wakes_ = 0;  // raised by every event, work item and wake
  StateStore store_;
};

}  // namespace qv::host::cli
