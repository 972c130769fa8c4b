// quorvane-roles-bench SNAPSHOT: times the role measures on a snapshot, as
// the commands run them on the active snapshot's connection (median of three
// runs each): one search page of 50 players ordered by a striker role's score
// SQL, the same page with the familiarity read from the pos_stc column in
// place of positions_json, similar players for the best central midfielder
// in an in-possession role, and the benchmarks of the club with the most
// players. For scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "host/core/connection.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_queries.hpp"
#include "host/models/roles_similar.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using qv::host::roles::by_id;

// Wall and processor seconds, each the median of three runs; on a busy
// machine the processor time is the steadier figure.
struct Timing {
  double wall, cpu;
};

Timing median_seconds(const std::function<void()>& run) {
  std::vector<double> walls, cpus;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    run();
    cpus.push_back(static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  return {walls[1], cpus[1]};
}

std::string first_text(qv::sqlite::Connection& db, const char* sql) {
  auto stmt = db.prepare(sql);
  if (!stmt.step()) throw std::runtime_error(std::string("no row for: ") + sql);
  return stmt.column_text(0);
}

// One page of 50 by `score`, the search's tie-break by rowid.
void page(qv::sqlite::Connection& db, const std::string& score) {
  auto stmt = db.prepare("SELECT uid, name, ca, " + score +
                         " AS role_score FROM players ORDER BY role_score DESC, rowid LIMIT 50");
  int rows = 0;
  while (stmt.step()) ++rows;
  if (rows == 0) throw std::runtime_error("empty page");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-roles-bench SNAPSHOT\n");
    return 2;
  }
  try {
    auto opened = qv::host::open_snapshot_read_only(argv[1]);
    if (!opened) throw std::runtime_error(opened.error().text());
    qv::sqlite::Connection& db = *opened;

    const auto& striker = *by_id("Poacher");
    const std::string score = qv::host::roles::sql_score(striker);
    std::string from_columns = score;
    const std::string json_familiarity = qv::host::roles::sql_familiarity(striker.positions);
    for (size_t at; (at = from_columns.find(json_familiarity)) != std::string::npos;)
      from_columns.replace(at, json_familiarity.size(), "coalesce(pos_stc, 0)");

    qv::host::roles::SimilarQuery similar;
    similar.uid = first_text(db,
                             "SELECT uid FROM players WHERE pos_mc >= 18 AND attributes_json IS "
                             "NOT NULL ORDER BY ca DESC, rowid LIMIT 1");
    similar.role = "CentralMidfielder";
    const std::string club = first_text(db,
                                        "SELECT club_uid FROM players WHERE club_uid IS NOT NULL "
                                        "GROUP BY club_uid ORDER BY count(*) DESC LIMIT 1");
    size_t similar_rows = 0, benchmark_roles = 0;

    const Timing page_s = median_seconds([&] { page(db, score); });
    const Timing columns_s = median_seconds([&] { page(db, from_columns); });
    const Timing similar_s = median_seconds([&] {
      auto out = qv::host::roles::similar(db, similar);
      if (!out) throw std::runtime_error(out.error().text());
      similar_rows = (*out)["rows"].size();
    });
    const Timing squad_s = median_seconds([&] {
      auto out = qv::host::roles::squad_benchmarks(db, club);
      if (!out) throw std::runtime_error(out.error().text());
      benchmark_roles = (*out)["roles"].size();
    });
    std::printf("%-46s %8s %8s\n", "", "wall_s", "cpu_s");
    const auto line = [](const std::string& what, Timing t) {
      std::printf("%-46s %8.3f %8.3f\n", what.c_str(), t.wall, t.cpu);
    };
    line("role-score page (Poacher, 50 rows)", page_s);
    line("  the same from the pos_stc column", columns_s);
    line("similar players (CentralMidfielder, " + std::to_string(similar_rows) + " rows)",
         similar_s);
    line("squad benchmarks (largest club, " + std::to_string(benchmark_roles) + " roles)", squad_s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-roles-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
