/*
 * Answers the search and card commands by converting the argument, running the query on the active
 * snapshot's connection and wrapping the result or the error. A search first turns the request
 * into a typed query and then runs inside with_search_context, which supplies the snapshot, the
 * user's lists and the optional target club. Plugging in replaces services.search with a wrapper
 * around the previous service.
 */
#include "host/query/player_commands.hpp"

#include "host/core/error_codes.hpp"
#include "host/core/state.hpp"
#include "host/models/interest.hpp"
#include "host/query/player_card.hpp"
#include "host/query/player_query.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_context.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

CommandResult PlayerCommands::query_players(AppState& state, const host::PlayerQuery& argument,
                                            uint64_t generation) {
  Result<query::PlayerQuery> read = typed_query(argument);
  // An unusable query is refused here, before any search context is gathered.
  if (!read) return std::move(read).error();
  const query::PlayerQuery& search = *read;

  return with_search_context(state, search.filters,
                             [&](ActiveSnapshot& active, const userdata::UserSets& sets,
                                 const std::optional<interest::Target>& target) -> CommandResult {
                               Result<PlayerPage> page = query::query_players(
                                   active.connection, search, active.game_date(), target, sets);
                               if (!page) return std::move(page).error();
                               Json reply = Json::object();
                               reply["snapshotId"] = active.id;
                               reply["generation"] = generation;
                               reply["page"] = *page;
                               return reply;
                             });
}

CommandResult PlayerCommands::get_player(AppState& state, const std::string& uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    return query::get_player(active.connection, uid);
  });
}

void plug_player_commands(Services& services) {
  // The old service is moved into the wrapper before the slot is reassigned, so it stays alive
  // behind it.
  services.search = std::make_shared<PlayerCommands>(std::move(services.search));
  // The parsed query is discarded; only success or the reader's error matters.
  services.checks.player_query = [](const records::Json& value) -> records::Read<std::monostate> {
    records::Read<PlayerQuery> read = read_player_query(value);
    if (!read) return std::move(read).error();
    return std::monostate{};
  };
}

}  // namespace qv::host::query
