// import::run: a save file becomes the active snapshot. On the import thread:
// copy the save into "imports" (a clone where the file system can) and check
// it did not change meanwhile; hash the copy; end early when a current
// snapshot of the same content exists; run the worker into the staging file
// in "snapshots"; add the derived columns and run the finishing step; rename
// the staging file to the snapshot's own name and commit its catalog row in
// one transaction; then record history and last season's statistics, store
// the load timings and delete the snapshot files the commit pruned. The job
// (job.cpp) deletes the temporary files and sends the final event.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/state.hpp"
#include "host/import/import_event.hpp"
#include "host/import/job.hpp"

namespace qv::host::import {

struct JobContext {
  AppHandle* app = nullptr;
  AppState* state = nullptr;
  const Config* config = nullptr;
  std::string job_id;
  std::filesystem::path save;
  bool is_auto = false;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<JobHandle::WorkerSlot> worker;

  // Derived from the above when the thread begins (derive()).
  std::string source_name;  // the save's file name, "" when the path ends in none
  std::string source_path;  // the whole path as text
  std::filesystem::path work_copy;
  std::filesystem::path staging;
  std::chrono::steady_clock::time_point started;
  std::vector<std::pair<std::string, double>> timings;  // (label, seconds since started)

  void derive();
  EventContext events() const { return EventContext{job_id, app, is_auto}; }
  std::ostream& diagnostics() const;
};

struct RunOutcome {
  std::string snapshot_id;
  bool duplicate = false;
};

Result<RunOutcome> run(JobContext& job);

// The file name part of a save's path as the page shows it: the last
// component when it names a file or folder, "" otherwise ("/", "a/..").
std::string source_name_of(const std::filesystem::path& save);

}  // namespace qv::host::import
