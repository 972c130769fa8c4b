// What the page search and the whole-list search share once the filters are
// compiled: the role and release columns, the NULL probe and bypass rule
// behind their ORDER BY texts, and the binding of the compiled values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/kept_pages.hpp"
#include "host/query/player_query.hpp"
#include "host/query/range_pages.hpp"
#include "host/stats/vfm.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

// A search readied on its connection: its compiled filters, and with a
// value-for-money filter the scores now behind vm_vfm (null without one).
struct ScoredSearch {
  Compiled compiled;
  vfm::SearchScores scores;
  KeptForSearch kept;
  // Set when the conditions are only a gender and age or ability ranges in
  // the default order, which the kept table answers without SQL.
  std::optional<RangesInMemory> ranges;
};

// Readies the connection for one search and compiles its filters: the
// interest and personality functions (with copies of the target and the game
// date), the CA baseline in temp.ca_base, the compilation, and with a
// value-for-money filter the search's scores behind vm_vfm, scored once and
// handed back for a caller that reads them too. A search that reads a
// target's interest, or pages a costly filter in the default order, also
// gets the snapshot's kept interest inputs and the target's scores from
// them, behind vm_interest_kept.
Result<ScoredSearch> prepare_scored_search(qv::sqlite::Connection& db, const PlayerQuery& query,
                                           const std::optional<std::string>& game_date,
                                           const std::optional<interest::Target>& target,
                                           const userdata::UserSets& user_sets,
                                           const FilterSources& sources = {});

// The same for a caller that needs only the compiled filters.
Result<Compiled> prepare_search(qv::sqlite::Connection& db, const PlayerQuery& query,
                                const std::optional<std::string>& game_date,
                                const std::optional<interest::Target>& target,
                                const userdata::UserSets& user_sets,
                                const FilterSources& sources = {});

struct SearchOrder {
  std::optional<std::string> role_sql;  // query::role_sql_of
  std::string release_sql;              // query::release_sql for the target's nation
  bool bypass = false;                  // the order must not come from an index
  std::string page_order;               // finds the page's row ids
  std::string row_order;                // reads the page's rows: always bypassed
};

// The order of `sort` over the compiled filters. The ability orders keep
// their index only when no selective ability range is better served by its
// own: with such a range, ca keeps it when the range is on ca, pa when the
// range is on the stored potential and the sort is too, and every other
// order is bypassed.
SearchOrder search_order(qv::sqlite::Connection& db, const PlayerFilters& filters, const Sort& sort,
                         const Compiled& compiled, const std::optional<interest::Target>& target,
                         const std::optional<std::string>& game_date,
                         const FilterSources& sources = {});

// "SELECT rowid FROM players WHERE … ORDER BY … LIMIT … OFFSET …".
std::string page_statement_sql(std::string_view where_sql, std::string_view order_by,
                               uint32_t limit, uint32_t offset);

// Binds the compiled values to the statement's markers in order.
void bind_values(qv::sqlite::Statement& stmt, const std::vector<stats::SqlValue>& values);

// The values with their SQL types, for the debug block: [integer 5, text 'Male', null].
std::string debug_listing(const std::vector<stats::SqlValue>& values);

}  // namespace qv::host::query
