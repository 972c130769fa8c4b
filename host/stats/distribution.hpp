// Sorted statistic distributions and the search's statistic cells. A
// distribution is every counting value of one statistic over one position
// group (one gender or all, every league or only the strongest), computed by
// SQL and kept in a process-wide cache keyed by the snapshot file: a file's
// statistics never change after its import and every import writes a new
// file, so nothing has to be invalidated. The cache's mutex is held only to
// look up, empty or insert, never while SQL runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::stats {

// The league scope of the top-performer filter and of the cells.
enum class ListPool : uint8_t { all, topLeagues };

using Distribution = std::shared_ptr<const std::vector<double>>;

// Above this many entries an insert empties the cache first.
inline constexpr size_t CACHE_LIMIT = 2000;

Result<Distribution> distribution(qv::sqlite::Connection& db,
                                  const std::optional<std::string>& gender,
                                  std::string_view position_group, const StatDef& def,
                                  ListPool pool);

// Mid-rank percentile of v in the ascending list, 50 for an empty one,
// turned round for a lower-is-better statistic, rounded and clamped to 0..100.
uint8_t percentile(std::span<const double> sorted, double v, bool lower_is_better);
// The same from a value's place in a list of n: `below` values under it and
// `equal` alike (itself among them).
uint8_t rank_percentile(size_t below, size_t equal, size_t n, bool lower_is_better);
// The same, unrounded.
double exact_percentile(std::span<const double> sorted, double v, bool lower_is_better);

struct StatCell {
  double value;
  std::string display;
  std::optional<uint8_t> percentile;
};
void to_json(nlohmann::ordered_json& out, const StatCell& cell);

// For each uid with a line: its cells by key (ascending), for the keys that
// name a statistic and have a value.
using Cells = std::map<std::string, std::map<std::string, StatCell>>;
Result<Cells> cells(qv::sqlite::Connection& db, const std::vector<std::string>& uids,
                    const std::vector<std::string>& keys, ListPool pool);

// Tests only: how many distributions have been computed (not served from the
// cache), the cache's size, and emptying it.
namespace cache {
uint64_t computed_count();
size_t size();
void clear();
// Stores a list under `key` as a computed distribution would be stored.
void insert_for_test(const std::string& key, std::vector<double> values);
}  // namespace cache

}  // namespace qv::host::stats
