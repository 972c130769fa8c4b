#include "host/base/rowid_runs.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "host/core/connection.hpp"

namespace qv::host {

void read_rowid_runs(
    const std::string& file, qv::sqlite::Connection* here, size_t runs, int64_t low,
    int64_t high,
    const std::function<void(qv::sqlite::Connection&, size_t, int64_t, int64_t)>& read) {
  // The runs' first rowids in unsigned arithmetic, which wraps as the signed
  // rowids do: rowids may take the whole 64-bit range.
  const uint64_t count = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  const uint64_t step = count / runs, extra = count % runs;
  // The first rowid of run k; the run ends before the next one's first.
  const auto bound = [&](size_t k) {
    return static_cast<uint64_t>(low) + k * step + std::min<uint64_t>(k, extra);
  };
  std::vector<std::exception_ptr> failed(runs);
  const auto run = [&](size_t k) {
    try {
      const auto first = static_cast<int64_t>(bound(k));
      const auto last = static_cast<int64_t>(bound(k + 1) - 1);
      if (k == 0 && here) {
        read(*here, k, first, last);
        return;
      }
      qv::sqlite::Connection c(file, qv::sqlite::Connection::Mode::ReadOnly,
                               qv::sqlite::Connection::Threads::OneThread);
      apply_busy_timeout(c);
      c.exec("PRAGMA mmap_size = 4294967296;");
      read(c, k, first, last);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(runs);
  for (size_t k = 1; k < runs; ++k) {
    try {
      threads.emplace_back(run, k);
    } catch (const std::system_error&) {
      run(k);  // no thread to spare: read here
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace qv::host
