// The club stage at the end of the pass: club finances, corporate
// facilities, the "leagues" job, club facilities, and one clubs row per
// club of the club map. The pass calls the steps in this order, with the
// MLS contract-type update and the peak check between the leagues and the
// club facilities (they read `leagues`).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "importer/modules/background/background.hpp"
#include "importer/modules/club_ledger/club_ledger.hpp"
#include "importer/readers/club_leagues.hpp"
#include "importer/readers/facilities.hpp"
#include "importer/rows/run_state.hpp"
#include "importer/snapshot/row_context.hpp"

namespace qv::importer::rows {

// What the club rows are built from; every map is keyed by the club uid
// as the save reader gives it and is empty when its source failed.
struct ClubInputs {
  club_ledger::UidMap<gamesave::FinanceRow> finance;
  club_ledger::UidMap<int64_t> balance_now;
  std::unordered_map<int64_t, std::string> corporate;
  ClubLeagues leagues;
  std::unordered_map<int64_t, ClubFacilities> facility;
};

// Guarded: the finance notes or "Club finances unavailable: ...", then
// "Corporate facilities unavailable: ..." go to run.warnings_out.
void read_club_finances(RunState& run, ClubInputs& in);
// Takes the "leagues" job, re-issues its warnings; its failure adds
// "League names unavailable: ...". Not guarded.
void take_leagues(RunState& run, background::Background& bg, ClubInputs& in);
// Guarded: "Club facilities unavailable: ..." on failure.
void read_club_facilities(RunState& run, ClubInputs& in);
// One 21-value row per club of run.clubs, in run.club_order.
std::vector<ClubRow> build_club_rows(const RunState& run, const ClubInputs& in);

}  // namespace qv::importer::rows
