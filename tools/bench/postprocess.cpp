// quorvane-postprocess SNAPSHOT [--in-turn]: runs the import's
// post-processing on a snapshot file in place, as the import pipeline does
// (the finishing work that needs none of the derived columns beside the
// value model), or with --in-turn the derived step and then the whole
// finishing step one after the other. With QUORVANE_STEP_TIMES set, each
// part prints when it ended ("derived ... at N s", "finishing ... at N s")
// on standard error. Then one line on standard output: the wall time, the
// processor time (user and system) and the peak resident memory. For
// scripts/bench, which runs it on a copy.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/import/postprocess.hpp"

namespace {

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool in_turn = argc == 3 && std::strcmp(argv[2], "--in-turn") == 0;
  if (argc != 2 && !in_turn) {
    std::fprintf(stderr, "usage: quorvane-postprocess SNAPSHOT [--in-turn]\n");
    return 2;
  }
  const std::string path = argv[1];
  const qv::host::import::EventContext context{"bench", nullptr, false};
  try {
    const auto start = std::chrono::steady_clock::now();
    double progress = -1.0;
    const qv::host::derived::Models models;
    auto done = in_turn ? qv::host::import::post_process_in_turn(path, progress, context, models)
                        : qv::host::import::post_process_staging(path, progress, context, models);
    if (!done) {
      std::fprintf(stderr, "quorvane-postprocess: %s\n", done.error().text().c_str());
      return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("total %.3f s wall, %.3f s user, %.3f s system, peak %ld KiB\n", wall,
                seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-postprocess: %s\n", e.what());
    return 1;
  }
  return 0;
}
