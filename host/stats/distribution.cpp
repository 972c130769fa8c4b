/*
 * Ranks players' statistics against others of their position group. distribution answers from the
 * cache or else queries, sorts and stores a list; cells uses it for a whole page of players and
 * turns each ranked value into a percentile. The percentile functions share one mid-rank formula,
 * so a rank taken from a list and one taken from counts agree. Lists are immutable and shared by
 * pointer, so a caller's list outlives an emptying of the cache.
 */
#include "host/stats/distribution.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/base/has_table.hpp"
#include "host/stats/lines.hpp"

namespace qv::host::stats {

namespace {

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Distribution> entries;
};

Cache& the_cache() {
  static Cache* cache = new Cache;  // never destroyed: tasks may still use it at exit
  return *cache;
}

// Atomic because it is raised outside the cache's mutex.
std::atomic<uint64_t> computed{0};

void store(const std::string& key, Distribution list) {
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  // The test comes before the insert, so the cache can reach 2001 entries; the next store empties
  // it and leaves 1.
  if (c.entries.size() > CACHE_LIMIT) c.entries.clear();
  // Two threads that miss the same key both compute the list, and the later one replaces an equal
  // list.
  c.entries.insert_or_assign(key, std::move(list));
}

// In-memory databases have no file name and so share their cache keys; tests that use several must
// clear the cache between them.
std::string database_path(qv::sqlite::Connection& db) {
  const char* path = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return path ? path : "";
}

std::string cache_key(qv::sqlite::Connection& db, const std::optional<std::string>& gender,
                      std::string_view group, std::string_view stat_key, ListPool pool) {
  // "-" for no gender, "=" before a gender's text, so the two never meet.
  return fmt::format("{}|{}|{}|{}|{}", database_path(db), gender ? "=" + *gender : "-", group,
                     stat_key, pool == ListPool::all ? "All" : "TopLeagues");
}

}  // namespace

Result<Distribution> distribution(qv::sqlite::Connection& db,
                                  const std::optional<std::string>& gender,
                                  std::string_view position_group, const StatDef& def,
                                  ListPool pool) {
  const std::string key = cache_key(db, gender, position_group, def.key, pool);
  {
    Cache& c = the_cache();
    std::lock_guard<std::mutex> hold(c.mutex);
    auto found = c.entries.find(key);
    if (found != c.entries.end()) return found->second;
  }
  // Left unset for ListPool::all: it is then bound as NULL, which switches the league condition
  // off in the query.
  std::optional<std::string> leagues;
  if (pool == ListPool::topLeagues) {
    Result<std::vector<std::string>> top = top_leagues(db, gender.value_or("Male"));
    if (!top) return std::move(top).error();
    leagues = json_text_array(*top);
  }
  Result<Distribution> list = capture([&] {
    auto stmt = db.prepare(fmt::format(
        "SELECT {} FROM player_stats a WHERE a.pos_group = ?1 AND a.minutes >= {} AND NOT {} AND "
        "(?2 IS NULL OR a.gender = ?2) AND (?3 IS NULL OR a.league IN (SELECT value FROM "
        "json_each(?3)))",
        sql_value(def, "a"), query::STATS_FLOOR_SQL, partial_sql("a")));
    stmt.bind(1, position_group);
    stmt.bind(2, gender);
    stmt.bind(3, leagues);
    // Players without a value are skipped, so they do not count towards the size of the list.
    std::vector<double> values;
    while (stmt.step())
      if (!stmt.is_null(0)) values.push_back(stmt.column_double(0));
    // The percentile functions use binary search and need ascending order.
    std::stable_sort(values.begin(), values.end());
    return std::make_shared<const std::vector<double>>(std::move(values));
  });
  // A failed query is not stored, so the next call tries again.
  if (!list) return std::move(list).error();
  ++computed;
  store(key, *list);
  return *list;
}

namespace {

// Half of the ties count as below: 1 below and 2 equal of 4 give 100 * (1 + 1) / 4 = 50. n must
// not be 0.
double exact_of_rank(size_t below, size_t equal, size_t n, bool lower_is_better) {
  const double p = 100.0 * (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) /
                   static_cast<double>(n);
  return lower_is_better ? 100.0 - p : p;
}

uint8_t rounded(double exact) {
  // std::round takes halves away from zero.
  return static_cast<uint8_t>(std::clamp(std::round(exact), 0.0, 100.0));
}

}  // namespace

// The list must be ascending. v need not be in it: 2.5 in 1, 2, 2, 3 has 3 below and none equal,
// which gives 75.
double exact_percentile(std::span<const double> sorted, double v, bool lower_is_better) {
  if (sorted.empty()) return 50.0;
  const auto below = std::lower_bound(sorted.begin(), sorted.end(), v);
  const auto upto = std::upper_bound(below, sorted.end(), v);
  return exact_of_rank(static_cast<size_t>(below - sorted.begin()),
                       static_cast<size_t>(upto - below), sorted.size(), lower_is_better);
}

uint8_t percentile(std::span<const double> sorted, double v, bool lower_is_better) {
  return rounded(exact_percentile(sorted, v, lower_is_better));
}

uint8_t rank_percentile(size_t below, size_t equal, size_t n, bool lower_is_better) {
  if (n == 0) return rounded(50.0);
  return rounded(exact_of_rank(below, equal, n, lower_is_better));
}

void to_json(nlohmann::ordered_json& out, const StatCell& cell) {
  out = nlohmann::ordered_json::object();
  out["value"] = cell.value;
  out["display"] = cell.display;
  // Written as null when missing, so a cell has the same keys whether or not it is ranked.
  out["percentile"] =
      cell.percentile ? nlohmann::ordered_json(*cell.percentile) : nlohmann::ordered_json();
}

Result<Cells> cells(qv::sqlite::Connection& db, const std::vector<std::string>& uids,
                    const std::vector<std::string>& keys, ListPool pool) {
  Cells out;
  if (uids.empty() || keys.empty() || !clubs::has_table(db, "player_stats")) return out;
  std::vector<const StatDef*> defs;
  // Unknown keys are dropped here without an error.
  for (const std::string& k : keys)
    if (const StatDef* def = stat(k)) defs.push_back(def);

  Result<int64_t> floor_read = capture([&] {
    auto stmt = db.prepare(fmt::format("SELECT {}", query::STATS_FLOOR_SQL));
    return stmt.step() ? stmt.column_int(0) : int64_t{90};
  });
  // A floor that cannot be read falls back to 90 minutes and does not fail the page.
  const int64_t floor = floor_read ? *floor_read : 90;

  // The page's uids are players already, so the counts alone are read.
  Result<std::vector<Line>> lines = read_count_lines(db, uids);
  if (!lines) return std::move(lines).error();
  // A page holds a few position groups of one or two genders: each
  // distribution is looked up in the shared cache once per call.
  struct Held {
    // These point into lines, which must not change while held is in use.
    const std::optional<std::string>* gender;
    const std::string* group;
    const StatDef* def;
    Distribution list;
  };
  std::vector<Held> held;
  // Reads pos_group without a check, so it may be called only for a ranked line.
  const auto distribution_of = [&](const Line& line, const StatDef& def) -> Result<Distribution> {
    for (const Held& h : held)
      if (h.def == &def && *h.group == *line.pos_group && *h.gender == line.gender) return h.list;
    Result<Distribution> d = distribution(db, line.gender, *line.pos_group, def, pool);
    if (!d) return d;
    held.push_back({&line.gender, &*line.pos_group, &def, *d});
    return d;
  };
  for (const Line& line : *lines) {
    // Creates the entry before any value is known, so a player with a line but no values still
    // appears, with no cells.
    std::map<std::string, StatCell>& row = out[line.uid];
    const bool ranked = line.minutes >= floor && !line.partial && line.pos_group.has_value();
    for (const StatDef* def : defs) {
      std::optional<double> v = line.value(*def);
      if (!v) continue;
      StatCell cell{*v, display(*def, *v), std::nullopt};
      if (ranked) {
        Result<Distribution> d = distribution_of(line, *def);
        // One failed distribution fails the whole page, not just its cell.
        if (!d) return std::move(d).error();
        cell.percentile = percentile(**d, *v, def->lower_is_better);
      }
      row.insert_or_assign(std::string(def->key), std::move(cell));
    }
  }
  return out;
}

namespace cache {

uint64_t computed_count() {
  return computed.load();
}

size_t size() {
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  return c.entries.size();
}

// Leaves the count of computed distributions as it is, so tests should compare differences.
void clear() {
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  c.entries.clear();
}

// Goes through store, so the limit applies as for real entries. The values are not sorted here;
// the caller passes them ascending.
void insert_for_test(const std::string& key, std::vector<double> values) {
  store(key, std::make_shared<const std::vector<double>>(std::move(values)));
}

}  // namespace cache

}  // namespace qv::host::stats
