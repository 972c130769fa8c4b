// The "import" event: everything the page learns about a running import. One
// record per event, built from ImportEvent::running and completed by the step
// that emits it; every key is always written, an absent value as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/app_handle.hpp"
#include "host/core/error.hpp"

namespace qv::host::import {

inline constexpr std::string_view IMPORT_EVENT = "import";

struct ImportEvent {
  std::string job_id;
  std::string state;  // "running", "ready", "failed" or "cancelled"
  std::string phase;
  std::optional<uint64_t> done;
  std::optional<uint64_t> total;
  std::optional<double> fraction;
  std::optional<double> next;
  std::optional<std::string> source_name;  // first and final event only
  std::optional<std::string> snapshot_id;  // final "ready" event only
  std::optional<AppError> error;           // final "failed" event only
  bool duplicate = false;
  bool is_auto = false;

  // State "running", every figure and optional text null, both flags false.
  static ImportEvent running(std::string job_id, std::string phase);

  // The payload: jobId, state, phase, done, total, fraction, next, sourceName,
  // snapshotId, error, duplicate, auto, in that order. A non-finite number is
  // written as null.
  nlohmann::ordered_json to_json() const;
};

// What every emitter of one job's events holds: the job id and how to reach
// the page. The handle outlives the job.
struct EventContext {
  std::string job_id;
  AppHandle* app = nullptr;
  bool is_auto = false;

  ImportEvent running(std::string phase) const { return ImportEvent::running(job_id, phase); }
  // Sets the job's auto flag and hands the event to the page; a failure to
  // deliver is ignored, so the import never waits on the page.
  void emit(ImportEvent event) const;
  // A "running" event of `phase` with fraction and next set.
  void emit_progress(std::string phase, double fraction, double next) const;
};

// The valuation's progress, as "valuing" events: the fraction brought down to
// whole hundredths is emitted only when it exceeds `last` (the import's
// progress state, -1.0 at the start), with next 0.05 higher but at most 1.0.
// NaN emits nothing.
void report_valuing(double& last, const EventContext& context, double fraction);

}  // namespace qv::host::import
