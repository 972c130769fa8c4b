// The post-processing of a freshly written snapshot, between the worker and
// the commit: the derived columns (derived::fill) and the finishing step
// (finishing::finish_beside and finish_after). The finishing work that reads
// none of the derived columns runs on a connection of its own while the
// value model trains, which needs only the processor once it has read its
// rows; then, on the same connection's thread, the labels and outlooks
// (known long before the estimates) are written with their indexes and the
// filter columns' index, so that after the model only the estimates are
// written back and the value order's indexes made. The file is synced once at the end
// instead of at every statement, and the write-back keeps no journal (the
// staging file is nobody's until the commit, and a failed import deletes
// it). The snapshot comes out as the two steps leave it one after the other
// (post_process_in_turn), value for value.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "host/core/error.hpp"
#include "host/import/derived.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::import {

// Told when the derived columns are written, with the value model's report
// (none when it was not trained), before the finishing step's second part.
using DerivedDone = std::function<void(const std::optional<valuation::Report>&)>;

// Post-processes the staging file at `file` (the worker's output) in place,
// `progress` being the import's valuing state. A failure is a READ_FAILED
// error "Could not finish the snapshot: " + the derived step's error text,
// or + SQLite's own text for the finishing step. With QUORVANE_STEP_TIMES
// set, each part's end is printed to standard error ("derived ..." and
// "finishing ... at N s").
Result<void> post_process_staging(const std::filesystem::path& file, double& progress,
                                  const EventContext& events, const derived::Models& models,
                                  const DerivedDone& derived_done = {});

// The same work in turn on one connection after another: the derived step,
// then the whole finishing step. What the import did before the overlap;
// kept for comparing the two and for the benchmark.
Result<void> post_process_in_turn(const std::filesystem::path& file, double& progress,
                                  const EventContext& events, const derived::Models& models,
                                  const DerivedDone& derived_done = {});

}  // namespace qv::host::import
