// Value for money: what a player costs against what players of the same
// output and ability cost in his own league.
//
// Two layers. The overall table gives every player who played enough this
// season his output (the mean percentile of his position group's default
// statistics) and his league; it is built once per snapshot file and kept in
// a process-wide cache of at most 9 tables (a file's statistics never change
// after its import, and every import writes a new file). The search fit takes
// the players that match one search and fits, within leagues, the log of
// their cost (wage or market value) on output and current ability; a score is
// how much cheaper than that line a player is, in log units.
//
// Both reach SQL through the scalar function vm_vfm(uid, mode): mode "s" is
// the search score, any other text the rounded output. A registration holds
// shared references to its tables, released when vm_vfm is registered again
// on that connection or the connection closes. SQLite refuses to replace a
// function while a statement of the connection is active, so a search resets
// its statements before it registers again.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/stats/lines.hpp"

namespace qv::host::vfm {

// Hashes std::string and std::string_view alike, so lookups by a view of an
// SQL argument allocate nothing.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// One player of the overall table.
struct Vfm {
  std::optional<std::string> league;
  double output = 0;  // 0 to 100, the mean of his percentiles, unrounded
};

using Overall = std::unordered_map<std::string, Vfm, TextHash, std::equal_to<>>;
using OverallTable = std::shared_ptr<const Overall>;
// Search scores by uid, two decimals; positive means cheaper than expected.
using ScoreMap = std::unordered_map<std::string, double, TextHash, std::equal_to<>>;
using SearchScores = std::shared_ptr<const ScoreMap>;

// One player of a search that can be scored.
struct Point {
  std::string uid;
  std::optional<std::string> league;
  double output = 0;
  double ca = 0;
  double cost = 0;  // always above 0
};

// The cache never holds more tables than this; storing another empties it.
inline constexpr size_t CACHE_LIMIT = 9;
// Fewer scorable players than this give no search scores.
inline constexpr size_t MIN_POINTS = 20;
// A league with fewer scorable players is pooled with the other small ones.
inline constexpr size_t MIN_LEAGUE_POINTS = 5;
// The filter's price floors: a week's wage, and a market value.
inline constexpr int64_t WAGE_FLOOR = 500;
inline constexpr int64_t VALUE_FLOOR = 50000;

// The price a search is judged by: the market value when the game knows it,
// or the weekly wage.
std::string_view price_sql(bool value_basis);

// The overall table of the connection's main database, from the cache or
// built now (the cache's lock is never held while it is built). A failed
// build stores nothing.
Result<OverallTable> table(qv::sqlite::Connection& db);

// Registers vm_vfm with the overall table and no search scores (the search
// does this while it compiles its filters).
Result<void> register_function(qv::sqlite::Connection& db);

// Registers vm_vfm (two arguments, UTF-8, deterministic) capturing both maps,
// replacing any earlier vm_vfm on the connection.
Result<void> register_with(qv::sqlite::Connection& db, OverallTable overall, SearchScores scores);

// The WHERE fragment of the value-for-money filter, the price floor then the
// overall table's entry; it binds nothing.
std::string filter_sql(bool value_basis);

// One player that matched a search: his row, his uid as an integer, his
// CA, and his search score when he has one.
struct Match {
  int64_t rowid = 0;
  int64_t uid_number = 0;
  std::optional<int64_t> ca;
  std::optional<double> score;
};

// Scores the players that match `where` (anonymous markers bound in order to
// `values`, exactly as the search's filters compiled them) and registers
// vm_vfm with the overall table and these scores. With `matches`, every
// player that matched, so that a caller with the filter in `where` has its
// total and page without reading the players again.
Result<SearchScores> prepare_search(qv::sqlite::Connection& db, std::string_view where,
                                    std::span<const stats::SqlValue> values, bool value_basis,
                                    std::vector<Match>* matches = nullptr);

// The search scores of the points: empty with fewer than MIN_POINTS or when
// neither output nor ability varies within the leagues.
SearchScores score_search(std::span<const Point> points);

// Tests only: how many searches prepare_search has scored in this process.
size_t searches_scored();

// Tests only: the process-wide cache's size, and emptying it.
namespace cache {
size_t size();
void clear();
}  // namespace cache

}  // namespace qv::host::vfm
