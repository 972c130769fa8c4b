/*
 * Starts, ends and cancels the single import job. start fills the job slot under its lock and
 * hands a JobContext to a detached thread, which runs the pipeline, cleans up and reports. The
 * slot's JobHandle and the thread's JobContext share the cancel flag and the worker record, and
 * that is how cancel reaches a running import.
 */
#include "host/import/job.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "host/core/uuid.hpp"
#include "host/import/pipeline.hpp"

namespace qv::host::import {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<const Config> config_of(AppHandle& app) {
  if (auto registered = app.state().try_get<Config>()) return registered;
  // Built once, on the first import without a registered Config, and shared by later ones.
  static const auto standard = std::make_shared<const Config>();
  return standard;
}

void remove_quietly(const fs::path& file) {
  // The error_code overload does not throw when the file is already gone.
  std::error_code ignored;
  fs::remove(file, ignored);
}

// The import thread's body. `state` and `config` are held for the whole job.
void import_thread(JobContext job, std::shared_ptr<AppState> state,
                   std::shared_ptr<const Config> config) {
  // Plain pointers into the two shared_ptr parameters, which keep both objects alive until the
  // thread ends.
  job.state = state.get();
  job.config = config.get();
  job.derive();
  Result<RunOutcome> outcome = run(job);
  remove_quietly(job.work_copy);
  remove_quietly(job.staging);
  if (outcome) state->reset_active();

  ImportEvent last = ImportEvent::running(job.job_id, "finished");
  last.source_name = job.source_name;
  if (outcome) {
    last.state = "ready";
    last.snapshot_id = outcome->snapshot_id;
    last.duplicate = outcome->duplicate;
  } else if (outcome.error().code() == codes::CANCELLED) {
    last.state = "cancelled";
  } else {
    last.state = "failed";
    last.error = std::move(outcome).error();
  }
  // Emptied before the event, so whoever hears it can start the next import.
  state->job.with([](std::optional<JobHandle>& slot) { slot.reset(); });
  job.events().emit(std::move(last));
}

}  // namespace

Result<std::string> start(AppHandle& app, const fs::path& save, bool automatic) {
  std::shared_ptr<AppState> state = app.state().try_get<AppState>();
  if (!state) return AppError::coded(codes::MISSING, "The host has not finished starting");
  std::shared_ptr<const Config> config = config_of(app);

  JobContext job;
  {
    // Held from the test to the assignment, so two callers cannot both find the slot empty.
    auto slot = state->job.lock();
    if (slot->has_value()) return AppError::coded(codes::BUSY, std::string(BUSY_MESSAGE));
    JobHandle handle;
    handle.id = random_uuid();
    job.cancel = handle.cancel;
    job.worker = handle.worker;
    job.job_id = handle.id;
    *slot = std::move(handle);
  }
  job.app = &app;
  job.save = save;
  job.is_auto = automatic;
  // Copied now because job is moved into the thread below.
  std::string id = job.job_id;
  try {
    std::thread(import_thread, std::move(job), state, std::move(config)).detach();
  } catch (const std::system_error& e) {
    // No thread will empty the slot, and a filled one would refuse later imports as BUSY.
    state->job.with([](std::optional<JobHandle>& slot) { slot.reset(); });
    return AppError(e.code());
  }
  return id;
}

bool cancel(AppState& state) {
  auto slot = state.job.lock();
  if (!slot->has_value()) return false;
  JobHandle& job = **slot;
  job.cancel->store(true);
  // Lock order: the slot first, then the worker.
  std::lock_guard<std::mutex> hold(job.worker->mutex);
  if (job.worker->process) job.worker->process->kill();
  return true;
}

}  // namespace qv::host::import
