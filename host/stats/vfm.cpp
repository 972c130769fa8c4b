/*
 * Reduces a snapshot's player statistics to one mean percentile per player, then scores the
 * players of a search with a least-squares fit of log cost on that output and on ability.
 * prepare_search runs the whole path: it takes the table from the cache or builds it, reads the
 * matching players, fits them and registers vm_vfm with the scores. SQLite resolves function names
 * when it prepares a statement, so a filter that calls vm_vfm needs an earlier registration, which
 * register_function gives. The cache is shared by all connections under one mutex; its tables are
 * immutable and held by shared pointers, so emptying it leaves registered functions working.
 */
#include "host/stats/vfm.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/base/fragments.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::vfm {

namespace {

using qv::sqlite::ValueType;

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, OverallTable> tables;
};

Cache& the_cache() {
  static Cache* cache = new Cache;  // never destroyed: tasks may still use it at exit
  return *cache;
}

// SQLite reports the main database's file by its absolute path, so separate connections to one
// file find the same table.
std::string cache_key(qv::sqlite::Connection& db) {
  const char* path = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  if (!path || !qv::utf8::valid(path)) return "";
  return path;
}

// The statistics of the table: every group's default set in this group order,
// each key once.
constexpr std::array<std::string_view, 8> GROUP_ORDER = {"GK", "CB", "FB", "DM",
                                                         "CM", "AM", "W",  "ST"};

// The position in this list is also the position of the statistic's column in the query of
// build_table, so both must come from the same list. Groups share statistics, and repeats are
// found by comparing definition pointers.
std::vector<const stats::StatDef*> statistic_list() {
  std::vector<const stats::StatDef*> list;
  for (std::string_view group : GROUP_ORDER)
    for (std::string_view key : stats::default_set(group)) {
      const stats::StatDef* def = stats::stat(key);
      if (def && std::find(list.begin(), list.end(), def) == list.end()) list.push_back(def);
    }
  return list;
}

// The players of one gender and position group: their set's statistics (as
// indexes into the query's list) and per statistic its values, each with the
// table row it came from.
struct PeerGroup {
  // The size of the whole default set, even if a key has no definition and so no entry in stats.
  // The half-set test at the end measures against this number.
  size_t set_size = 0;
  std::vector<size_t> stats;
  // Parallel to stats: distributions[i] holds the values of the statistic stats[i].
  std::vector<std::vector<std::pair<double, uint32_t>>> distributions;
};

// One player_stats row: his group, and the sum and count of his set's
// percentiles.
struct TableRow {
  std::string uid;
  std::optional<std::string> league;
  // Points into the map of groups. std::map does not move its elements when others are added, so
  // the pointer stays valid while the rows are read.
  PeerGroup* group = nullptr;
  double sum = 0;
  size_t count = 0;
};

// NaN stands for a missing value, which the caller leaves out. Text or a blob throws instead of
// being converted to a number silently.
double optional_real(const qv::sqlite::Statement& stmt, int column) {
  switch (stmt.column_type(column)) {
    case ValueType::Null:
      return std::numeric_limits<double>::quiet_NaN();
    case ValueType::Integer:
    case ValueType::Real:
      return stmt.column_double(column);
    default:
      throw qv::sqlite::SqliteError(
          fmt::format("column {} is not a number", stmt.column_name(column)));
  }
}

OverallTable build_table(qv::sqlite::Connection& db) {
  const std::vector<const stats::StatDef*> list = statistic_list();
  std::vector<std::string> expressions;
  expressions.reserve(list.size());
  for (const stats::StatDef* def : list) expressions.push_back(stats::sql_value(*def, "a"));
  // Players below the minutes floor or with partial statistics are dropped here, before ranking,
  // so they neither get an output nor shift the percentiles of the others.
  qv::sqlite::Statement stmt = db.prepare(fmt::format(
      "SELECT a.uid, a.gender, a.pos_group, a.league, {} FROM player_stats a WHERE a.minutes >= {} "
      "AND NOT {}",
      fmt::join(expressions, ", "), query::STATS_FLOOR_SQL, stats::partial_sql("a")));

  // Keyed by gender, a zero byte, then the position group.
  std::map<std::string, PeerGroup> groups;
  std::vector<TableRow> rows;
  while (stmt.step()) {
    TableRow row;
    const std::optional<std::string_view> uid = stmt.column_text_or_null(0);
    if (!uid) throw qv::sqlite::SqliteError("a player_stats uid is NULL");
    // Copied because SQLite's column text is valid only until the next step.
    row.uid = std::string(*uid);
    const std::string gender(stmt.column_text_or_null(1).value_or(""));
    const std::string position_group(stmt.column_text_or_null(2).value_or(""));
    if (const std::optional<std::string_view> league = stmt.column_text_or_null(3))
      row.league = std::string(*league);
    std::string key = gender;
    // The zero byte keeps the two parts apart: without it "a" with "bc" and "ab" with "c" would be
    // the same key.
    key.push_back('\0');
    key += position_group;
    auto [found, added] = groups.try_emplace(std::move(key));
    PeerGroup& group = found->second;
    if (added) {
      // Done once per group, when its first player appears; later rows reuse the indexes.
      group.set_size = stats::default_set(position_group).size();
      for (std::string_view stat_key : stats::default_set(position_group)) {
        const stats::StatDef* def = stats::stat(stat_key);
        const auto at = std::find(list.begin(), list.end(), def);
        if (def && at != list.end()) group.stats.push_back(static_cast<size_t>(at - list.begin()));
      }
      group.distributions.resize(group.stats.size());
    }
    row.group = &group;
    // The index this row gets when it is pushed below. An index is kept rather than a pointer
    // because the vector moves its rows as it grows.
    const auto at = static_cast<uint32_t>(rows.size());
    for (size_t i = 0; i < group.stats.size(); ++i) {
      // Four fixed columns come before the statistics, so list index 7 is read from column 11.
      const double v = optional_real(stmt, 4 + static_cast<int>(group.stats[i]));
      // Missing values must stay out: a NaN has no place in the sort's order, and it would turn
      // the sum into NaN. The player is then averaged over the values he has.
      if (!std::isnan(v)) group.distributions[i].emplace_back(v, at);
    }
    rows.push_back(std::move(row));
  }
  // Each value's percentile from its run of equal values in the sorted
  // distribution: the values below it and the run's length are what the
  // two binary searches of stats::percentile count.
  for (auto& [key, group] : groups)
    for (size_t i = 0; i < group.stats.size(); ++i) {
      std::vector<std::pair<double, uint32_t>>& d = group.distributions[i];
      // Ordered by value alone; the order inside a run of ties does not matter because the whole
      // run gets one percentile.
      std::sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      const bool lower = list[group.stats[i]]->lower_is_better;
      // With the values 1, 2, 2, 5 the runs are one value at 0, two at 1 and one at 3. Both 2s are
      // ranked with one value below, a run of two and four in total.
      for (size_t start = 0; start < d.size();) {
        size_t end = start + 1;
        while (end < d.size() && !(d[start].first < d[end].first)) ++end;
        const double p = stats::rank_percentile(start, end - start, d.size(), lower);
        for (size_t k = start; k < end; ++k) {
          rows[d[k].second].sum += p;
          ++rows[d[k].second].count;
        }
        start = end;
      }
    }

  auto overall = std::make_shared<Overall>();
  overall->reserve(rows.size());
  for (TableRow& row : rows) {
    // At least half of the set must be present: with seven statistics, three values fail (6 < 7)
    // and four pass (8). The test for zero is needed as well, since an empty set would pass the
    // second test and then divide by zero.
    if (row.count == 0 || 2 * row.count < row.group->set_size) continue;
    overall->insert_or_assign(std::move(row.uid),
                              Vfm{std::move(row.league), row.sum / static_cast<double>(row.count)});
  }
  return overall;
}

}  // namespace

std::string_view price_sql(bool value_basis) {
  // The CASE has no ELSE, so a value whose state is not ok becomes NULL. It then fails the price
  // floor, and prepare_search gives that player no point.
  return value_basis ? "(CASE WHEN value_state = 'ok' THEN value END)" : "wage";
}

namespace {

// The filter's price term: the unary plus keeps the planner off the wage
// sort index, whose lookups of each row cost more than reading the
// model-inputs index, which holds every column the search reads.
std::string_view price_term_sql(bool value_basis) {
  return value_basis ? price_sql(true) : "+wage";
}

}  // namespace

// The lock is taken twice, with the build between. Two threads that miss together may both build
// the table; the later store then replaces the earlier one, and each caller keeps a valid table.
Result<OverallTable> table(qv::sqlite::Connection& db) {
  const std::string key = cache_key(db);
  {
    Cache& c = the_cache();
    std::lock_guard<std::mutex> hold(c.mutex);
    auto found = c.tables.find(key);
    if (found != c.tables.end()) return found->second;
  }
  Result<OverallTable> built = capture([&] { return build_table(db); });
  if (!built) return built;
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  // Everything goes at once instead of the oldest entry: with nine tables stored, a tenth file
  // leaves only its own. Searches that hold an emptied table keep it alive through their shared
  // pointers.
  if (c.tables.size() >= CACHE_LIMIT) c.tables.clear();
  c.tables.insert_or_assign(key, *built);
  return built;
}

Result<void> register_with(qv::sqlite::Connection& db, OverallTable overall, SearchScores scores) {
  // Empty maps take the place of null ones, so the function below can dereference both without
  // checking on each call.
  if (!overall) overall = std::make_shared<const Overall>();
  if (!scores) scores = std::make_shared<const ScoreMap>();
  auto function = [scores = std::move(scores),
                   overall = std::move(overall)](qv::sqlite::FunctionCall& call) {
    // The mode is checked before the uid, so a mode that is not text is an error even when the uid
    // is NULL.
    if (call.type(1) != ValueType::Text) return call.error("vm_vfm: the mode must be text");
    const ValueType uid_type = call.type(0);
    // A NULL uid gives NULL, the same answer as a player who is in neither map.
    if (uid_type == ValueType::Null) return call.result_null();
    if (uid_type != ValueType::Text) return call.error("vm_vfm: the uid must be text or NULL");
    const std::string_view uid = call.text_at(0);
    if (call.text_at(1) == "s") {
      const auto found = scores->find(uid);
      if (found == scores->end()) return call.result_null();
      return call.result_real(found->second);
    }
    const auto found = overall->find(uid);
    if (found == overall->end()) return call.result_null();
    // Rounded only on the way out to SQL, halves away from zero: 72.5 becomes 73. The fit uses the
    // unrounded output.
    call.result_real(std::round(found->second.output));
  };
  return capture([&] { db.create_function("vm_vfm", 2, std::move(function)); });
}

Result<void> register_function(qv::sqlite::Connection& db) {
  Result<OverallTable> overall = table(db);
  if (!overall) return std::move(overall).error();
  return register_with(db, std::move(*overall), std::make_shared<const ScoreMap>());
}

// On the wage basis the fragment starts with +wage >= 500. A NULL price makes the comparison NULL,
// which a WHERE treats as not matching.
std::string filter_sql(bool value_basis) {
  // The price first: SQLite tests the terms in the order written, and most
  // players are below the floor, so most never reach the table's look-up.
  return fmt::format("{} >= {} AND vm_vfm(uid, 'o') IS NOT NULL", price_term_sql(value_basis),
                     value_basis ? VALUE_FLOOR : WAGE_FLOOR);
}

namespace {
std::atomic<size_t> scored_count{0};
std::vector<std::optional<double>> score_points(std::span<const Point> points);
SearchScores as_map(std::span<const Point> points,
                    const std::vector<std::optional<double>>& by_point);
}  // namespace

size_t searches_scored() {
  return scored_count.load();
}

Result<SearchScores> prepare_search(qv::sqlite::Connection& db, std::string_view where,
                                    std::span<const stats::SqlValue> values, bool value_basis,
                                    std::vector<Match>* matches) {
  // Counted on entry, so a search that fails later or has too few points is counted too.
  scored_count.fetch_add(1);
  Result<OverallTable> overall = table(db);
  if (!overall) return std::move(overall).error();
  // Each match's point, when it has one (uids are unique, so a match's
  // score is its point's).
  constexpr size_t NO_POINT = SIZE_MAX;
  std::vector<size_t> point_of;
  if (matches) matches->clear();
  // The statement lives inside this lambda and is finalized when it returns. It has to be gone
  // before the registration at the end, because SQLite will not replace a function while a
  // statement is active.
  Result<std::vector<Point>> points = capture([&] {
    qv::sqlite::Statement stmt = db.prepare(
        fmt::format("SELECT uid, {}, ca, rowid, CAST(uid AS INTEGER) FROM players WHERE {}",
                    price_sql(value_basis), where));
    for (size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers its parameters from 1, the span from 0.
      const int at = static_cast<int>(i) + 1;
      std::visit(
          [&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
              stmt.bind_null(at);
            else
              stmt.bind(at, v);
          },
          values[i]);
    }
    std::vector<Point> out;
    while (stmt.step()) {
      const std::optional<std::string_view> uid = stmt.column_text_or_null(0);
      if (!uid) throw qv::sqlite::SqliteError("a players uid is NULL");
      const std::optional<int64_t> price = stmt.column_int_or_null(1);
      const std::optional<int64_t> ca = stmt.column_int_or_null(2);
      // Recorded before the checks below, so a player who cannot be scored still counts as a
      // match. point_of grows in step with matches.
      if (matches) {
        matches->push_back(Match{stmt.column_int(3), stmt.column_int(4), ca, std::nullopt});
        point_of.push_back(NO_POINT);
      }
      // The fit takes the logarithm of the price, so zero and negative prices cannot become
      // points.
      if (!price || *price <= 0 || !ca) continue;
      const auto found = (*overall)->find(*uid);
      if (found == (*overall)->end()) continue;
      // The size before the push is the index the new point will have.
      if (matches) point_of.back() = out.size();
      out.push_back(Point{std::string(*uid), found->second.league, found->second.output,
                          static_cast<double>(*ca), static_cast<double>(*price)});
    }
    return out;
  });
  // A failure in the middle of reading would leave some matches behind; they are cleared so that
  // the caller does not take them for a full result.
  if (!points) {
    if (matches) matches->clear();
    return std::move(points).error();
  }
  const std::vector<std::optional<double>> by_point = score_points(*points);
  SearchScores scores = as_map(*points, by_point);
  // An empty by_point means that nothing was fitted, and indexing it would run past its end. The
  // matches then keep their empty scores.
  if (matches && !by_point.empty())
    for (size_t i = 0; i < matches->size(); ++i)
      if (point_of[i] != NO_POINT) (*matches)[i].score = by_point[point_of[i]];
  // The function and the caller share one score map, so vm_vfm and the returned scores agree.
  Result<void> registered = register_with(db, std::move(*overall), scores);
  if (!registered) return std::move(registered).error();
  return scores;
}

namespace {

// Each point's score, in the points' order; none for all when they cannot
// be scored.
std::vector<std::optional<double>> score_points(std::span<const Point> points) {
  std::vector<std::optional<double>> scores;
  if (points.size() < MIN_POINTS) return scores;

  // Leagues with enough points keep their own means; the rest share one group.
  std::map<std::optional<std::string>, std::vector<size_t>> by_league;
  // Players without a league share the key of the empty optional, so five or more of them form a
  // group of their own.
  for (size_t i = 0; i < points.size(); ++i) by_league[points[i].league].push_back(i);
  std::vector<size_t> group_of(points.size());
  size_t group_count = 0;
  std::vector<size_t> pooled;
  for (const auto& [league, members] : by_league) {
    // Leagues with 12, 4 and 3 points give two groups: the 12 keep their own, and the other seven
    // are pooled.
    if (members.size() < MIN_LEAGUE_POINTS) {
      pooled.insert(pooled.end(), members.begin(), members.end());
      continue;
    }
    for (size_t i : members) group_of[i] = group_count;
    ++group_count;
  }
  // The pool takes the last number and has no minimum size. It is numbered only when it has
  // members, so no group is empty and the divisions by count below are sound.
  if (!pooled.empty()) {
    for (size_t i : pooled) group_of[i] = group_count;
    ++group_count;
  }

  struct Means {
    double output = 0, ca = 0, y = 0, count = 0;
  };
  std::vector<double> y(points.size());
  std::vector<Means> means(group_count);
  for (size_t i = 0; i < points.size(); ++i) {
    y[i] = std::log(points[i].cost);
    Means& m = means[group_of[i]];
    m.output += points[i].output;
    m.ca += points[i].ca;
    m.y += y[i];
    m.count += 1;
  }
  for (Means& m : means) {
    m.output /= m.count;
    m.ca /= m.count;
    m.y /= m.count;
  }
  // Sums of products of the distances from the group means: c is ability, o is output, y is log
  // cost. A league that pays more overall moves its own mean and not the slopes.
  double scc = 0, soo = 0, sco = 0, scy = 0, soy = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Means& m = means[group_of[i]];
    const double dc = points[i].ca - m.ca;
    const double d_o = points[i].output - m.output;
    const double dy = y[i] - m.y;
    scc += dc * dc;
    soo += d_o * d_o;
    sco += dc * d_o;
    scy += dc * dy;
    soy += d_o * dy;
  }
  double slope_output = 0, slope_ca = 0;
  const double det = scc * soo - sco * sco;
  // The determinant nears zero when output and ability rise and fall together, and their slopes
  // cannot be told apart. The limit scales with the data: for scc 400 and soo 100 it is 0.00004,
  // and an sco of 200 gives exactly zero. The 1.0 keeps the limit from vanishing for very small
  // sums.
  if (std::abs(det) > std::max(scc * soo, 1.0) * 1e-9) {
    slope_output = (scc * soy - sco * scy) / det;
    slope_ca = (soo * scy - sco * soy) / det;
  } else if (soo > std::numeric_limits<double>::epsilon()) {
    // Output alone then carries the line, and the ability slope stays zero.
    slope_output = soy / soo;
  } else {
    return scores;
  }
  scores.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Means& m = means[group_of[i]];
    const double expected =
        m.y + slope_output * (points[i].output - m.output) + slope_ca * (points[i].ca - m.ca);
    // The distance below the line, to two decimals. An expected log cost of 10.0 against an actual
    // 9.7 gives 0.3: the player costs about 0.74 times what the line predicts.
    scores[i] = std::round((expected - y[i]) * 100.0) / 100.0;
  }
  return scores;
}

// by_point is either empty, which gives an empty map, or as long as points, so one index serves
// both.
SearchScores as_map(std::span<const Point> points,
                    const std::vector<std::optional<double>>& by_point) {
  auto scores = std::make_shared<ScoreMap>();
  scores->reserve(by_point.size());
  for (size_t i = 0; i < by_point.size(); ++i)
    if (by_point[i]) scores->insert_or_assign(points[i].uid, *by_point[i]);
  return scores;
}

}  // namespace

// The same fit and map as in prepare_search, but from points the caller supplies, without a
// database or a registration.
SearchScores score_search(std::span<const Point> points) {
  return as_map(points, score_points(points));
}

namespace cache {

size_t size() {
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  return c.tables.size();
}

// Drops only the cache's own references; a table still registered on a connection lives on, and
// the next call to table builds a new one.
void clear() {
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  c.tables.clear();
}

}  // namespace cache

}  // namespace qv::host::vfm
