// One page of a player search over the active snapshot. The search checks
// what the query reader leaves open, puts its SQL functions and the CA
// baseline on the connection, compiles the filters, finds the page's row ids
// and the total by the cheaper of two plans, and reads only those rows with
// their costly columns, their statistic cells and their interest labels.
//
// Callers run it on the active snapshot's connection inside the
// active-snapshot access, so searches never share the connection's functions
// or its temp.ca_base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/page_rows.hpp"
#include "host/query/player_query.hpp"
#include "host/query/search_statements.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

inline constexpr uint32_t MAX_PAGE_SIZE = 500;

struct PlayerPage {
  std::vector<PlayerRow> rows;  // in sort order, at most the query's limit
  int64_t total = 0;            // every player matching the filters
  uint32_t offset = 0;          // the query's own
};

// {"rows", "total", "offset"}.
void to_json(nlohmann::ordered_json& out, const PlayerPage& page);

// The sort every step of a page search reads: a team sort on a snapshot
// without team labels becomes ca descending; a star sort by roleScore loses
// its stars with an xiFit or valueForMoney filter (their scores have no star
// index).
Sort effective_sort(qv::sqlite::Connection& db, const PlayerQuery& query);

// `sources`: the models the filters and the role column ask; tests hand in
// fakes.
Result<PlayerPage> query_players(qv::sqlite::Connection& db, const PlayerQuery& query,
                                 const std::optional<std::string>& game_date,
                                 const std::optional<interest::Target>& target,
                                 const userdata::UserSets& user_sets,
                                 const FilterSources& sources = {});

// What a search settles once before it reads any page: the query's checks,
// the connection's functions, the compiled filters, the order (with its star
// index made) and the row statement.
struct PreparedSearch {
  Compiled compiled;
  KeptForSearch kept;  // the kept interest inputs and scores, when the search uses them
  std::optional<RangesInMemory> ranges;  // ranges the kept table answers
  SearchOrder order;
  std::string row_sql;
  // The row statement, prepared at the first page read and kept for the
  // next, so a search read page by page prepares it once.
  mutable std::optional<qv::sqlite::Statement> row_statement;
};

Result<PreparedSearch> prepare_pages(qv::sqlite::Connection& db, const PlayerQuery& query,
                                     const std::optional<std::string>& game_date,
                                     const std::optional<interest::Target>& target,
                                     const userdata::UserSets& user_sets,
                                     const FilterSources& sources = {});

// The rows of `rowids` in the search's order, with their statistic cells and
// interest labels.
Result<std::vector<PlayerRow>> read_page_rows(qv::sqlite::Connection& db,
                                              const PreparedSearch& prepared,
                                              const PlayerQuery& query,
                                              const std::optional<interest::Target>& target,
                                              const userdata::UserSets& user_sets,
                                              const std::vector<int64_t>& rowids);

// The page's row ids in order, and the number of matches.
struct PageIds {
  int64_t total = 0;
  std::vector<int64_t> rowids;
};

// How the page and its total are found: a count, then a page statement that
// stops after `limit` rows; or one sorted pass whose window count gives the
// total too.
enum class PagePlan { count_then_page, window_count };

// The number of players matching the compiled filters; raises SqliteError.
int64_t match_count(qv::sqlite::Connection& db, const Compiled& compiled);

// The plan of a page: the count first unless the filters are costly and
// SQLite would sort the page through a temporary B-tree.
Result<PagePlan> page_plan(qv::sqlite::Connection& db, const Compiled& compiled,
                           std::string_view order_by, uint32_t limit, uint32_t offset);

// The page by the given plan; a page beyond the last match is empty and
// still carries the true total.
Result<PageIds> page_rowids_by(qv::sqlite::Connection& db, const Compiled& compiled,
                               std::string_view order_by, uint32_t limit, uint32_t offset,
                               PagePlan plan);

// The page by the cheaper plan.
Result<PageIds> page_rowids(qv::sqlite::Connection& db, const Compiled& compiled,
                            std::string_view order_by, uint32_t limit, uint32_t offset);

}  // namespace qv::host::query
