// The finishing step, the last post-processing of a new snapshot: the sort
// indexes the search orders from, the statistics floor (meta stats_floor),
// the derived tables club_squads and nation_names, and the planner's
// statistics. Its statements commit one by one; running it again on the same
// file rebuilds the derived tables and leaves one copy of everything.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::finishing {

// The eight sort index definitions, built from the search's own fragment
// texts so that its ORDER BY matches them.
std::string sort_index_batch();

// Called as each part of the step ends ("sort indexes", "stats_floor",
// "club_squads and nation_names", "ANALYZE"), for the benchmark's timings.
using StepDone = std::function<void(std::string_view step)>;

// Runs the step on `db` (read-write, taken over and closed before returning)
// with three "finishing" events. Any SQLite failure ends it at once as a
// DATABASE error.
Result<void> finish(const import::EventContext& context, qv::sqlite::Connection db,
                    const StepDone& step_done = {});

}  // namespace qv::host::finishing
