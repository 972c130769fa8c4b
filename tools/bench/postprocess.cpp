// quorvane-postprocess SNAPSHOT: runs the import's post-processing (derived
// columns, then the finishing step) on a snapshot file in place, as the
// import pipeline does, and prints when each step ended. The derived steps
// print their own "derived ... at N s" lines on standard error when
// QUORVANE_STEP_TIMES is set; the finishing steps and the totals follow on
// standard output. For scripts/bench, which runs it on a copy.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/sqlite.hpp"
#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"
#include "host/import/derived.hpp"
#include "host/import/finishing.hpp"
#include "host/query/sort_index.hpp"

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
    indexes.push_back(qv::host::query::sort_index_for(qv::host::query::DEFAULT_ORDER_SQL, by_gender)->name);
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
    print_additions(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-postprocess: %s\n", e.what());
    return 1;
  }
  return 0;
}
