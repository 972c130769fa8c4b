// quorvane-interest-bench SNAPSHOT: the two figures scripts/bench reports for
// the models on a large snapshot. First the count of every player whom the
// largest men's club would likely sign (vm_interest over the whole players
// table, on a connection opened as the active snapshot's is), then the label
// pass of the post-processing (on a read-only connection, as its side thread
// opens one). Each figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "host/models/interest.hpp"
#include "host/models/personality.hpp"

namespace {

using qv::host::interest::INPUT_COLUMNS;
using qv::sqlite::Connection;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the process's exit status: 1 when there is no men's club with players or a model call
// reports an error, 0 once both figures are printed. Exceptions pass through to main.
int run(const std::string& file) {
  namespace interest = qv::host::interest;
  namespace personality = qv::host::personality;
  Connection db(file, Connection::Mode::ReadOnly);
  // Allows up to 4 GiB (4 × 1024³ bytes) of the file to be read through a memory map. The label
  // pass below opens its own connections without this setting.
  db.exec("PRAGMA mmap_size = 4294967296;");
  std::string uid;
  {
    // The inner join leaves out clubs without players, and the final sort on uid settles ties, so
    // a given snapshot yields the same club on each run.
    qv::sqlite::Statement largest = db.prepare(
        "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = 'Male' "
        "GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
    if (!largest.step()) {
      std::fprintf(stderr, "quorvane-interest-bench: no men's club in %s\n", file.c_str());
      return 1;
    }
    uid = largest.column_text(0);
  }
  // The date is stored as JSON text, so parsing strips its quotes. Without a game_date row, today
  // stays empty and is passed on that way.
  std::optional<std::string> today;
  {
    qv::sqlite::Statement meta = db.prepare("SELECT value FROM meta WHERE key = 'game_date'");
    if (meta.step()) today = interest::Json::parse(meta.column_text(0)).get<std::string>();
  }

  // Starts far above any real time, so the first run's figure replaces it.
  double best_count = 1e9;
  int64_t likely = 0, total = 0;
  std::string target_name;
  for (int i = 0; i < 3; ++i) {
    // The clock covers the whole path: building the club's profile, registering the function,
    // preparing the query and scanning the players.
    const auto start = std::chrono::steady_clock::now();
    qv::host::Result<interest::Target> target = interest::profile(db, uid);
    if (!target) {
      std::fprintf(stderr, "quorvane-interest-bench: %s\n", target.error().text().c_str());
      return 1;
    }
    target_name = target->name;
    // Has to come before the prepare below, because SQLite resolves function names while preparing
    // a statement.
    qv::host::Result<void> registered = interest::register_function(db, *target, today);
    if (!registered) {
      std::fprintf(stderr, "quorvane-interest-bench: %s\n", registered.error().text().c_str());
      return 1;
    }
    // The WHERE limits only the outer count; the subquery counts the whole table. With 100 players
    // of whom 7 score 2 or more, the row is (7, 100).
    qv::sqlite::Statement count = db.prepare(fmt::format(
        "SELECT count(*), (SELECT count(*) FROM players) FROM players WHERE vm_interest('t', {}) "
        ">= 2",
        INPUT_COLUMNS));
    count.step();
    likely = count.column_int(0);
    total = count.column_int(1);
    best_count = std::min(best_count, seconds_since(start));
  }
  std::printf("vm_interest count: %lld of %lld players likely for %s (%s), %.3f s\n",
              static_cast<long long>(likely), static_cast<long long>(total), target_name.c_str(),
              uid.c_str(), best_count);

  double best_labels = 1e9;
  size_t rows = 0, labelled = 0;
  for (int i = 0; i < 3; ++i) {
    // A new connection for each run starts with an empty SQLite page cache, and opening it before
    // the clock starts keeps that cost out of the figure.
    Connection side(file, Connection::Mode::ReadOnly);
    const auto start = std::chrono::steady_clock::now();
    qv::host::Result<personality::Labels> labels = personality::compute_labels(side);
    if (!labels) {
      std::fprintf(stderr, "quorvane-interest-bench: %s\n", labels.error().text().c_str());
      return 1;
    }
    best_labels = std::min(best_labels, seconds_since(start));
    rows = labels->size();
    // Tallied after the time is taken. An entry whose second is empty or false counts in rows but
    // not in labelled.
    labelled = static_cast<size_t>(std::count_if(labels->begin(), labels->end(),
                                                 [](const auto& entry) { return entry.second; }));
  }
  std::printf("compute_labels: %zu rows, %zu labelled, %.3f s\n", rows, labelled, best_labels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-interest-bench SNAPSHOT\n");
    return 2;
  }
  try {
    // Whatever run throws, such as a SQLite error or a date that is not valid JSON, ends in status
    // 1, like the errors it reports itself.
    return run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-interest-bench: %s\n", e.what());
    return 1;
  }
}
