/*
 * Answers a player search in two stages: first the row ids of one page with the number of matches,
 * then the full columns of those rows alone. query_players has prepare_pages check the query,
 * compile the filters and settle the order; it then asks the special page sources in turn and
 * falls back to a plain SQL page. Both stages share one PreparedSearch, which also holds the row
 * statement between reads. The compiled SQL relies on functions put on the connection while
 * preparing, so a search must stay on one connection from start to end.
 */
#include "host/query/player_search.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "host/base/has_table.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/core/error_codes.hpp"
#include "host/query/attribute_pages.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/ca_change_pages.hpp"
#include "host/query/kept_pages.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/sort_order.hpp"
#include "host/query/stat_pages.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::query {
namespace {

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_QUERY, std::move(message));
}

bool is_attribute(std::string_view key) {
  return std::find(PLAYER_ATTRIBUTES.begin(), PLAYER_ATTRIBUTES.end(), key) !=
         PLAYER_ATTRIBUTES.end();
}

// The checks the query reader leaves to the search, in their order.
Result<void> check_query(const PlayerQuery& query) {
  // The first failing check decides the message, so the order of these lines is visible to users:
  // with a bad sort attribute and a bad stat in the list, the sort attribute is the one reported.
  if (query.limit < 1 || query.limit > MAX_PAGE_SIZE) return invalid("Page size must be 1 to 500");
  // A key must equal an entry of PLAYER_ATTRIBUTES, so text carrying SQL is refused here, before
  // prepare_pages builds a statement.
  for (const std::string& key : query.attributes)
    if (!is_attribute(key)) return invalid(fmt::format("Unknown attribute {}", key));
  if (Result<void> sort = check_sort_attribute(query.sort); !sort) return sort;
  for (const std::string& key : query.stats)
    if (!stats::is_stat_key(key)) return invalid(fmt::format("Unknown stat {}", key));
  return check_sort_key(query.sort);
}

// Rowids 7 and 3 give [7,3] and an empty list gives [], so a page of any size fits into one bound
// parameter of the row statement.
std::string json_rowids(const std::vector<int64_t>& rowids) {
  std::string out = "[";
  for (size_t i = 0; i < rowids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(rowids[i]);
  }
  return out + "]";
}

// The order shown is that of the SQL page statement, and it is printed even when another page
// source supplied the ids.
void debug_block(const Compiled& compiled, std::string_view page_order, std::string_view row_sql) {
  std::cerr << fmt::format("WHERE: {}\nPARAMS {}\nORDER: {}\nPAGE: {}\n", compiled.where_sql,
                           debug_listing(compiled.params), page_order, row_sql);
}

// The role indexes a role search reads from: its page order's when it sorts
// by the role's score, else the descending score's, which gives its total
// (and keeps a least score) from the role's players alone.
void role_indexes(qv::sqlite::Connection& db, const PlayerFilters& filters, const Sort& sort,
                  const PreparedSearch& prepared, const FilterSources& sources) {
  // With an XI-fit or value-for-money filter the role score column carries that filter's own
  // score, so an index on the role's expression would not serve the search.
  if (!filters.role || !prepared.order.role_sql || filters.xi_fit || filters.value_for_money)
    return;
  const roles::Role* role = sources.role_by_id(filters.role->id);
  if (!role) return;
  const std::string positions = role_positions_sql(*role);
  const bool by_gender = leads_with_gender(prepared.compiled.where_sql);
  // The index has to be built from the same order text as the page statement, or SQLite could not
  // read the page from it.
  if (sort.field == SortField::roleScore && !prepared.order.bypass) {
    ensure_role_index(db, prepared.order.page_order, positions, by_gender);
    return;
  }
  Sort by_score;
  by_score.field = SortField::roleScore;
  by_score.direction = Direction::desc;
  ensure_role_index(
      db, order_by(by_score, prepared.order.role_sql, prepared.order.release_sql, false, false),
      positions, by_gender);
}

}  // namespace

Sort effective_sort(qv::sqlite::Connection& db, const PlayerQuery& query) {
  // Both prepare_pages and query_players call this, and their results must agree, because one
  // builds the order and the other picks the page source by it.
  if (query.sort.field == SortField::team && !has_column(db, "team_label")) return Sort{};
  Sort sort = query.sort;
  if (sort.field == SortField::roleScore && sort.stars &&
      (query.filters.xi_fit || query.filters.value_for_money))
    sort.stars = false;
  return sort;
}

void to_json(nlohmann::ordered_json& out, const PlayerPage& page) {
  out = nlohmann::ordered_json::object();
  out["rows"] = page.rows;
  out["total"] = page.total;
  out["offset"] = page.offset;
}

// Throws on an SQL failure, so page_rowids_by calls it inside capture. The two gender texts ask
// the same thing: the leading + merely keeps SQLite from using an index for that term, so the
// stored count holds for both.
int64_t match_count(qv::sqlite::Connection& db, const Compiled& compiled) {
  // A gender alone: its count was written at import (older snapshots count).
  if ((compiled.where_sql == "gender = ?" || compiled.where_sql == "+gender = ?") &&
      compiled.params.size() == 1 && clubs::has_table(db, "gender_counts")) {
    // A sum over no rows is NULL, which coalesce turns into 0 for a gender without a stored count.
    // The outer SELECT yields exactly one row, so the result of step needs no test.
    qv::sqlite::Statement stmt =
        db.prepare("SELECT coalesce((SELECT sum(players) FROM gender_counts WHERE gender = ?), 0)");
    bind_values(stmt, compiled.params);
    stmt.step();
    return stmt.column_int(0);
  }
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", compiled.where_sql));
  bind_values(stmt, compiled.params);
  stmt.step();
  return stmt.column_int(0);
}

Result<PagePlan> page_plan(qv::sqlite::Connection& db, const Compiled& compiled,
                           std::string_view order_by, uint32_t limit, uint32_t offset) {
  // A name's players are few and each is read from the table: sorted, one
  // pass gives the page and the total.
  if (!compiled.costly_filters && !compiled.name_matches) return PagePlan::count_then_page;
  // SQLite is asked for its plan of the very statement that would run. If it must sort, it
  // evaluates the costly filters on every candidate before the first row comes out, and a separate
  // count would evaluate them all again; the window count avoids that second pass. If an index
  // supplies the order, LIMIT can stop the page early and the count stays separate. Column 3 of
  // EXPLAIN QUERY PLAN is the readable detail text.
  return capture([&] {
    qv::sqlite::Statement plan = db.prepare(
        "EXPLAIN QUERY PLAN " + page_statement_sql(compiled.where_sql, order_by, limit, offset));
    bind_values(plan, compiled.params);
    while (plan.step())
      if (plan.column_text(3).find("TEMP B-TREE FOR ORDER BY") != std::string::npos)
        return PagePlan::window_count;
    return PagePlan::count_then_page;
  });
}

Result<PageIds> page_rowids_by(qv::sqlite::Connection& db, const Compiled& compiled,
                               std::string_view order_by, uint32_t limit, uint32_t offset,
                               PagePlan plan) {
  return capture([&] {
    PageIds page;
    const auto count = [&] { return match_count(db, compiled); };
    // The window count is taken before LIMIT and OFFSET apply, so each returned row carries the
    // full total: 23 matches with limit 4 and offset 20 give three rows, each saying 23.
    if (plan == PagePlan::window_count) {
      qv::sqlite::Statement stmt = db.prepare(fmt::format(
          "SELECT rowid, count(*) OVER () FROM players WHERE {} ORDER BY {} LIMIT {} OFFSET {}",
          compiled.where_sql, order_by, limit, offset));
      bind_values(stmt, compiled.params);
      while (stmt.step()) {
        if (page.rowids.empty()) page.total = stmt.column_int(1);
        page.rowids.push_back(stmt.column_int(0));
      }
      // An offset past the last match returns no row to carry the total, so it is counted
      // separately.
      if (page.rowids.empty()) page.total = count();
      return page;
    }
    page.total = count();
    qv::sqlite::Statement stmt =
        db.prepare(page_statement_sql(compiled.where_sql, order_by, limit, offset));
    bind_values(stmt, compiled.params);
    while (stmt.step()) page.rowids.push_back(stmt.column_int(0));
    return page;
  });
}

Result<PageIds> page_rowids(qv::sqlite::Connection& db, const Compiled& compiled,
                            std::string_view order_by, uint32_t limit, uint32_t offset) {
  // Planning prepares and binds a statement of its own, so it can fail before any page is read,
  // and that error is passed on.
  Result<PagePlan> plan = page_plan(db, compiled, order_by, limit, offset);
  if (!plan) return std::move(plan).error();
  return page_rowids_by(db, compiled, order_by, limit, offset, *plan);
}

Result<PreparedSearch> prepare_pages(qv::sqlite::Connection& db, const PlayerQuery& query,
                                     const std::optional<std::string>& game_date,
                                     const std::optional<interest::Target>& target,
                                     const userdata::UserSets& user_sets,
                                     const FilterSources& sources) {
  // Runs before the first use of the connection, so a refused query leaves no functions or indexes
  // behind.
  if (Result<void> checked = check_query(query); !checked) return std::move(checked).error();
  const PlayerFilters& filters = query.filters;
  const Sort sort = effective_sort(db, query);

  Result<ScoredSearch> scored =
      prepare_scored_search(db, query, game_date, target, user_sets, sources);
  if (!scored) return std::move(scored).error();

  PreparedSearch prepared;
  // Must come before the next line, which moves scored->compiled away while search_order still
  // reads it.
  prepared.order = search_order(db, filters, sort, scored->compiled, target, game_date, sources);
  prepared.compiled = std::move(scored->compiled);
  prepared.kept = std::move(scored->kept);
  prepared.ranges = std::move(scored->ranges);
  // An attribute order comes from the kept values when the file has them
  // (prepare_scored_search reads them), so it needs no index of its own;
  // without them SQL orders the page.
  // Role scores are the role's own expression, one per role and weights:
  // their indexes cover the role's positions only.
  if (!prepared.order.bypass && sort.field != SortField::roleScore &&
      !(prepared.kept.attributes && kept_attribute_sort(sort)))
    ensure_sort_index(db, prepared.order.page_order,
                      leads_with_gender(prepared.compiled.where_sql));
  // Reads both the order and the compiled filters from prepared, so it has to follow their
  // assignment above.
  role_indexes(db, filters, sort, prepared, sources);

  // These flags tell the row statement which optional columns this query needs; the release and
  // role expressions are taken from the order, so a row shows the same figures it was sorted by.
  RowColumns columns;
  columns.release_sql = prepared.order.release_sql;
  columns.role_sql = prepared.order.role_sql;
  columns.ca_change = filters.ca_change.has_value();
  columns.attributes = !query.attributes.empty();
  columns.approach = filters.approach.has_value();
  detect_optional_columns(db, columns);
  // The row order repeats the page order with a unary + on the key, as in +(ca) DESC. That keeps
  // SQLite from walking the sort index for a handful of rows already chosen by rowid.
  prepared.row_sql = row_statement_sql(columns, prepared.order.row_order);
  return prepared;
}

Result<std::vector<PlayerRow>> read_page_rows(qv::sqlite::Connection& db,
                                              const PreparedSearch& prepared,
                                              const PlayerQuery& query,
                                              const std::optional<interest::Target>& target,
                                              const userdata::UserSets& user_sets,
                                              const std::vector<int64_t>& rowids) {
  Result<std::vector<ReadRow>> read = capture([&] {
    // The statement belongs to the connection of the first call, so later calls with the same
    // prepared search must pass that same connection.
    if (!prepared.row_statement) prepared.row_statement = db.prepare(prepared.row_sql);
    qv::sqlite::Statement& stmt = *prepared.row_statement;
    // SQLite refuses to bind to a statement that is partway through its rows, which is how an
    // earlier read that failed midway would leave it.
    stmt.reset();
    // The numbers must match the parameters of row_statement_sql. The rows come back in the
    // statement's own ORDER BY, not in the order of the ids in the array.
    stmt.bind(1, user_sets.shortlisted_uids)
        .bind(2, user_sets.noted_uids)
        .bind(3, user_sets.favourite_uids)
        .bind(4, target ? std::string_view(target->uid) : std::string_view())
        .bind(5, json_rowids(rowids));
    std::vector<ReadRow> rows;
    rows.reserve(rowids.size());
    while (stmt.step()) rows.push_back(read_row(stmt, target.has_value(), query.attributes));
    // Ends the read now, as the statement outlives this call and would otherwise keep its hold on
    // the database.
    stmt.reset();
    return rows;
  });
  if (!read) return std::move(read).error();

  stats::Cells cells;
  if (!query.stats.empty() && !read->empty()) {
    std::vector<std::string> uids;
    uids.reserve(read->size());
    for (const ReadRow& row : *read) uids.push_back(row.row.uid);
    const PlayerFilters& filters = query.filters;
    // The cells are measured against the pool the top-performers filter uses, so the figures shown
    // agree with the ones that chose the players. Without that filter the pool is all leagues.
    const bool top_leagues =
        filters.top_performers && filters.top_performers->pool == stats::ListPool::topLeagues;
    Result<stats::Cells> found = stats::cells(
        db, uids, query.stats, top_leagues ? stats::ListPool::topLeagues : stats::ListPool::all);
    if (!found) return std::move(found).error();
    cells = std::move(*found);
  }

  std::vector<PlayerRow> rows;
  rows.reserve(read->size());
  for (ReadRow& read_row : *read) {
    PlayerRow& row = read_row.row;
    // Without a target both labels stay absent. The two calls differ in the level they read and in
    // the last argument, false for a transfer and true for a loan.
    if (target) {
      row.transfer_interest = interest_label(read_row.transfer_level, row, row.ca, *target, false);
      row.loan_interest = interest_label(read_row.loan_level, row, row.ca, *target, true);
    }
    // A player with no statistics has no entry and keeps an empty map. The look-up needs row.uid,
    // so it must precede the move of the row below.
    if (auto found = cells.find(row.uid); found != cells.end())
      row.stats = std::move(found->second);
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<PlayerPage> query_players(qv::sqlite::Connection& db, const PlayerQuery& query,
                                 const std::optional<std::string>& game_date,
                                 const std::optional<interest::Target>& target,
                                 const userdata::UserSets& user_sets,
                                 const FilterSources& sources) {
  Result<PreparedSearch> prepared = prepare_pages(db, query, game_date, target, user_sets, sources);
  if (!prepared) return std::move(prepared).error();

  const Sort sort = effective_sort(db, query);
  // Has three states: an error, a success holding no page, meaning the source does not handle this
  // search, and a success holding a page. Each source below is tried only in the second state, so
  // the first page or the first error ends the chain.
  Result<std::optional<PageIds>> by_stat = std::optional<PageIds>();
  if (prepared->ranges && prepared->kept.table)
    by_stat = range_page(db, *prepared->ranges, **prepared->kept.table, query.limit, query.offset);
  if (by_stat && !*by_stat)
    by_stat = kept_page(db, query, sort, prepared->compiled, prepared->kept);
  if (by_stat && !*by_stat)
    by_stat = ca_change_sort_page(db, sort, prepared->compiled, prepared->order.bypass,
                                  prepared->kept.ca_change_in_memory, query.limit, query.offset);
  if (by_stat && !*by_stat)
    by_stat = stat_sort_page(db, sort, prepared->compiled, prepared->order.bypass, query.limit,
                             query.offset);
  // A source that failed ends the search; the SQL page is the fallback for a source that declined,
  // not for an error.
  if (!by_stat) return std::move(by_stat).error();
  Result<PageIds> ids = *by_stat ? Result<PageIds>(std::move(**by_stat))
                                 : page_rowids(db, prepared->compiled, prepared->order.page_order,
                                               query.limit, query.offset);
  if (!ids) return std::move(ids).error();
  // Any set variable counts, an empty one included, since getenv returns null just for an unset
  // one. The block is printed before the rows are read, so it appears even if that read fails.
  if (std::getenv("QUORVANE_DEBUG_SQL"))
    debug_block(prepared->compiled, prepared->order.page_order, prepared->row_sql);

  Result<std::vector<PlayerRow>> rows =
      read_page_rows(db, *prepared, query, target, user_sets, ids->rowids);
  if (!rows) return std::move(rows).error();

  PlayerPage page;
  // The total comes from the id stage and counts all matches, so a page beyond the end has no rows
  // and still shows it.
  page.total = ids->total;
  page.offset = query.offset;
  page.rows = std::move(*rows);
  return page;
}

}  // namespace qv::host::query
