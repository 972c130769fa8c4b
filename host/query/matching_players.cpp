/*
 * Reads the players that a search matches, in the search's own order, for saving as a list. The
 * sort key is checked and the filters compiled first, then the matches are counted, and only a
 * count within MATCHING_LIMIT goes on to the reading of rows. Both statements share the compiled
 * condition and bind the same parameters, and the first step to fail ends the call with its error.
 */
#include "host/query/matching_players.hpp"

#include <fmt/format.h>

#include "host/core/error_codes.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_order.hpp"

namespace qv::host::query {

Result<std::vector<MatchingPlayer>> matching_players(qv::sqlite::Connection& db,
                                                     const PlayerQuery& query,
                                                     const std::optional<std::string>& game_date,
                                                     const std::optional<interest::Target>& target,
                                                     const userdata::UserSets& user_sets) {
  if (Result<void> checked = check_sort_key(query.sort); !checked)
    return std::move(checked).error();
  Result<Compiled> compiled = prepare_search(db, query, game_date, target, user_sets);
  if (!compiled) return std::move(compiled).error();

  Result<int64_t> count = capture([&] {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", compiled->where_sql));
    bind_values(stmt, compiled->params);
    stmt.step();
    return stmt.column_int(0);
  });
  if (!count) return std::move(count).error();
  // Counting first means that a search that is too wide is refused with its exact total before its
  // rows are sorted or copied; a count equal to the limit still passes.
  if (*count > MATCHING_LIMIT)
    return AppError::coded(
        codes::TOO_MANY,
        fmt::format(
            "That search matches {} players. Narrow it to {} or fewer to save it as a list.",
            *count, MATCHING_LIMIT));

  const SearchOrder order =
      search_order(db, query.filters, query.sort, *compiled, target, game_date);
  return capture([&] {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT uid, name, unique_id FROM players WHERE {} ORDER BY {}",
                               compiled->where_sql, order.page_order));
    bind_values(stmt, compiled->params);
    std::vector<MatchingPlayer> players;
    while (stmt.step()) {
      std::optional<std::string_view> uid = stmt.column_text_or_null(0);
      // A row without a uid fails the whole call: capture turns the throw into an error, and the
      // rows read so far are dropped.
      if (!uid) throw qv::sqlite::SqliteError("column uid holds NULL");
      std::optional<std::string_view> name = stmt.column_text_or_null(1);
      std::optional<std::string_view> unique_id = stmt.column_text_or_null(2);
      // The column views may not outlast the next step, so the texts are copied here; a NULL name
      // or unique_id stays empty.
      players.push_back(
          MatchingPlayer{std::string(*uid), name ? std::optional<std::string>(*name) : std::nullopt,
                         unique_id ? std::optional<std::string>(*unique_id) : std::nullopt});
    }
    return players;
  });
}

}  // namespace qv::host::query
