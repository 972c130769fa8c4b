// The commands of the roles, staff and interest models. role_catalogue is
// answered on the dispatching thread (the page's call thread), so it must stay
// cheap: constant data and the role-weight overrides under their read lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/shell/services/records.hpp"

namespace qv::host {

class ModelsService {
 public:
  virtual ~ModelsService() = default;
  virtual CommandResult player_roles(AppState& state, const std::string& uid) = 0;
  virtual CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) = 0;
  virtual CommandResult player_outlook(AppState& state, const std::string& uid) = 0;
  virtual CommandResult staff_interest(AppState& state, const std::string& uid,
                                       const std::string& club_uid) = 0;
  virtual CommandResult role_catalogue() = 0;
  virtual CommandResult similar_players(AppState& state, const SimilarQuery& query) = 0;
  virtual CommandResult club_profile(AppState& state, const std::string& uid) = 0;
  virtual CommandResult explain_interest(AppState& state, const std::string& uid,
                                         const std::string& target_uid) = 0;
  // No weights (null or left out) restores the role's default weights.
  virtual CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                         const std::optional<Pairs>& weights) = 0;
  virtual CommandResult reset_role_weights(AppState& state) = 0;
  virtual CommandResult staff_roles() = 0;
  virtual CommandResult staff_jobs(AppState& state) = 0;
  // The reply echoes `generation` unchanged.
  virtual CommandResult query_staff(AppState& state, const StaffQuery& query,
                                    uint64_t generation) = 0;
  virtual CommandResult get_staff(AppState& state, const std::string& uid) = 0;
  virtual CommandResult staff_benchmark(AppState& state, const std::string& role,
                                        const std::string& club_uid) = 0;
};

}  // namespace qv::host
