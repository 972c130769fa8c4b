// quorvane-stats-bench SNAPSHOT league|topLeagues|rest: the statistics
// commands on an imported snapshot, each timed cold (first in this process)
// and warm. The striker is the men's striker with the most minutes in the
// league with the most season lines. Prints "label seconds" lines; scripts/bench
// runs one process per mode so each cold figure starts from an empty cache.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/stats/commands.hpp"
#include "host/stats/distribution.hpp"

namespace {

using namespace qv::host::stats;
using Clock = std::chrono::steady_clock;

template <class F>
void timed(const char* label, F&& f) {
  const auto start = Clock::now();
  const bool ok = f();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-40s %8.3f s%s\n", label, s, ok ? "" : " (failed)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvane-stats-bench SNAPSHOT league|topLeagues|rest\n");
    return 2;
  }
  qv::sqlite::Connection db(argv[1], qv::sqlite::Connection::Mode::ReadOnly);
  auto pick = db.prepare(
      "SELECT s.uid FROM player_stats s JOIN players p ON p.uid = s.uid WHERE s.gender = 'Male' "
      "AND s.pos_group = 'ST' AND s.league = (SELECT league FROM player_stats WHERE league IS NOT "
      "NULL GROUP BY league ORDER BY count(*) DESC LIMIT 1) ORDER BY s.minutes DESC LIMIT 1");
  if (!pick.step()) {
    std::fprintf(stderr, "quorvane-stats-bench: no striker with a league\n");
    return 1;
  }
  const std::string uid = pick.column_text(0);
  const std::string mode = argv[2];
  if (mode == "league" || mode == "topLeagues") {
    const Pool pool = mode == "league" ? Pool::league : Pool::topLeagues;
    const std::string label = "player_stats, " + mode + " pool";
    timed((label + ", cold").c_str(), [&] { return bool(player_stats(db, uid, pool, {}, {})); });
    timed((label + ", warm").c_str(), [&] { return bool(player_stats(db, uid, pool, {}, {})); });
    return 0;
  }
  std::vector<std::string> page;
  auto rows = db.prepare(
      "SELECT uid FROM player_stats WHERE minutes > 0 ORDER BY CAST(uid AS INTEGER) LIMIT 50");
  while (rows.step()) page.push_back(rows.column_text(0));
  const std::vector<std::string> keys = {"goals", "pass_accuracy", "tackles"};
  timed("cells, 50 players x 3 keys, cold",
        [&] { return bool(cells(db, page, keys, ListPool::all)); });
  timed("cells, 50 players x 3 keys, warm",
        [&] { return bool(cells(db, page, keys, ListPool::all)); });
  timed("stats_scatter shots x npxg, league pool",
        [&] { return bool(stats_scatter(db, uid, Pool::league, "shots", "npxg", {})); });
  timed("similar_stats, default profile",
        [&] { return bool(similar_by_stats(db, uid, {}, ProfileQuery{})); });
  return 0;
}
