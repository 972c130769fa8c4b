/*
 * Both commands do their work in a lambda passed to with_active, so every read goes through the
 * active snapshot's own connection. Each reads the target's profile first and returns the first
 * error it meets as it came. explain_interest then reads the player's inputs, scores them with
 * reasons and sets the levels beside the full assessment.
 */
#include "host/models/interest_commands.hpp"

#include "host/core/state.hpp"
#include "host/models/interest.hpp"

namespace qv::host::interest {
namespace {

Json level_json(const std::optional<int32_t>& score) {
  // Tests for a missing score, not for zero: a score of 0 gives "uncertain", no score gives null.
  return score ? Json(level(*score)) : Json(nullptr);
}

}  // namespace

CommandResult InterestCommands::club_profile(AppState& state, const std::string& uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<Target> target = profile(active.connection, uid);
    if (!target) return std::move(target).error();
    return to_json(*target);
  });
}

CommandResult InterestCommands::explain_interest(AppState& state, const std::string& uid,
                                                 const std::string& target_uid) {
  return state.with_active([&](ActiveSnapshot& active) -> CommandResult {
    Result<Target> target = profile(active.connection, target_uid);
    if (!target) return std::move(target).error();
    Result<Inputs> inputs = inputs_for(active.connection, uid);
    if (!inputs) return std::move(inputs).error();
    const Assessment assessment = assess_with(*inputs, *target, active.game_date(), true);
    Json reply = Json::object();
    reply["target"] = to_json(*target);
    reply["transfer"] = level_json(assessment.transfer);
    reply["loan"] = level_json(assessment.loan);
    reply["assessment"] = to_json(assessment);
    return reply;
  });
}

void plug_commands(Services& services) {
  // The previous service is moved into the new one before the slot is assigned, so a second call
  // would wrap the first.
  services.models = std::make_shared<InterestCommands>(std::move(services.models));
}

}  // namespace qv::host::interest
