// The threads that fill the per-player pass's rows: a fixed pool that runs
// one job over a range of indexes, each index once, while the caller goes
// on with other work, then waits for it. The caller owns everything the job
// writes; what the job reads must not change until wait() returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::importer::rows {

// Sets the number of pass threads (1 fills the rows one after another);
// unset, the pool has one thread fewer than the machine has cores.
inline constexpr const char* PASS_THREADS_VARIABLE = "QUORVANE_PASS_THREADS";
inline constexpr size_t MAX_PASS_THREADS = 64;

// The pool size from the variable, else the machine's cores less one, at
// least 1.
size_t pass_threads();

class PassPool {
 public:
  // `job(index, worker)`: worker is the pool thread's number, below size().
  using Job = std::function<void(size_t index, size_t worker)>;

  explicit PassPool(size_t threads);
  ~PassPool();
  PassPool(const PassPool&) = delete;
  PassPool& operator=(const PassPool&) = delete;

  size_t size() const { return threads_.size(); }
  // Runs `job` over [0, count) on the pool; returns at once. The previous
  // run must have been waited for.
  void start(size_t count, Job job);
  // Waits until the run is over, then raises the error of its lowest index
  // that failed, if any (indexes above a failed one may not have run).
  void wait();

 private:
  void work(size_t worker);

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  size_t count_ = 0;
  size_t next_ = 0;     // the next index to hand out
  size_t running_ = 0;  // threads inside the job
  size_t run_ = 0;      // runs started, so a thread takes each run once
  bool stop_ = false;
  size_t failed_at_ = 0;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace qv::importer::rows
