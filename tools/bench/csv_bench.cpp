// quorvane-csv-bench SNAPSHOT OUT_DIR: CSV exports of whole searches on an
// imported snapshot, as the export command runs them on the active
// snapshot's connection, each into a file in OUT_DIR through the buffered
// writer, each with two attribute and two statistic columns: every player
// (gender All) in the default order and in an attribute order, then
// filtered searches of about 100,000 and 10,000 players (the least current
// ability that comes nearest). For each: lines, seconds, lines a second, the
// time to the first player line, the times at 10, 50, 90 and 100 % of the
// lines (from the progress reports, one per page of 500), the last tenth
// against the first, and the export's own heap peak (C++ allocations and
// SQLite's, above what they held when it began; the snapshot's mapped pages
// are not heap). Figures only.
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/query/csv_export.hpp"

namespace {

std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const int64_t now = live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size) {
  return counted(std::malloc(size ? size : 1));
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}

namespace {

using namespace qv::host;
using namespace qv::host::query;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file's buffered writer, noting when the first player line arrives.
class TimedWriter : public CsvWriter {
 public:
  TimedWriter(int fd, Clock::time_point start) : file_(fd), start_(start) {}
  Result<void> write(std::string_view bytes) override {
    if (++writes_ == 2) first_line = since(start_);
    return file_.write(bytes);
  }
  Result<void> flush() { return file_.flush(); }
  std::optional<double> first_line;

 private:
  BufferedFileWriter file_;
  Clock::time_point start_;
  uint64_t writes_ = 0;
};

struct Figures {
  uint64_t lines = 0;
  double seconds = 0;
  double cpu_seconds = 0;  // the process's own, so a loaded machine's share shows
  std::optional<double> first_line;
  std::array<std::optional<double>, 4> at{};  // 10, 50, 90, 100 %
  double heap_mib = 0;
};

Figures run_export(qv::sqlite::Connection& db, const PlayerQuery& query,
                   const std::optional<std::string>& game_date, const std::string& file) {
  constexpr std::array<double, 4> shares = {0.1, 0.5, 0.9, 1.0};
  Figures figures;
  const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "csv bench: cannot create %s\n", file.c_str());
    std::exit(1);
  }
  const userdata::UserSets sets = userdata::UserSets::empty();
  sqlite3_int64 sqlite_now = 0, sqlite_peak = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &sqlite_now, &sqlite_peak, 1);
  const int64_t cxx_base = live_bytes.load();
  peak_bytes.store(cxx_base);

  const Clock::time_point start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  {
    TimedWriter writer(fd, start);
    Result<uint64_t> lines = export_csv(
        db, query, game_date, std::nullopt, sets, false, writer, [&](const CsvProgress& p) {
          for (size_t i = 0; i < shares.size(); ++i)
            if (!figures.at[i] && p.total > 0 &&
                static_cast<double>(p.lines) >= shares[i] * static_cast<double>(p.total))
              figures.at[i] = since(start);
        });
    if (lines) {
      if (Result<void> flushed = writer.flush(); !flushed) lines = std::move(flushed).error();
    }
    figures.seconds = since(start);
    figures.cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (!lines) {
      std::fprintf(stderr, "csv bench: export failed: %s\n", lines.error().text().c_str());
      std::exit(1);
    }
    figures.lines = *lines;
    figures.first_line = writer.first_line;
  }
  ::close(fd);

  sqlite3_int64 sqlite_after = 0, sqlite_high = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &sqlite_after, &sqlite_high, 0);
  const int64_t heap = (peak_bytes.load() - cxx_base) + (sqlite_high - sqlite_now);
  figures.heap_mib = static_cast<double>(heap) / (1024.0 * 1024.0);
  return figures;
}

std::string seconds_or_dash(const std::optional<double>& value) {
  return value ? fmt::format("{:.2f}", *value) : std::string("-");
}

void print(const std::string& label, const Figures& f) {
  const double rate = f.seconds > 0 ? static_cast<double>(f.lines) / f.seconds : 0;
  std::printf("%s\n", label.c_str());
  std::printf("    %llu lines in %.2f s, %.0f lines/s; first line %s s; %.2f s of CPU\n",
              static_cast<unsigned long long>(f.lines), f.seconds, rate,
              seconds_or_dash(f.first_line).c_str(), f.cpu_seconds);
  std::printf("    at 10 %% %s s, 50 %% %s s, 90 %% %s s, 100 %% %s s\n",
              seconds_or_dash(f.at[0]).c_str(), seconds_or_dash(f.at[1]).c_str(),
              seconds_or_dash(f.at[2]).c_str(), seconds_or_dash(f.at[3]).c_str());
  if (f.first_line && f.at[0] && f.at[2] && f.at[3]) {
    const double first = *f.at[0] - *f.first_line;
    const double last = *f.at[3] - *f.at[2];
    std::printf("    first tenth %.2f s (after the first line), last tenth %.2f s: %.2f times\n",
                first, last, first > 0 ? last / first : 0.0);
  }
  std::printf("    heap peak %.1f MiB\n", f.heap_mib);
}

PlayerQuery export_query() {
  PlayerQuery query;
  query.filters.gender = Gender::All;
  query.attributes = {"pace", "finishing"};
  query.stats = {"goals", "pass_accuracy"};
  return query;
}

// The least current ability that leaves the count of players nearest `near`.
uint32_t ca_min_near(qv::sqlite::Connection& db, int64_t near) {
  qv::sqlite::Statement counts = db.prepare(
      "SELECT ca, count(*) FROM players WHERE ca IS NOT NULL GROUP BY ca ORDER BY ca DESC");
  int64_t above = 0;
  uint32_t best = 0;
  int64_t best_gap = INT64_MAX;
  while (counts.step()) {
    above += counts.column_int(1);
    const int64_t gap = std::llabs(above - near);
    if (gap < best_gap && counts.column_int(0) >= 0) {
      best_gap = gap;
      best = static_cast<uint32_t>(counts.column_int(0));
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvane-csv-bench SNAPSHOT OUT_DIR\n");
    return 2;
  }
  Result<qv::sqlite::Connection> opened = open_snapshot_read_only(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "csv bench: %s\n", opened.error().text().c_str());
    return 1;
  }
  qv::sqlite::Connection& db = *opened;
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  std::optional<std::string> game_date;
  {
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (date.step()) game_date = date.column_opt_text(0);
  }

  struct Export {
    std::string label;
    PlayerQuery query;
  };
  std::vector<Export> exports;
  exports.push_back({"every player, default order (ca desc)", export_query()});
  PlayerQuery by_attribute = export_query();
  by_attribute.sort.field = SortField::attribute;
  by_attribute.sort.attribute = "pace";
  exports.push_back({"every player, attribute order (pace desc)", by_attribute});
  for (const int64_t near : {100000, 10000}) {
    PlayerQuery filtered = export_query();
    filtered.filters.ca_min = ca_min_near(db, near);
    exports.push_back(
        {fmt::format("about {} players (caMin {}), default order", near, *filtered.filters.ca_min),
         filtered});
  }

  std::printf(
      "CSV exports, each with attributes pace and finishing, statistics goals and "
      "pass_accuracy\n");
  std::vector<Figures> all;
  for (size_t i = 0; i < exports.size(); ++i) {
    const std::string file = (out / fmt::format("export-{}.csv", i + 1)).string();
    Figures figures = run_export(db, exports[i].query, game_date, file);
    print(exports[i].label, figures);
    all.push_back(figures);
    std::filesystem::remove(file);
  }
  std::printf("heap peak, every player against about 10,000: %.1f MiB against %.1f MiB\n",
              all[0].heap_mib, all[3].heap_mib);
  return 0;
}
