// The commands club_profile and explain_interest, served in front of
// whatever serves the models area's other commands (their own subsystems, or
// the dispatcher's stand-ins until those exist). Both read the active
// snapshot inside the active-snapshot access; explain_interest measures the
// date rules against the game date of the snapshot's catalog row.
#pragma once

#include <memory>

#include "host/shell/services/services.hpp"

namespace qv::host::interest {

class InterestCommands : public ModelsService {
 public:
  explicit InterestCommands(std::shared_ptr<ModelsService> rest) : rest_(std::move(rest)) {}

  // The target profile of the club.
  CommandResult club_profile(AppState& state, const std::string& uid) override;
  // {"target", "transfer", "loan", "assessment"}: the profile, the level of
  // each score (null without it) and the assessment with its reasons. The
  // target is read before the player, so two wrong uids report the club.
  CommandResult explain_interest(AppState& state, const std::string& uid,
                                 const std::string& target_uid) override;

  CommandResult player_roles(AppState& state, const std::string& uid) override;
  CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) override;
  CommandResult player_outlook(AppState& state, const std::string& uid) override;
  CommandResult staff_interest(AppState& state, const std::string& uid,
                               const std::string& club_uid) override;
  CommandResult role_catalogue() override;
  CommandResult similar_players(AppState& state, const SimilarQuery& query) override;
  CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                 const std::optional<Pairs>& weights) override;
  CommandResult reset_role_weights(AppState& state) override;
  CommandResult staff_roles() override;
  CommandResult staff_jobs(AppState& state) override;
  CommandResult query_staff(AppState& state, const StaffQuery& query, uint64_t generation) override;
  CommandResult get_staff(AppState& state, const std::string& uid) override;
  CommandResult staff_benchmark(AppState& state, const std::string& role,
                                const std::string& club_uid) override;

 private:
  std::shared_ptr<ModelsService> rest_;
};

// Serves the two commands in front of services.models.
void plug_commands(Services& services);

}  // namespace qv::host::interest
