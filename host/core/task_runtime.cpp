#include "host/core/task_runtime.hpp"

#include <algorithm>

namespace qv::host {

namespace detail {
std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the task ended with an unknown exception";
  }
}
}  // namespace detail

TaskRuntime::TaskRuntime(unsigned task_threads, unsigned blocking_limit) {
  if (task_threads == 0) task_threads = std::max(2u, std::thread::hardware_concurrency());
  blocking_.limit = std::max(1u, blocking_limit);
  tasks_.threads.reserve(task_threads);
  for (unsigned i = 0; i < task_threads; ++i)
    tasks_.threads.emplace_back([this] { run_worker(tasks_); });
}

TaskRuntime::~TaskRuntime() {
  stop(tasks_);
  stop(blocking_);
}

TaskRuntime& TaskRuntime::global() {
  // Never destroyed: detached threads may still spawn work while the process
  // ends.
  static TaskRuntime* runtime = new TaskRuntime();
  return *runtime;
}

void TaskRuntime::enqueue(Pool& pool, std::function<void()> work) {
  std::lock_guard<std::mutex> hold(pool.mutex);
  pool.queue.push_back(std::move(work));
  if (!pool.stopping && pool.limit != 0 && pool.idle < pool.queue.size() &&
      pool.threads.size() < pool.limit)
    pool.threads.emplace_back([&pool] { run_worker(pool); });
  pool.wake.notify_one();
}

void TaskRuntime::run_worker(Pool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    ++pool.idle;
    pool.wake.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    --pool.idle;
    if (pool.queue.empty()) return;  // stopping, and nothing left to run
    std::function<void()> work = std::move(pool.queue.front());
    pool.queue.pop_front();
    lock.unlock();
    work();  // a packaged task: what the job throws lands in its future
    lock.lock();
  }
}

void TaskRuntime::stop(Pool& pool) {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(pool.mutex);
    pool.stopping = true;
    pool.wake.notify_all();
  }
  // A job finishing during shutdown may not start new threads: the pool is
  // stopping, so enqueue only queues; the remaining workers drain it.
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(pool.mutex);
      if (pool.threads.empty()) break;
      threads.swap(pool.threads);
    }
    for (auto& t : threads) t.join();
    threads.clear();
  }
}

}  // namespace qv::host
