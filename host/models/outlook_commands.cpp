/*
 * Answers player_outlook by running context, inputs and estimate in turn on the active snapshot,
 * for one uid. A database failure becomes an error reply, while an unknown uid or an uncovered
 * player gives null.
 */
#include "host/models/outlook_commands.hpp"

#include <fmt/format.h>

#include "host/core/state.hpp"
#include "host/models/outlook.hpp"

namespace qv::host::outlook {

CommandResult OutlookCommands::player_outlook(AppState& state, const std::string& uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<OutlookContext> ctx = context(active.connection);
    if (!ctx) return std::move(ctx).error();
    qv::sqlite::Statement row =
        active.connection.prepare(fmt::format("{} WHERE p.uid = ?1", OUTLOOK_SELECT));
    row.bind(1, uid);
    if (!row.step()) return Json(nullptr);
    Result<std::optional<OutlookInputs>> in = inputs(row, ctx->minutes_known, ctx->season_progress);
    if (!in) return std::move(in).error();
    if (!*in) return Json(nullptr);
    const std::optional<Outlook> outlook = estimate(**in);
    if (!outlook) return Json(nullptr);
    return to_json(*outlook);
  });
}

void plug_commands(Services& services) {
  // The old service moves into the new one before the assignment, so other commands still reach
  // it.
  services.models = std::make_shared<OutlookCommands>(std::move(services.models));
}

}  // namespace qv::host::outlook
