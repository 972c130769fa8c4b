// Benchmark: the time serve() takes for the embedded page's index and for
// its largest asset (median of many runs, decompression included).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/serve.hpp"
#include "quorvane/app_config_values.hpp"

namespace {

double median_microseconds(const qv::host::assets::AssetTable& table, const std::string& path) {
  std::vector<double> runs;
  for (int i = 0; i < 201; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto response = qv::host::assets::serve(table, path, qv::config::POLICY);
    auto end = std::chrono::steady_clock::now();
    if (response.status != 200)
      std::fprintf(stderr, "serve %s: %d\n", path.c_str(), response.status);
    runs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto& table = qv::host::assets::embedded_page();
  // The largest asset's path is given by scripts/bench, which sees the folder.
  std::string largest = argc > 1 ? argv[1] : "/index.html";
  auto bytes = table.get(largest);
  std::printf("serve_index_us %.1f\n", median_microseconds(table, "/"));
  std::printf("serve_largest_us %.1f (%s, %zu bytes)\n", median_microseconds(table, largest),
              largest.c_str(), bytes ? bytes->size() : 0);
  return 0;
}
