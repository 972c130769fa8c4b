// The nine optional section readers of the pass, each under its own guard:
// a reader that fails leaves its map empty, so its columns stay NULL, and
// says so in a warning; the import goes on. Future moves, interest,
// interest split, injuries and retirement plans report at once in
// run.warnings_out; injury names fail silently; MLS codes, team types and
// peak CA hold their texts back in run.late_warnings until after the
// per-player pass.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

using TeamIds = std::unordered_set<int64_t>;

// The readers; tests replace any of them.
struct GuardedReaders {
  std::function<FutureMoves(gamesave::Save&, const ClubLabels&, const ContractWalk&)> future_terms;
  std::function<InterestMap(gamesave::Save&)> fm_interest;
  std::function<InterestSplit(gamesave::Save&, const InterestMap&)> interest_split;
  std::function<CurrentInjuries(gamesave::Save&)> current_injuries;
  std::function<RetirementPlans(gamesave::Save&)> retirement_plans;
  std::function<InjuryNames(gamesave::Save&)> injury_names;
  std::function<MlsCodes(gamesave::Save&)> mls_contract_codes;
  std::function<TeamRecords(gamesave::Save&, const TeamIds&)> team_records;
  std::function<std::unordered_map<std::string, int>(gamesave::Save&)> peak_cas;
};

GuardedReaders default_guarded_readers();

// The team ids of the clubs' own teams (affiliates left out).
TeamIds own_team_ids(const gender_policy::ClubsByUid& clubs);

// The readers run in two parts, so that the second can run beside the walk
// of the players. The future moves read the walk's contract clubs
// (then let them go), so they run once the walk is done; the eight readers
// after them need nothing of the walk and touch only their own fields of
// `run` (reading its clubs), so they may run on a helper thread while the
// walk runs. Their immediate warnings go to `warnings_now`, in order, for
// the caller to append to run.warnings_out after the future moves' own.
void run_future_terms(RunState& run, const GuardedReaders& readers);
void run_readers_beside_walk(RunState& run, const GuardedReaders& readers,
                             std::vector<std::string>& warnings_now);

}  // namespace qv::importer::rows
