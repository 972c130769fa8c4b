// quorvane-vfm-bench SNAPSHOT: value for money on an imported snapshot: the
// overall table built cold (first in this process) and served warm, and the
// fit of one value-for-money search over every player, by wage and by value.
// Prints "label seconds" lines for scripts/bench.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/sqlite.hpp"
#include "host/stats/vfm.hpp"

namespace {

using namespace qv::host;
using Clock = std::chrono::steady_clock;

template <class F>
bool timed(const char* label, F&& f) {
  const auto start = Clock::now();
  const std::string note = f();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-40s %8.3f s  %s\n", label, s, note.c_str());
  return note.rfind("failed", 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-vfm-bench SNAPSHOT\n");
    return 2;
  }
  qv::sqlite::Connection db(argv[1], qv::sqlite::Connection::Mode::ReadOnly);
  auto table = [&]() -> std::string {
    Result<vfm::OverallTable> t = vfm::table(db);
    return t ? std::to_string((*t)->size()) + " players" : "failed: " + t.error().text();
  };
  bool ok = timed("value for money, overall table (cold)", table);
  ok = timed("value for money, overall table (warm)", table) && ok;
  for (bool value_basis : {false, true}) {
    ok = timed(value_basis ? "value for money, search fit (value)"
                           : "value for money, search fit (wage)",
               [&]() -> std::string {
                 if (Result<void> r = vfm::register_function(db); !r)
                   return "failed: " + r.error().text();
                 Result<vfm::SearchScores> scores =
                     vfm::prepare_search(db, vfm::filter_sql(value_basis), {}, value_basis);
                 return scores ? std::to_string((*scores)->size()) + " scored"
                               : "failed: " + scores.error().text();
               }) &&
         ok;
  }
  return ok ? 0 : 1;
}
