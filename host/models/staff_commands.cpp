/*
 * Puts the models commands on top of the scoring and override functions: each method picks the
 * lock its work needs and hands over. Snapshot reads run inside with_active, so the connection is
 * used while the slot is held; the weight writers lock the catalog instead. Each plug_commands
 * wraps what services.models holds at that moment, so the wrapper added last is asked first and
 * passes on what it does not override.
 */
#include "host/models/staff_commands.hpp"

#include <utility>

#include "host/core/state.hpp"
#include "host/models/roles_overrides.hpp"
#include "host/models/staff.hpp"

namespace qv::host::staff {

CommandResult StaffCommands::staff_roles() {
  // The qualifier is needed: a bare role_catalogue would find the inherited member of that name,
  // which is a different command.
  return staff::role_catalogue();
}

CommandResult StaffCommands::staff_jobs(AppState& state) {
  return state.with_active([&](ActiveSnapshot& active) { return jobs(active.connection); });
}

CommandResult StaffCommands::get_staff(AppState& state, const std::string& uid) {
  return state.with_active([&](ActiveSnapshot& active) { return get(active.connection, uid); });
}

CommandResult StaffCommands::staff_benchmark(AppState& state, const std::string& role,
                                             const std::string& club_uid) {
  // The snapshot is asked for before the role is looked up, so an unknown role without a snapshot
  // gives NO_SNAPSHOT.
  return state.with_active(
      [&](ActiveSnapshot& active) { return benchmark(active.connection, role, club_uid); });
}

void plug_commands(Services& services) {
  services.models = std::make_shared<StaffCommands>(std::move(services.models));
}

}  // namespace qv::host::staff

namespace qv::host::role_weights {

namespace {

Kind kind_of(RoleKind kind) {
  return kind == RoleKind::player ? Kind::player : Kind::staff;
}

// A write has no value to return, so success becomes JSON null.
CommandResult null_or(Result<void> done) {
  if (!done) return std::move(done).error();
  return Json(nullptr);
}

}  // namespace

CommandResult WeightCommands::role_catalogue() {
  return player_catalogue();
}

CommandResult WeightCommands::set_role_weights(AppState& state, RoleKind kind,
                                               const std::string& role_id,
                                               const std::optional<Pairs>& weights) {
  // The catalog stays locked until the store has followed the table.
  auto catalog = state.catalog.lock();
  return null_or(set(*catalog, kind_of(kind), role_id, weights));
}

CommandResult WeightCommands::reset_role_weights(AppState& state) {
  auto catalog = state.catalog.lock();
  return null_or(reset(*catalog));
}

void plug_commands(Services& services) {
  services.models = std::make_shared<WeightCommands>(std::move(services.models));
}

void plug_setup(setup::Services& services) {
  services.role_weights_load = [](qv::sqlite::Connection& catalog) { return load(catalog); };
}

}  // namespace qv::host::role_weights
