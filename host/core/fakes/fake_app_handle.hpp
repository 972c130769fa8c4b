// A recording application handle for tests: events are kept in order, work
// for the main thread waits in a queue until the test drains it (the thread
// that created the fake counts as the main thread), and restarts are counted.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/app_handle.hpp"

namespace qv::host::fakes {

struct RecordedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

class FakeAppHandle : public AppHandle {
 public:
  FakeAppHandle();
  ~FakeAppHandle() override;

  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool post_to_main(std::function<void()> work) override;
  bool run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  std::optional<std::string> restart(const std::filesystem::path& program) override;
  std::string version() const override;
  Expected<std::filesystem::path, std::string> resources_folder() const override;
  StateStore& state() override { return store_; }

  // Runs queued main-thread work (including work queued meanwhile) on the
  // calling thread; answers how many jobs ran.
  size_t drain_main();
  // Waits until at least `count` jobs are queued for the main thread.
  void wait_for_main_work(size_t count = 1);
  size_t queued_main_work() const;
  // The event loop ends: queued work is dropped and later work refused.
  void end_loop();

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  int restarts() const;
  // The programs restarts were asked for, in order.
  std::vector<std::filesystem::path> restart_programs() const;
  // Makes every later restart fail with `reason`.
  void set_restart_fails(std::optional<std::string> reason);

  // Settings of the fake.
  void set_version(std::string version);
  void set_resources(Expected<std::filesystem::path, std::string> resources);
  void set_emit_fails(bool fails);

 private:
  struct MainJob {
    std::function<void()> work;
    std::function<void(bool)> done;  // true: ran; false: dropped
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id main_thread_;
  std::deque<MainJob> main_queue_;
  bool loop_ended_ = false;
  std::vector<RecordedEvent> events_;
  bool emit_fails_ = false;
  int restarts_ = 0;
  std::vector<std::filesystem::path> restart_programs_;
  std::optional<std::string> restart_failure_;
  std::string version_;
  Expected<std::filesystem::path, std::string> resources_;
  StateStore store_;
};

}  // namespace qv::host::fakes
