// The values worked out once per player before its row: gender and its
// evidence, the future move, the three contract values (the record as
// saved, the deal still running while a renewal is negotiated, and the
// terms the clauses come from), the club state, the release values, the
// contract club and the decoded traits. None is guarded: an error ends the
// pass.
#pragma once

#include "gamesave/records.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

// Overwrites every field of `v`, so one PlayerValues serves the whole pass.
void work_out_values(const RunState& run, const gamesave::PlayerRecord& p, PlayerValues& v);

}  // namespace qv::importer::rows
