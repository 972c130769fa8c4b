// quorvane-postprocess SNAPSHOT [--in-turn]: runs the import's
// post-processing on a snapshot file in place, as the import pipeline does
// (the finishing work that needs none of the derived columns beside the
// value model), or with --in-turn the derived step and then the whole
// finishing step one after the other. With QUORVANE_STEP_TIMES set, each
// part prints when it ended ("derived ... at N s", "finishing ... at N s")
// on standard error. Then one line on standard output: the wall time, the
// processor time (user and system) and the peak resident memory; then what
// the finishing step adds for the player search, each addition made again
// on its own ("addition NAME: S s, M MiB"). For scripts/bench, which runs it
// on a copy.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/sqlite.hpp"
#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"
#include "host/import/postprocess.hpp"
#include "host/query/sort_index.hpp"

namespace {

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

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

double mib_of(qv::sqlite::Connection& db, const std::string& name) {
  qv::sqlite::Statement size =
      db.prepare("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name = ?1");
  size.bind(1, name);
  size.step();
  return static_cast<double>(size.column_int(0)) / (1024.0 * 1024.0);
}

// Each addition dropped and made again with its own statement, timed.
void print_additions(const std::string& path) {
  qv::sqlite::Connection db = open_for_writing(path);
  db.exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
  std::vector<std::string> indexes = {"players_filter_columns"};
  for (const bool by_gender : {true, false})
    indexes.push_back(
        qv::host::query::sort_index_for(qv::host::query::DEFAULT_ORDER_SQL, by_gender)->name);
  double seconds = 0, mib = 0;
  for (const std::string& name : indexes) {
    std::string create;
    {
      qv::sqlite::Statement sql = db.prepare("SELECT sql FROM sqlite_master WHERE name = ?1");
      sql.bind(1, name);
      if (!sql.step() || sql.is_null(0)) continue;
      create = sql.column_text(0);
    }
    db.exec(fmt::format("DROP INDEX {}", name));
    const Clock::time_point start = Clock::now();
    db.exec(create);
    const double s = seconds_since(start), m = mib_of(db, name);
    std::printf("addition %s: %.3f s, %.1f MiB\n", name.c_str(), s, m);
    seconds += s;
    mib += m;
  }
  const Clock::time_point start = Clock::now();
  db.exec(fmt::format("DROP TABLE IF EXISTS gender_counts; CREATE TABLE gender_counts AS {};",
                      qv::host::query::GENDER_COUNTS_QUERY));
  const double s = seconds_since(start), m = mib_of(db, "gender_counts");
  std::printf("addition gender_counts: %.3f s, %.3f MiB\n", s, m);
  std::printf("additions total %.3f s, %.1f MiB\n", seconds + s, mib + m);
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
                seconds_of(usage.ru_utime), seconds_of(usage.ru_stime), usage.ru_maxrss);
    print_additions(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-postprocess: %s\n", e.what());
    return 1;
  }
  return 0;
}
