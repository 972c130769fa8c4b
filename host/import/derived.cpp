#include "host/import/derived.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "host/core/connection.hpp"

namespace qv::host::derived {
namespace {

using Labels = personality::Labels;
using Outlooks = outlook::Pairs;

AppError database_error(std::string text) {
  return AppError(qv::sqlite::SqliteError(std::move(text)));
}

// The outlook pass; an error of its own kind (the context's) becomes a
// database error with the same text.
Result<Outlooks> outlook_pass(qv::sqlite::Connection& db, const Models& models) {
  Result<Outlooks> out = models.outlook(db);
  if (!out && out.error().kind() != AppError::Kind::Database)
    return database_error(out.error().text());
  return out;
}

// Opens once each of its readers has said it no longer reads the snapshot.
class ReadGate {
 public:
  explicit ReadGate(int readers) : left_(readers) {}
  void done() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (left_ > 0 && --left_ == 0) open_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    open_.wait(hold, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int left_;
};

// Calls `done` once, at the first call or when it goes away.
class OnceDone {
 public:
  explicit OnceDone(ReadGate& gate) : gate_(gate) {}
  ~OnceDone() { operator()(); }
  OnceDone(const OnceDone&) = delete;
  OnceDone& operator=(const OnceDone&) = delete;
  void operator()() {
    if (!called_.exchange(true)) gate_.done();
  }

 private:
  ReadGate& gate_;
  std::atomic<bool> called_{false};
};

// One side pass: on its own thread with its own read-only connection to the
// snapshot file, or, without a file, at the join on the calling thread. The
// thread always ends before the side goes away; `gate` hears when its
// connection is closed (at once when no thread runs).
template <class T>
class Side {
 public:
  using Pass = std::function<Result<T>(qv::sqlite::Connection&)>;

  Side(std::optional<std::string> path, Pass pass, ReadGate& gate)
      : pass_(std::move(pass)), read_(gate) {
    if (!path) {
      read_();
      return;
    }
    try {
      thread_ = std::thread([this, file = std::move(*path)] { run(file); });
    } catch (const std::system_error& e) {
      start_error_ = database_error(std::string("cannot start a side thread: ") + e.what());
      read_();
    }
  }
  ~Side() {
    if (thread_.joinable()) thread_.join();
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  Result<T> join(qv::sqlite::Connection& db) {
    if (start_error_) return *start_error_;
    if (!thread_.joinable()) {
      if (!joined_) {
        joined_ = true;
        return pass_(db);
      }
      return database_error("a side pass was joined twice");
    }
    thread_.join();
    if (!result_) return database_error("a side pass ended without a result");
    Result<T> out = std::move(*result_);
    result_.reset();
    return out;
  }

 private:
  void run(const std::string& file) {
    try {
      Result<qv::sqlite::Connection> db = capture([&] {
        qv::sqlite::Connection c(file, qv::sqlite::Connection::Mode::ReadOnly);
        host::apply_busy_timeout(c);
        return c;
      });
      if (!db) {
        result_.emplace(std::move(db).error());
      } else {
        result_.emplace(pass_(*db));
        db->close();
      }
    } catch (...) {
      // Leaves no result, which the join turns into the fill's error.
    }
    read_();
  }

  Pass pass_;
  OnceDone read_;
  std::thread thread_;
  std::optional<Result<T>> result_;
  std::optional<AppError> start_error_;
  bool joined_ = false;
};

class StepTimer {
 public:
  StepTimer() : on_(std::getenv("QUORVANE_STEP_TIMES") != nullptr) {}
  void mark(const char* label) const {
    if (!on_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "derived %s at %.1f s\n", label, seconds);
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::optional<std::string> main_file(qv::sqlite::Connection& db) {
  if (!db.handle()) return std::nullopt;
  const char* file = sqlite3_db_filename(db.handle(), "main");
  if (!file || !*file || !qv::utf8::valid(file)) return std::nullopt;
  return std::string(file);
}

// The value paired with `rowid` in an ascending list, moving the cursor past
// every smaller rowid; it stays on a match.
template <class V>
std::optional<V> take(const std::vector<std::pair<int64_t, V>>& list, size_t& cursor,
                      int64_t rowid) {
  while (cursor < list.size() && list[cursor].first < rowid) ++cursor;
  if (cursor < list.size() && list[cursor].first == rowid) return list[cursor].second;
  return std::nullopt;
}

Result<void> write_back(qv::sqlite::Connection& db, double& progress,
                        const import::EventContext& context, const Labels& labels,
                        const Outlooks& outlooks,
                        const std::optional<valuation::Estimates>& estimates,
                        const StepTimer& timer) {
  return capture([&] {
    qv::sqlite::Transaction tx(db);
    qv::sqlite::Statement update = db.prepare(
        "UPDATE players SET value_estimate = ?1, personality_label = ?2, outlook_ca24 = ?3 "
        "WHERE rowid = ?4");
    static const std::vector<std::pair<int64_t, int64_t>> no_values;
    const auto& values = estimates ? estimates->values : no_values;
    size_t value_at = 0, outlook_at = 0;
    const size_t n = labels.size();
    for (size_t i = 0; i < n; ++i) {
      if (i % 20000 == 0) {
        const double r =
            std::floor(((static_cast<double>(i) * (0.97 - 0.75)) / static_cast<double>(n) + 0.75) *
                       100.0) /
            100.0;
        if (r > progress) {
          progress = r;
          context.emit_progress("valuing", r, std::min(r + 0.05, 1.0));
        }
      }
      const auto& [rowid, label] = labels[i];
      const std::optional<int64_t> value = take(values, value_at, rowid);
      const std::optional<int64_t> outlook = take(outlooks, outlook_at, rowid);
      if (!value && !label && !outlook) continue;
      update.bind(1, value).bind(2, label).bind(3, outlook).bind(4, rowid);
      update.run();
      update.reset();
    }
    timer.mark("rows written");
    if (estimates) {
      qv::sqlite::Statement meta =
          db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('value_model', ?1)");
      meta.bind(1, valuation::value_model_json(estimates->report));
      meta.run();
    }
    db.exec(
        "CREATE INDEX IF NOT EXISTS players_personality ON players(personality_label);"
        "CREATE INDEX IF NOT EXISTS players_outlook ON players(gender, outlook_ca24);");
    tx.commit();
  });
}

// The writer work of the fill on a thread of its own, started when the gate
// opens; joined at the latest when it goes away.
class Writer {
 public:
  // No work (or none that may run beside): nothing runs.
  Writer(const WriterWork* work, ReadGate& gate) {
    if (!work || !*work) return;
    try {
      thread_ = std::thread([work, &gate] {
        gate.wait();
        try {
          (*work)();
        } catch (...) {
          // The work keeps its own outcome; nothing may escape the thread.
        }
      });
    } catch (const std::system_error&) {
      inline_ = work;  // run at the join instead
    }
  }
  ~Writer() { join(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
    if (inline_) std::exchange(inline_, nullptr)->operator()();
  }

 private:
  std::thread thread_;
  const WriterWork* inline_ = nullptr;
};

}  // namespace

Result<std::optional<valuation::Report>> fill(double& progress, const import::EventContext& context,
                                              qv::sqlite::Connection db, const Models& models,
                                              const WriterWork& beside) {
  if (progress < 0) {
    progress = 0;
    context.emit_progress("valuing", 0.0, 0.05);
  }
  const StepTimer timer;
  const std::optional<std::string> file = main_file(db);
  // The writer may start once the two sides and the value model have read.
  ReadGate gate(3);
  Side<Labels> labels_side(
      file, [&models](qv::sqlite::Connection& c) { return models.labels(c); }, gate);
  Side<Outlooks> outlook_side(
      file, [&models](qv::sqlite::Connection& c) { return outlook_pass(c, models); }, gate);
  Writer writer(file ? &beside : nullptr, gate);
  // Gone before the writer is joined, so a model that throws still opens the
  // gate.
  OnceDone model_read(gate);

  std::optional<valuation::Estimates> estimates;
  {
    const valuation::Progress report = [&](double x) {
      import::report_valuing(progress, context, x);
    };
    Result<std::optional<valuation::Estimates>> valued =
        models.value_model(db, report, [&model_read] { model_read(); });
    model_read();
    if (valued)
      estimates = std::move(*valued);
    else
      std::fprintf(stderr, "quorvane valuation failed: %s\n", valued.error().text().c_str());
  }
  timer.mark("values worked out");

  Result<Labels> labels = labels_side.join(db);
  if (!labels) return std::move(labels).error();
  timer.mark("labels worked out");
  Result<Outlooks> outlooks = outlook_side.join(db);
  if (!outlooks) return std::move(outlooks).error();
  timer.mark("outlook worked out");
  // The file has one writer at a time: the work beside ends first.
  writer.join();
  if (!file && beside) beside();

  if (progress < 0.75) {
    progress = 0.75;
    context.emit_progress("valuing", 0.75, 0.8);
  }
  Result<void> written = write_back(db, progress, context, *labels, *outlooks, estimates, timer);
  if (!written) return std::move(written).error();
  timer.mark("indexed");
  import::report_valuing(progress, context, 1.0);

  if (!estimates) return std::optional<valuation::Report>();
  return std::optional<valuation::Report>(std::move(estimates->report));
}

}  // namespace qv::host::derived
