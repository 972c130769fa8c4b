/*
 * Answers query_staff in two stages: a named staff list is read from the catalog into plain text,
 * then query_in searches the active snapshot with that text and the snapshot's game date. An error
 * of either stage is returned as it is.
 */
#include "host/query/staff_search_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "host/core/state.hpp"
#include "host/query/staff_search.hpp"

namespace qv::host::staff {

CommandResult StaffSearchCommands::query_staff(AppState& state, const StaffQuery& query,
                                               uint64_t generation) {
  std::optional<std::string> members;
  if (query.filters.list_id) {
    Result<std::string> read = list_members(state, *query.filters.list_id);
    if (!read) return std::move(read).error();
    members = std::move(*read);
  }
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<Json> page = query_in(active.connection, query, active.game_date(), members);
    if (!page) return std::move(page).error();
    Json reply = Json::object();
    reply["generation"] = generation;
    reply["page"] = std::move(*page);
    return reply;
  });
}

void plug_search_commands(Services& services) {
  // The previous service is moved into the new object, which then takes its place in
  // services.models.
  services.models = std::make_shared<StaffSearchCommands>(std::move(services.models));
}

}  // namespace qv::host::staff
