// The task runtime: a multi-threaded pool on which commands run as tasks, and
// a separate pool for blocking jobs (waiting for a dialog, a download, a child
// process) so that those never hold up the command threads. A job that throws
// reaches whoever waits for it as a JoinError carrying the exception's text.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/core/expected.hpp"

namespace qv::host {

// A job that ended by throwing: the exception's text.
struct JoinError {
  std::string text;
};

template <class T>
using Joined = Expected<T, JoinError>;

namespace detail {
std::string exception_text(std::exception_ptr error);
}

// The waiter's end of a spawned job.
template <class T>
class Task {
 public:
  explicit Task(std::future<T> future) : future_(std::move(future)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;

  // Blocks until the job has ended; its value, or the text of what it threw.
  Joined<T> wait() {
    try {
      if constexpr (std::is_void_v<T>) {
        future_.get();
        return {};
      } else {
        return future_.get();
      }
    } catch (...) {
      return JoinError{detail::exception_text(std::current_exception())};
    }
  }

 private:
  std::future<T> future_;
};

class TaskRuntime {
 public:
  // `task_threads` 0: one per hardware thread, at least 2. The blocking pool
  // grows a thread whenever a job finds none idle, up to `blocking_limit`.
  explicit TaskRuntime(unsigned task_threads = 0, unsigned blocking_limit = 64);
  // Finishes the queued jobs, then joins every thread.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // The process's runtime, created on first use and never torn down.
  static TaskRuntime& global();

  template <class F>
  auto spawn(F&& job) -> Task<std::invoke_result_t<std::decay_t<F>>> {
    return submit(tasks_, std::forward<F>(job));
  }

  template <class F>
  auto spawn_blocking(F&& job) -> Task<std::invoke_result_t<std::decay_t<F>>> {
    return submit(blocking_, std::forward<F>(job));
  }

 private:
  struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
    unsigned idle = 0;
    unsigned limit = 0;  // 0: fixed size, threads started up front
    bool stopping = false;
  };

  template <class F>
  auto submit(Pool& pool, F&& job) -> Task<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    Task<R> task(packaged->get_future());
    enqueue(pool, [packaged] { (*packaged)(); });
    return task;
  }

  void enqueue(Pool& pool, std::function<void()> work);
  static void run_worker(Pool& pool);
  static void stop(Pool& pool);

  Pool tasks_;
  Pool blocking_;
};

}  // namespace qv::host
