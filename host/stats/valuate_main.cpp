// quorvane-valuate SNAPSHOT [--workers N]: runs the market-value model on a
// snapshot as an import does and prints the holdout report and the time it
// took. The snapshot is opened read-only and never changed. With --workers 1
// everything runs on one thread; otherwise N prediction workers (8 at most)
// and per-feature threads on large nodes, as an import runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "host/stats/valuation.hpp"

namespace {

using namespace qv::host;

int usage() {
  std::fputs("usage: quorvane-valuate SNAPSHOT [--workers N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  valuation::Threads threads;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
      const int workers = std::atoi(argv[++i]);
      if (workers < 1 || workers > 8) return usage();
      threads.prediction_workers = static_cast<size_t>(workers);
      if (workers == 1) threads.per_feature_from.reset();
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();

  const auto start = std::chrono::steady_clock::now();
  Result<std::optional<valuation::Estimates>> estimates =
      capture([&]() -> Result<std::optional<valuation::Estimates>> {
        qv::sqlite::Connection db(path, qv::sqlite::Connection::Mode::ReadOnly,
                                  qv::sqlite::Connection::Threads::OneThread);
        return valuation::compute_with_threads(db, {}, threads);
      });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!estimates) {
    std::fprintf(stderr, "quorvane-valuate: %s: %s\n", path.c_str(),
                 estimates.error().text().c_str());
    return 1;
  }
  if (*estimates)
    std::puts(valuation::value_model_json((*estimates)->report).c_str());
  else
    std::puts("too few known values to train");
  std::fputs(
      fmt::format("compute_with: {:.2f} s ({} prediction workers, feature threads {})\n", seconds,
                  threads.prediction_workers, threads.per_feature_from ? "on" : "off")
          .c_str(),
      stdout);
  return 0;
}
