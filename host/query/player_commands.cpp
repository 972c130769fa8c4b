#include "host/query/player_commands.hpp"

#include "host/core/error_codes.hpp"
#include "host/core/state.hpp"
#include "host/models/interest.hpp"
#include "host/query/ca_baseline.hpp"
#include "host/query/player_card.hpp"
#include "host/query/player_query.hpp"
#include "host/query/player_search.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

CommandResult PlayerCommands::query_players(AppState& state, const host::PlayerQuery& argument,
                                            uint64_t generation) {
  // The dispatcher has read the record already; reading it again here gives
  // the typed query.
  records::Read<query::PlayerQuery> read = query::read_player_query(argument.json);
  if (!read) return AppError::coded(codes::INVALID_QUERY, std::move(read).error().text);
  const query::PlayerQuery& search = *read;

  Result<userdata::UserSets> sets = userdata::user_sets_for(state, search.filters.shortlist_id);
  if (!sets) return std::move(sets).error();
  Result<std::optional<std::string>> baseline = ca_baseline_for(state, search.filters.ca_change);
  if (!baseline) return std::move(baseline).error();
  sets->ca_baseline = std::move(*baseline);

  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    std::optional<interest::Target> target;
    if (search.filters.target_club_uid) {
      Result<interest::Target> profiled =
          interest::profile(active.connection, *search.filters.target_club_uid);
      if (!profiled) return std::move(profiled).error();
      target = std::move(*profiled);
    }
    Result<PlayerPage> page =
        query::query_players(active.connection, search, active.game_date(), target, *sets);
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
  services.search = std::make_shared<PlayerCommands>(std::move(services.search));
  services.checks.player_query = [](const records::Json& value) -> records::Read<std::monostate> {
    records::Read<PlayerQuery> read = read_player_query(value);
    if (!read) return std::move(read).error();
    return std::monostate{};
  };
}

}  // namespace qv::host::query
