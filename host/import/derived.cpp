#include "host/import/derived.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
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

// The worked-out values by rowid, ascending, for one UPDATE of the players
// through SQL functions: a statement per player costs about as much again as
// the rewrite of the rows itself.
template <class V>
class ByRowid {
 public:
  explicit ByRowid(const std::vector<std::pair<int64_t, V>>& list) : list_(&list) {
    const auto by_rowid = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(list.begin(), list.end(), by_rowid)) {
      sorted_ = list;
      std::stable_sort(sorted_.begin(), sorted_.end(), by_rowid);
      list_ = &sorted_;
    }
  }
  const V* find(int64_t rowid) const {
    const auto at = std::lower_bound(list_->begin(), list_->end(), rowid,
                                     [](const auto& entry, int64_t r) { return entry.first < r; });
    return at != list_->end() && at->first == rowid ? &at->second : nullptr;
  }

 private:
  const std::vector<std::pair<int64_t, V>>* list_;
  std::vector<std::pair<int64_t, V>> sorted_;
};

// The progress of a write-back `i` rows of `n` in, between 0.75 and 0.97.
void report_written(double& progress, const import::EventContext& context, size_t i, size_t n) {
  const double r =
      std::floor(((static_cast<double>(i) * (0.97 - 0.75)) / static_cast<double>(n) + 0.75) *
                 100.0) /
      100.0;
  if (r > progress) {
    progress = r;
    context.emit_progress("valuing", r, std::min(r + 0.05, 1.0));
  }
}

constexpr std::string_view LABEL_INDEXES_SQL =
    "CREATE INDEX IF NOT EXISTS players_personality ON players(personality_label);"
    "CREATE INDEX IF NOT EXISTS players_outlook ON players(gender, outlook_ca24);";

// What one UPDATE writes: any of the three columns, each from its list.
struct Columns {
  const std::vector<std::pair<int64_t, int64_t>>* values = nullptr;
  const Labels* labels = nullptr;
  const Outlooks* outlooks = nullptr;
};

// Writes the given columns of every player any of them has a value for,
// in one statement; `on_row` hears of each player as it is visited.
void update_players(qv::sqlite::Connection& db, const Columns& columns,
                    const std::function<void()>& on_row = {}) {
  std::vector<std::string> sets, any;
  if (columns.values) {
    auto values = std::make_shared<ByRowid<int64_t>>(*columns.values);
    db.create_function("vm_derived_value", 1, [values](qv::sqlite::FunctionCall& call) {
      if (const int64_t* v = values->find(call.int_at(0))) call.result(*v);
    });
    sets.emplace_back("value_estimate = vm_derived_value(rowid)");
    any.emplace_back("vm_derived_value(rowid) IS NOT NULL");
  }
  if (columns.labels) {
    auto labels = std::make_shared<ByRowid<std::optional<std::string_view>>>(*columns.labels);
    db.create_function("vm_derived_label", 1, [labels](qv::sqlite::FunctionCall& call) {
      const std::optional<std::string_view>* label = labels->find(call.int_at(0));
      if (label && *label) call.result_text(**label);
    });
    sets.emplace_back("personality_label = vm_derived_label(rowid)");
    any.emplace_back("vm_derived_label(rowid) IS NOT NULL");
  }
  if (columns.outlooks) {
    auto outlooks = std::make_shared<ByRowid<int64_t>>(*columns.outlooks);
    db.create_function("vm_derived_outlook", 1, [outlooks](qv::sqlite::FunctionCall& call) {
      if (const int64_t* v = outlooks->find(call.int_at(0))) call.result(*v);
    });
    sets.emplace_back("outlook_ca24 = vm_derived_outlook(rowid)");
    any.emplace_back("vm_derived_outlook(rowid) IS NOT NULL");
  }
  if (sets.empty()) return;
  std::string visited;
  if (on_row) {
    db.create_function("vm_derived_visit", 1, [on_row](qv::sqlite::FunctionCall& call) {
      on_row();
      call.result(int64_t{1});
    });
    visited = "vm_derived_visit(rowid) AND ";
  }
  db.exec(fmt::format("UPDATE players SET {} WHERE {}({})", fmt::join(sets, ", "), visited,
                      fmt::join(any, " OR ")));
}

// The labels and outlooks alone, with their indexes, in one transaction.
Result<void> write_labels(qv::sqlite::Connection& db, const Labels& labels,
                          const Outlooks& outlooks) {
  return capture([&] {
    qv::sqlite::Transaction tx(db);
    update_players(db, {.labels = &labels, .outlooks = &outlooks});
    db.exec(std::string(LABEL_INDEXES_SQL));
    tx.commit();
  });
}

// The estimates and the model's report, and, unless they were written
// beside the model (none given), the labels and outlooks with their indexes;
// `players` rows, for the progress.
Result<void> write_back(qv::sqlite::Connection& db, double& progress,
                        const import::EventContext& context, size_t players, const Labels* labels,
                        const Outlooks* outlooks,
                        const std::optional<valuation::Estimates>& estimates,
                        const StepTimer& timer) {
  return capture([&] {
    // The model no longer reads: rows rewritten through SQLite's own cache
    // are not first copied out of a mapping of the file.
    db.exec("PRAGMA mmap_size = 0;");
    qv::sqlite::Transaction tx(db);
    size_t seen = 0;
    const auto on_row = [&] {
      if (seen < players && seen % 20000 == 0) report_written(progress, context, seen, players);
      ++seen;
    };
    update_players(db,
                   {.values = estimates ? &estimates->values : nullptr,
                    .labels = labels,
                    .outlooks = outlooks},
                   on_row);
    timer.mark("rows written");
    if (estimates) {
      qv::sqlite::Statement meta =
          db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('value_model', ?1)");
      meta.bind(1, valuation::value_model_json(estimates->report));
      meta.run();
    }
    if (labels) db.exec(std::string(LABEL_INDEXES_SQL));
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
                                              const WriterWork& beside,
                                              const LabelsBeside& labels_beside) {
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
  // With a writer of its own, the labels and outlooks are joined and
  // written on the writer's thread after its work; the outcome is read only
  // once that thread has ended.
  const bool labels_apart = file && beside && labels_beside.open;
  std::optional<AppError> labels_failed;
  size_t labelled_players = 0;
  const WriterWork writer_then_labels = [&] {
    timer.mark("reads done");
    try {
      beside();
    } catch (...) {
      // The work keeps its own outcome.
    }
    Result<Labels> labels = labels_side.join(db);
    timer.mark("labels worked out");
    Result<Outlooks> outlooks = outlook_side.join(db);
    timer.mark("outlook worked out");
    if (!labels) {
      labels_failed.emplace(std::move(labels).error());
      return;
    }
    if (!outlooks) {
      labels_failed.emplace(std::move(outlooks).error());
      return;
    }
    Result<qv::sqlite::Connection> writer_db = labels_beside.open();
    if (!writer_db) {
      labels_failed.emplace(std::move(writer_db).error());
      return;
    }
    if (Result<void> written = write_labels(*writer_db, *labels, *outlooks); !written) {
      labels_failed.emplace(std::move(written).error());
      return;
    }
    labelled_players = labels->size();
    timer.mark("labels written beside");
    if (labels_beside.after) labels_beside.after(*writer_db);
    (void)capture([&] { writer_db->close(); });
  };
  Writer writer(file ? (labels_apart ? &writer_then_labels : &beside) : nullptr, gate);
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

  std::optional<Labels> labels;
  std::optional<Outlooks> outlooks;
  if (labels_apart) {
    writer.join();
    if (labels_failed) return std::move(*labels_failed);
  } else {
    Result<Labels> labels_read = labels_side.join(db);
    if (!labels_read) return std::move(labels_read).error();
    labels = std::move(*labels_read);
    timer.mark("labels worked out");
    Result<Outlooks> outlooks_read = outlook_side.join(db);
    if (!outlooks_read) return std::move(outlooks_read).error();
    outlooks = std::move(*outlooks_read);
    timer.mark("outlook worked out");
    // The file has one writer at a time: the work beside ends first.
    writer.join();
    if (!file && beside) beside();
  }

  if (progress < 0.75) {
    progress = 0.75;
    context.emit_progress("valuing", 0.75, 0.8);
  }
  Result<void> written =
      write_back(db, progress, context, labels ? labels->size() : labelled_players,
                 labels ? &*labels : nullptr, outlooks ? &*outlooks : nullptr, estimates, timer);
  if (!written) return std::move(written).error();
  timer.mark("indexed");
  import::report_valuing(progress, context, 1.0);

  if (!estimates) return std::optional<valuation::Report>();
  return std::optional<valuation::Report>(std::move(estimates->report));
}

}  // namespace qv::host::derived
