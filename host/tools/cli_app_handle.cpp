/*
 * Gives a program without a window a main thread that others can hand work to: the thread that
 * builds the handle counts as main, and pump runs the queued work there. One mutex guards the
 * queue, the events, the closed flag and the wake counter, and threads that change them notify
 * pump after letting it go. Called off the main thread, run_on_main waits for pump to run its
 * work.
 */
#include "host/tools/cli_app_handle.hpp"

#include <cstdio>
#include <future>

#include "host/core/app_config.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/platform_paths.hpp"

namespace qv::host::cli {

CliAppHandle::CliAppHandle() : main_thread_(std::this_thread::get_id()) {}

bool CliAppHandle::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::string line = "event " + std::string(event) + " " + write_json(payload) + "\n";
  {
    // Writing under the lock keeps lines from several threads whole and in the same order as
    // events_.
    std::lock_guard<std::mutex> hold(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    events_.push_back(Event{std::string(event), payload});
    ++wakes_;
  }
  changed_.notify_all();
  return true;
}

bool CliAppHandle::post_to_main(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return false;
    work_.push_back(std::move(work));
    ++wakes_;
  }
  changed_.notify_all();
  return true;
}

bool CliAppHandle::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return true;
  }
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> waited = ran->get_future();
  if (!post_to_main([work = std::move(work), ran] {
        work();
        ran->set_value();
      }))
    return false;
  // Work dropped unrun (the tool ending) breaks the promise.
  try {
    waited.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

bool CliAppHandle::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

std::optional<std::string> CliAppHandle::restart(const std::filesystem::path&) {
  return std::string("quorvane-command does not restart");
}

std::string CliAppHandle::version() const {
  return std::string(qv::config::VERSION);
}

Expected<std::filesystem::path, std::string> CliAppHandle::resources_folder() const {
  auto executable = platform_paths::current_executable();
  if (!executable) return executable.error();
  return platform_paths::resources_folder_for(*executable);
}

void CliAppHandle::pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(mutex_);
  while (true) {
    while (!work_.empty()) {
      std::function<void()> work = std::move(work_.front());
      work_.pop_front();
      // The work may post, emit or wake, and each of these takes this same mutex, which cannot be
      // locked twice.
      hold.unlock();
      work();
      hold.lock();
    }
    // Read before done runs unlocked, so a wake that arrives between that check and the wait still
    // changes the count and is not missed.
    uint64_t seen = wakes_;
    hold.unlock();
    bool finished = done();
    hold.lock();
    if (finished) return;
    bool woken =
        changed_.wait_until(hold, deadline, [&] { return wakes_ != seen || !work_.empty(); });
    if (!woken) {
      hold.unlock();
      done();
      return;
    }
  }
}

void CliAppHandle::wake() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++wakes_;
  }
  changed_.notify_all();
}

std::deque<Event> CliAppHandle::take_events() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::deque<Event> out;
  out.swap(events_);
  return out;
}

void CliAppHandle::close() {
  // Closing and emptying under one lock leaves no gap in which a post could add work after the
  // clearing.
  std::lock_guard<std::mutex> hold(mutex_);
  closed_ = true;
  work_.clear();
}

}  // namespace qv::host::cli
