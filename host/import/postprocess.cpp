#include "host/import/postprocess.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "host/core/child_process.hpp"
#include "host/core/connection.hpp"
#include "host/import/finishing.hpp"

namespace qv::host::import {
namespace fs = std::filesystem;
namespace {

// A read-write connection to the staging file (never created here: the
// worker made it). `synced` false: no statement waits for the disk; the file
// is nobody's until the commit, a failed import deletes it, and it is synced
// whole before it is renamed.
Result<qv::sqlite::Connection> open_staging(const fs::path& file, bool synced) {
  return capture([&] {
    qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadWrite,
                              qv::sqlite::Connection::Threads::OneThread);
    apply_busy_timeout(db);
    if (!synced) db.exec("PRAGMA synchronous = OFF;");
    return db;
  });
}

// Starts writing the file's pages out without waiting for them, so that the
// sync at the end finds most of them written (the worker syncs nothing).
void start_writing_out(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd) (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<void> sync_file(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return AppError::file(errno);
  if (::fsync(fd.get()) != 0) return AppError::file(errno);
  return {};
}

AppError not_finished(const std::string& text) {
  return AppError::coded(codes::READ_FAILED, "Could not finish the snapshot: " + text);
}

// The finishing step names SQLite's own text, without "database error: ".
AppError finishing_failed(const AppError& error) {
  const qv::sqlite::SqliteError* sqlite = error.database_error();
  return not_finished(sqlite ? std::string(sqlite->what()) : error.text());
}

// The process's processor time and faults, for the step times' summary.
struct Usage {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  rusage self{};
  Usage() { getrusage(RUSAGE_SELF, &self); }
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// With QUORVANE_STEP_TIMES set: one line with the whole post-processing's
// wall time beside the processor time of the process meanwhile (every
// thread), its page faults and how often its threads waited.
void print_usage(const char* how, const Usage& start) {
  if (std::getenv("QUORVANE_STEP_TIMES") == nullptr) return;
  const Usage end;
  const double wall = std::chrono::duration<double>(end.at - start.at).count();
  std::fprintf(stderr,
               "post-processing (%s) %.2f s wall, %.2f s user, %.2f s system, %ld minor and %ld "
               "major page faults, %ld waits\n",
               how, wall, seconds_of(end.self.ru_utime) - seconds_of(start.self.ru_utime),
               seconds_of(end.self.ru_stime) - seconds_of(start.self.ru_stime),
               end.self.ru_minflt - start.self.ru_minflt, end.self.ru_majflt - start.self.ru_majflt,
               end.self.ru_nvcsw - start.self.ru_nvcsw);
}

finishing::StepDone step_times() {
  if (std::getenv("QUORVANE_STEP_TIMES") == nullptr) return {};
  return [start = std::chrono::steady_clock::now()](std::string_view step) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "finishing %.*s at %.1f s\n", static_cast<int>(step.size()), step.data(),
                 seconds);
  };
}

// One derived table's rows, read through a connection of its own.
Result<finishing::TableRows> read_derived_table(const fs::path& file, size_t table) {
  Result<qv::sqlite::Connection> db = capture([&] {
    qv::sqlite::Connection c(file.string(), qv::sqlite::Connection::Mode::ReadOnly);
    apply_busy_timeout(c);
    // Through SQLite's cache, as the finishing work beside reads.
    c.exec("PRAGMA mmap_size = 0;");
    return c;
  });
  if (!db) return std::move(db).error();
  return finishing::read_derived_table(*db, table);
}

// The derived tables read side by side, each on a thread of its own, from
// the start of the post-processing; the rows once every table has been read,
// none when one failed (the writer then works them out itself).
class TablesReader {
 public:
  explicit TablesReader(const fs::path& file) {
    for (size_t t = 0; t < finishing::DERIVED_TABLE_COUNT; ++t) {
      try {
        threads_[t] = std::jthread([this, file, t] {
          try {
            read_[t] = read_derived_table(file, t);
          } catch (...) {
            read_[t].reset();
          }
        });
      } catch (const std::system_error&) {
        // Left unread.
      }
    }
  }
  std::optional<finishing::DerivedRows> rows() {
    for (std::jthread& thread : threads_)
      if (thread.joinable()) thread.join();
    finishing::DerivedRows out;
    for (std::optional<Result<finishing::TableRows>>& table : read_) {
      if (!table || !*table) return std::nullopt;
      out.tables.push_back(std::move(**table));
    }
    return out;
  }

 private:
  std::array<std::optional<Result<finishing::TableRows>>, finishing::DERIVED_TABLE_COUNT> read_;
  std::array<std::jthread, finishing::DERIVED_TABLE_COUNT> threads_;
};

Result<std::optional<valuation::Report>> run_derived(const fs::path& file, bool synced,
                                                     double& progress, const EventContext& events,
                                                     const derived::Models& models,
                                                     const derived::WriterWork& beside,
                                                     const derived::LabelsBeside& labels_beside) {
  Result<qv::sqlite::Connection> db = open_staging(file, synced);
  if (!db) return std::move(db).error();
  if (Result<void> pragmas = capture([&] {
        db->exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
        // The write-back rewrites every players row: without a journal its
        // old pages are not written out first. A failed write-back then
        // leaves the file half written instead of rolled back, and the
        // import, failing, deletes it.
        if (!synced) db->exec("PRAGMA journal_mode = OFF;");
      });
      !pragmas)
    return std::move(pragmas).error();
  return derived::fill(progress, events, std::move(*db), models, beside, labels_beside);
}

}  // namespace

Result<void> post_process_staging(const fs::path& file, double& progress,
                                  const EventContext& events, const derived::Models& models,
                                  const DerivedDone& derived_done) {
  const Usage start;
  const finishing::StepDone times = step_times();
  // The derived tables are read while the value model and the side passes
  // read, so that the writer beside only writes them.
  TablesReader tables(file);
  std::optional<Result<void>> beside_result;
  const derived::WriterWork beside = [&] {
    // The worker's pages go out while the indexes are built, before the
    // rows are rewritten.
    start_writing_out(file);
    const std::optional<finishing::DerivedRows> rows = tables.rows();
    const finishing::DerivedRows* read = rows ? &*rows : nullptr;
    Result<qv::sqlite::Connection> db = open_staging(file, false);
    beside_result = db ? finishing::finish_beside(std::move(*db), times, read)
                       : Result<void>(std::move(db).error());
  };
  // The labels and outlooks, their indexes and the filter columns' index on
  // the same writer after that, while the model still trains.
  std::optional<Result<void>> labels_result;
  const derived::LabelsBeside labels_beside{
      .open = [&]() -> Result<qv::sqlite::Connection> {
        Result<qv::sqlite::Connection> db = open_staging(file, false);
        if (!db) return db;
        // As the write-back's (run_derived): no journal, and read through
        // SQLite's cache as the finishing work beside does.
        if (Result<void> pragmas = capture([&] {
              db->exec("PRAGMA mmap_size = 0; PRAGMA threads = 4; PRAGMA journal_mode = OFF;");
            });
            !pragmas)
          return std::move(pragmas).error();
        return db;
      },
      .after =
          [&](qv::sqlite::Connection& db) { labels_result = finishing::finish_labels(db, times); },
  };
  Result<std::optional<valuation::Report>> report =
      run_derived(file, false, progress, events, models, beside, labels_beside);
  if (!report) return not_finished(report.error().text());
  if (!beside_result) return not_finished("the first part of the finishing step did not run");
  if (!*beside_result) return finishing_failed(beside_result->error());
  // Without a writer of its own (a file SQLite names in no UTF-8, say) the
  // labels came with the estimates and the index is made after them.
  const bool labels_finished = labels_result.has_value();
  if (labels_result && !*labels_result) return finishing_failed(labels_result->error());
  if (derived_done) derived_done(*report);

  Result<void> finished = [&]() -> Result<void> {
    Result<qv::sqlite::Connection> db = open_staging(file, false);
    if (!db) return std::move(db).error();
    if (Result<void> after =
            finishing::finish_after(events, std::move(*db), times, labels_finished);
        !after)
      return after;
    return sync_file(file);
  }();
  if (!finished) return finishing_failed(finished.error());
  print_usage("overlapped", start);
  return {};
}

Result<void> post_process_in_turn(const fs::path& file, double& progress,
                                  const EventContext& events, const derived::Models& models,
                                  const DerivedDone& derived_done) {
  const Usage start;
  const finishing::StepDone times = step_times();
  Result<std::optional<valuation::Report>> report =
      run_derived(file, true, progress, events, models, {}, {});
  if (!report) return not_finished(report.error().text());
  if (derived_done) derived_done(*report);
  Result<void> finished = [&]() -> Result<void> {
    Result<qv::sqlite::Connection> db = open_staging(file, true);
    if (!db) return std::move(db).error();
    return finishing::finish(events, std::move(*db), times);
  }();
  if (!finished) return finishing_failed(finished.error());
  print_usage("in turn", start);
  return {};
}

}  // namespace qv::host::import
