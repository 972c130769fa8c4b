/*
 * Stands in for the application's main loop and records what is asked of it. Work for the main
 * thread is queued by post_to_main() and run_on_main(), and runs when a test calls drain_main();
 * end_loop() drops what is left and refuses more. One mutex guards the mutable state, and the
 * condition variable announces new events and new work.
 */
#include "host/core/fakes/fake_app_handle.hpp"

#include <future>

#include "host/core/app_config.hpp"

namespace qv::host::fakes {

// The constructing thread counts as the main thread. The string selects Expected's error
// constructor, so resources_folder() fails until set_resources() is called.
FakeAppHandle::FakeAppHandle()
    : main_thread_(std::this_thread::get_id()),
      version_(std::string(qv::config::VERSION)),
      resources_(std::string("no resources folder in this test")) {}

FakeAppHandle::~FakeAppHandle() {
  end_loop();
}

bool FakeAppHandle::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (emit_fails_) return false;
  events_.push_back({std::string(event), payload});
  changed_.notify_all();
  return true;
}

bool FakeAppHandle::post_to_main(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (loop_ended_) return false;
  // Nobody waits for posted work, so its completion callback does nothing.
  main_queue_.push_back({std::move(work), [](bool) {}});
  changed_.notify_all();
  return true;
}

bool FakeAppHandle::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    // The lock lives only as long as this if statement, so `work` runs unlocked and may call back
    // into this object.
    if (std::lock_guard<std::mutex> hold(mutex_); loop_ended_) return false;
    work();
    return true;
  }
  // The promise is shared because std::function requires a copyable callable and a promise can
  // only be moved.
  auto ran = std::make_shared<std::promise<bool>>();
  std::future<bool> result = ran->get_future();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (loop_ended_) return false;
    main_queue_.push_back({std::move(work), [ran](bool done) { ran->set_value(done); }});
    changed_.notify_all();
  }
  // Blocks with the mutex released until drain_main() has run the job (true) or end_loop() has
  // dropped it (false).
  return result.get();
}

bool FakeAppHandle::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

std::optional<std::string> FakeAppHandle::restart(const std::filesystem::path& program) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The attempt is recorded even when a failure reason is set.
  ++restarts_;
  restart_programs_.push_back(program);
  return restart_failure_;
}

std::vector<std::filesystem::path> FakeAppHandle::restart_programs() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return restart_programs_;
}

void FakeAppHandle::set_restart_fails(std::optional<std::string> reason) {
  std::lock_guard<std::mutex> hold(mutex_);
  restart_failure_ = std::move(reason);
}

std::string FakeAppHandle::version() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return version_;
}

Expected<std::filesystem::path, std::string> FakeAppHandle::resources_folder() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return resources_;
}

size_t FakeAppHandle::drain_main() {
  size_t ran = 0;
  for (;;) {
    MainJob job;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (main_queue_.empty()) return ran;
      job = std::move(main_queue_.front());
      main_queue_.pop_front();
    }
    // Runs outside the lock, so a job may queue another; that one is run and counted in this same
    // drain.
    job.work();
    job.done(true);
    ++ran;
  }
}

void FakeAppHandle::wait_for_main_work(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested again on each wake-up, since emit() signals the same condition
  // variable without adding work.
  changed_.wait(lock, [&] { return main_queue_.size() >= count; });
}

size_t FakeAppHandle::queued_main_work() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return main_queue_.size();
}

void FakeAppHandle::end_loop() {
  std::deque<MainJob> dropped;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    loop_ended_ = true;
    dropped.swap(main_queue_);
  }
  // Releases callers blocked in run_on_main(), which then return false. The queue was swapped out
  // first so that the callbacks run without the mutex; a second call finds it empty.
  for (auto& job : dropped) job.done(false);
}

std::vector<RecordedEvent> FakeAppHandle::events() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return events_;
}

std::vector<RecordedEvent> FakeAppHandle::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

int FakeAppHandle::restarts() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return restarts_;
}

void FakeAppHandle::set_version(std::string version) {
  std::lock_guard<std::mutex> hold(mutex_);
  version_ = std::move(version);
}

void FakeAppHandle::set_resources(Expected<std::filesystem::path, std::string> resources) {
  std::lock_guard<std::mutex> hold(mutex_);
  resources_ = std::move(resources);
}

void FakeAppHandle::set_emit_fails(bool fails) {
  std::lock_guard<std::mutex> hold(mutex_);
  emit_fails_ = fails;
}

}  // namespace qv::host::fakes
