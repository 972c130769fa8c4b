// quorvane-postprocess SNAPSHOT: runs the import's post-processing (derived
// columns, then the finishing step) on a snapshot file in place, as the
// import pipeline does, and prints when each step ended. The derived steps
// print their own "derived ... at N s" lines on standard error when
// QUORVANE_STEP_TIMES is set; the finishing steps and the totals follow on
// standard output. For scripts/bench, which runs it on a copy.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/connection.hpp"
#include "host/import/derived.hpp"
#include "host/import/finishing.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

qv::sqlite::Connection open_for_writing(const std::string& path) {
  qv::sqlite::Connection db(path, qv::sqlite::Connection::Mode::ReadWrite,
                            qv::sqlite::Connection::Threads::OneThread);
  qv::host::apply_busy_timeout(db);
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-postprocess SNAPSHOT\n");
    return 2;
  }
  const std::string path = argv[1];
  const qv::host::import::EventContext context{"bench", nullptr, false};
  try {
    const Clock::time_point start = Clock::now();
    qv::sqlite::Connection db = open_for_writing(path);
    db.exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
    double progress = -1.0;
    auto derived = qv::host::derived::fill(progress, context, std::move(db));
    if (!derived) {
      std::fprintf(stderr, "quorvane-postprocess: %s\n", derived.error().text().c_str());
      return 1;
    }
    std::fflush(stderr);
    const double derived_s = seconds_since(start);
    std::printf("derived total %.3f s\n", derived_s);

    const Clock::time_point finish_start = Clock::now();
    auto finished =
        qv::host::finishing::finish(context, open_for_writing(path), [&](std::string_view step) {
          std::printf("finishing %.*s at %.3f s\n", static_cast<int>(step.size()), step.data(),
                      seconds_since(finish_start));
        });
    if (!finished) {
      std::fprintf(stderr, "quorvane-postprocess: Could not finish the snapshot: %s\n",
                   finished.error().text().c_str());
      return 1;
    }
    std::printf("finishing total %.3f s\n", seconds_since(finish_start));
    std::printf("total %.3f s\n", seconds_since(start));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-postprocess: %s\n", e.what());
    return 1;
  }
  return 0;
}
