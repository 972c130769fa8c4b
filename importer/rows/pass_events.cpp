/*
 * Turns each report of the players phase into one event map, fields in the order written, and
 * passes it to the stored function on the caller's thread.
 */
#include "importer/rows/pass_events.hpp"

#include <utility>

#include "importer/runtime/events.hpp"

namespace qv::importer::rows {

// Calling an empty std::function throws, so the fallback is settled once here and the methods call
// without a check.
PhaseEvents::PhaseEvents(EmitPhase emit)
    : emit_(emit ? std::move(emit) : EmitPhase(&importer::emit)) {}

void PhaseEvents::phase() const {
  emit_({{"type", "phase"}, {"phase", "players"}});
}

void PhaseEvents::progress(double fraction, std::optional<double> next) const {
  emit_({{"type", "progress"}, {"phase", "players"}, {"fraction", fraction}, {"next", next}});
}

void PhaseEvents::progress(double fraction, int64_t done, int64_t total) const {
  emit_({{"type", "progress"},
         {"phase", "players"},
         {"fraction", fraction},
         {"next", nullptr},
         {"done", done},
         {"total", total}});
}

void PhaseEvents::worker(bool forked) const {
  emit_({{"type", "worker"}, {"forked", forked}});
}

}  // namespace qv::importer::rows
