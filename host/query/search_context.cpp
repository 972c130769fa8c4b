/*
 * Gathers what a search needs from its filters, handing each failure back as an error: sets and
 * baseline through AppState, the club profile through the caller's connection.
 */
#include "host/query/search_context.hpp"

#include "host/core/error_codes.hpp"
#include "host/query/ca_baseline.hpp"

namespace qv::host::query {

// Keeps only the text of the reader's error, under one code for every unreadable query.
Result<PlayerQuery> typed_query(const host::PlayerQuery& argument) {
  records::Read<PlayerQuery> read = read_player_query(argument.json);
  if (!read) return AppError::coded(codes::INVALID_QUERY, std::move(read).error().text);
  return std::move(*read);
}

// The baseline is assigned even when empty, so it replaces whatever the sets held.
Result<userdata::UserSets> search_sets(AppState& state, const PlayerFilters& filters) {
  Result<userdata::UserSets> sets = userdata::user_sets_for(state, filters.shortlist_id);
  if (!sets) return sets;
  Result<std::optional<std::string>> baseline = ca_baseline_for(state, filters.ca_change);
  if (!baseline) return std::move(baseline).error();
  sets->ca_baseline = std::move(*baseline);
  return sets;
}

// An empty optional is success without touching the connection; a failed profile is an error,
// never an empty target.
Result<std::optional<interest::Target>> search_target(qv::sqlite::Connection& db,
                                                      const PlayerFilters& filters) {
  if (!filters.target_club_uid) return std::optional<interest::Target>();
  Result<interest::Target> profiled = interest::profile(db, *filters.target_club_uid);
  if (!profiled) return std::move(profiled).error();
  return std::optional<interest::Target>(std::move(*profiled));
}

}  // namespace qv::host::query
