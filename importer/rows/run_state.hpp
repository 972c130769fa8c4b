// The values one run of the row builder works from: what the run inputs,
// the background setup and the guarded readers read before the per-player
// pass, and the per-player values worked out once before each row. The
// column groups read these and write their own positions of the row.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "importer/modules/gender_policy/gender_policy.hpp"
#include "importer/modules/traits/traits.hpp"
#include "importer/readers/bans.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/readers/contract_terms.hpp"
#include "importer/readers/future_moves.hpp"
#include "importer/readers/injuries.hpp"
#include "importer/readers/interest_blocks.hpp"
#include "importer/readers/interest_kinds.hpp"
#include "importer/readers/mls_contracts.hpp"
#include "importer/readers/retirements.hpp"
#include "importer/readers/season_stats.hpp"
#include "importer/readers/team_records.hpp"

namespace qv::importer::rows {

struct RunState {
  explicit RunState(gamesave::Save& s) : save(s) {}

  gamesave::Save& save;
  // The modules loaded at the start of the pass.
  const traits::Module* traits = nullptr;
  const gender_policy::Module* gender_policy = nullptr;

  std::vector<std::string> warnings_out;

  // Run inputs. `club_order` keeps the uids of `clubs` in the order they
  // were first read (the order of the club rows).
  gender_policy::ClubsByUid clubs;
  std::vector<int64_t> club_order;
  ClubLabels labels;
  gender_policy::DirectGenders direct;
  gender_policy::GenderHistory history;
  NationNames nations;
  CompetitionNames competitions;
  std::optional<Date> game_date;
  // What the player list's walk gathered for the future moves' reader,
  // until that reader has run.
  ContractWalk contracts;

  // Guarded readers; each is empty when its reader failed.
  FutureMoves futures;
  InterestMap interest;
  InterestSplit interest_split;  // kinds and deals
  CurrentInjuries injured;
  RetirementPlans retiring;
  InjuryNames injury_name;
  MlsCodes mls;
  TeamRecords teams;
  bool team_ok = false;
  std::unordered_map<std::string, int> peaks;
  // Topic ("mls", "teams", "peaks") to the one text held back until after
  // the per-player pass.
  std::map<std::string, std::string> late_warnings;

  // Background mode and this season's records by player uid (empty until
  // taken, and when the season job failed). Rows built once they are taken
  // carry their totals: inline, all of them; forked, those after the child's
  // result came in (the rows filed before get theirs by rowid).
  bool forked = false;
  size_t season_slot = 0;
  SeasonByPlayer season;

  // Players whose known peak contradicts their known CA and PA; counted by
  // the pass's threads at once.
  std::atomic<int64_t> bad_peaks = 0;
};

// Worked out once per player before its row, in this order.
struct PlayerValues {
  std::string gender;
  std::string gender_source;
  const FutureMove* fut = nullptr;
  const gamesave::ContractRecord* contract = nullptr;
  // The chain entry still in force while the contract is a renewal offer.
  std::optional<gamesave::ChainEntry> running;
  // `contract` unless a renewal offer is under negotiation.
  const gamesave::ContractRecord* terms = nullptr;
  std::string_view club_state;  // "no_registration", "resolved" or "unresolved"
  const gamesave::Ability* ability = nullptr;
  const gamesave::Reputation* rep = nullptr;
  const gamesave::RawAttributes* raw_attrs = nullptr;
  ReleaseClause release;      // fee and parameter
  ReleaseTerms release_fees;  // foreign, domestic and domestic-until
  const gamesave::ClubRecord* contract_club = nullptr;
  std::vector<traits::TraitEntry> traits;
};

}  // namespace qv::importer::rows
