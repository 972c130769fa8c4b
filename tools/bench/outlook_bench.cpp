// quorvane-outlook-bench SNAPSHOT: the outlook pass of the post-processing on
// a large snapshot, on a read-only connection as its side thread opens one.
// The figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "host/models/outlook.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-outlook-bench SNAPSHOT\n");
    return 2;
  }
  try {
    qv::sqlite::Connection db(argv[1], qv::sqlite::Connection::Mode::ReadOnly);
    double best = 1e9;
    size_t pairs = 0;
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      qv::host::Result<qv::host::outlook::Pairs> out = qv::host::outlook::compute(db);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!out) {
        std::fprintf(stderr, "quorvane-outlook-bench: %s\n", out.error().text().c_str());
        return 1;
      }
      pairs = out->size();
      best = std::min(best, seconds);
    }
    fmt::print("outlook::compute                 {:8.3f} s ({} players with an outlook)\n", best,
               pairs);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-outlook-bench: %s\n", e.what());
    return 1;
  }
}
