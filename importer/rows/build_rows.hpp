// The player row builder's pass: reads the save's players, clubs, gender
// evidence and names, starts the background jobs, runs the guarded section
// readers, then writes one players row (and at most one player_details row)
// per player inside the snapshot's one transaction, updates the season and
// MLS columns after the pass and builds the club rows. It reports the phase
// "players" on the event lines and returns the open, uncommitted snapshot
// with the club rows, its own warnings and the writer's context.
//
// Optional steps fail into warnings; any other error ends the pass and
// reaches the caller unchanged, with nothing cleaned up (the caller
// releases the loan and removes the staging file).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "gamesave/save.hpp"
#include "importer/modules/background/background.hpp"
#include "importer/modules/gender_policy/gender_policy.hpp"
#include "importer/modules/traits/traits.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/rows/background_jobs.hpp"
#include "importer/rows/game_db_loan.hpp"
#include "importer/rows/guarded_readers.hpp"
#include "importer/rows/pass_events.hpp"
#include "importer/rows/row_layout.hpp"
#include "importer/rows/run_inputs.hpp"
#include "importer/rows/run_state.hpp"
#include "importer/snapshot/row_context.hpp"

namespace qv::importer {

namespace rows {

// The modules loaded at the start of the pass.
struct PassModules {
  const traits::Module* traits = nullptr;
  const gender_policy::Module* gender_policy = nullptr;
  PersonGendersReader read_person_genders;  // gender_probe's
};

using StartBackground =
    std::function<std::unique_ptr<background::Background>(background::Jobs jobs, int64_t peak)>;
using FillRow = std::function<void(RunState& run, const gamesave::PlayerRecord& p,
                                   const PlayerValues& v, PlayerRow& row)>;

// Everything the pass reaches outside itself; tests replace parts of it.
struct PassServices {
  std::function<PassModules()> load_modules;
  std::function<NationNamesResult(gamesave::Save&)> nation_names;
  std::function<CompetitionNamesResult(gamesave::Save&)> competition_names;
  // Loads the background module and makes the handle.
  StartBackground start_background;
  JobBodies jobs;
  GuardedReaders readers;
  // The column groups, then the fill-ins; called on the pass's threads at
  // once, each with a row and values of its own.
  FillRow fill_row;
  // The threads that fill the rows.
  size_t threads = 1;
};

// The worker's modules, readers and column groups.
PassServices default_pass_services();

BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan,
                           const EmitPhase& emit_phase, const PassServices& services);

}  // namespace rows

// The pass with the worker's own services; `emit_phase` defaults to `emit`.
BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan,
                           const EmitPhase& emit_phase = {});

}  // namespace qv::importer
