/*
 * Turns the state of one import into JSON events for the page. A step takes an ImportEvent from
 * EventContext::running, fills in what it knows and passes it to emit, which stamps the auto flag
 * and serialises it through to_json. Valuation progress enters by report_valuing, whose caller
 * must keep the same `last` from call to call.
 */
#include "host/import/import_event.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::host::import {
namespace {

nlohmann::ordered_json number_or_null(const std::optional<double>& x) {
  // Tested here so that the value is a real JSON null, not a number that merely prints as null.
  if (!x || !std::isfinite(*x)) return nullptr;
  return *x;
}

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& x) {
  if (!x) return nullptr;
  return *x;
}

}  // namespace

ImportEvent ImportEvent::running(std::string job_id, std::string phase) {
  ImportEvent event;
  event.job_id = std::move(job_id);
  event.state = "running";
  event.phase = std::move(phase);
  return event;
}

nlohmann::ordered_json ImportEvent::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["jobId"] = job_id;
  out["state"] = state;
  out["phase"] = phase;
  out["done"] = or_null(done);
  out["total"] = or_null(total);
  out["fraction"] = number_or_null(fraction);
  out["next"] = number_or_null(next);
  out["sourceName"] = or_null(source_name);
  out["snapshotId"] = or_null(snapshot_id);
  out["error"] = error ? error->to_json() : nlohmann::ordered_json(nullptr);
  out["duplicate"] = duplicate;
  out["auto"] = is_auto;
  return out;
}

void EventContext::emit(ImportEvent event) const {
  if (!app) return;
  // The context's flag replaces whatever the event carried.
  event.is_auto = is_auto;
  try {
    (void)app->emit(IMPORT_EVENT, event.to_json());
  } catch (...) {
    // Emission never stops an import.
  }
}

void EventContext::emit_progress(std::string phase, double fraction, double next) const {
  ImportEvent event = running(std::move(phase));
  event.fraction = fraction;
  event.next = next;
  emit(std::move(event));
}

void report_valuing(double& last, const EventContext& context, double fraction) {
  // For example, 0.013 gives floor(1.3) / 100 = 0.01.
  const double r = std::floor(fraction * 100.0) / 100.0;
  if (std::isnan(r) || !(r > last)) return;
  last = r;
  context.emit_progress("valuing", r, std::min(r + 0.05, 1.0));
}

}  // namespace qv::host::import
