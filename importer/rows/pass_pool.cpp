/*
 * Runs a job over a range of indexes on a fixed set of threads that sleep between runs. One mutex
 * guards the run's state, and one condition variable wakes both the workers and the waiting
 * caller, hence notify_all. `start` sets up a run, workers take slices until none is left, and
 * `wait` returns once the last worker is out. The two must alternate, because `start` replaces the
 * job and counters without checking for a run in progress.
 */
#include "importer/rows/pass_pool.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace qv::importer::rows {
namespace {

// Indexes a thread takes at a time: few enough to share the work evenly,
// enough to keep the lock rare.
constexpr size_t TAKE = 16;

}  // namespace

size_t pass_threads() {
  if (const char* text = std::getenv(PASS_THREADS_VARIABLE); text && *text) {
    const std::string_view s(text);
    size_t n = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole text must be a number: "8" gives 8 and "200" gives 64, while "8x" or "0" falls
    // through to the core count.
    if (error == std::errc() && end == s.data() + s.size() && n >= 1)
      return std::min(n, MAX_PASS_THREADS);
  }
  const size_t cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, MAX_PASS_THREADS);
}

PassPool::PassPool(size_t threads) {
  threads = std::clamp<size_t>(threads, 1, MAX_PASS_THREADS);
  threads_.reserve(threads);
  for (size_t w = 0; w < threads; ++w) threads_.emplace_back([this, w] { work(w); });
}

PassPool::~PassPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PassPool::start(size_t count, Job job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    failed_at_ = count;
    ++run_;
  }
  changed_.notify_all();
}

void PassPool::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return next_ >= count_ && running_ == 0; });
  job_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PassPool::work(size_t worker) {
  size_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (run_ != seen && next_ < count_); });
    if (stop_) return;
    ++running_;
    while (next_ < count_) {
      const size_t from = next_;
      const size_t to = std::min(count_, from + TAKE);
      next_ = to;
      lock.unlock();
      size_t i = from;
      try {
        for (; i < to; ++i) job_(i, worker);
      } catch (...) {
        lock.lock();
        // Slices go out in rising order, so the indexes below a failed one are already handed out
        // and can still fail themselves; if 20 fails and then 5, the error of 5 is kept.
        if (i < failed_at_) {
          failed_at_ = i;
          failure_ = std::current_exception();
        }
        next_ = count_;  // nothing more to hand out: the run has failed
        continue;
      }
      lock.lock();
    }
    seen = run_;
    --running_;
    if (running_ == 0) changed_.notify_all();
  }
}

}  // namespace qv::importer::rows
