// The event lines of the players phase: the phase event, the progress
// events with their fractions and counts, and the "worker" event that says
// whether the background jobs run in a forked child. Every event goes
// through the one event function the pass was given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "common/json.hpp"

namespace qv::importer {

// Receives the builder's events, fields in their order.
using EmitPhase = std::function<void(json::Map fields)>;

namespace rows {

class PhaseEvents {
 public:
  // An empty function means the worker's `emit`.
  explicit PhaseEvents(EmitPhase emit);

  void phase() const;
  // "next" is null when not given.
  void progress(double fraction, std::optional<double> next) const;
  void progress(double fraction, int64_t done, int64_t total) const;
  void worker(bool forked) const;

 private:
  EmitPhase emit_;
};

}  // namespace rows
}  // namespace qv::importer
