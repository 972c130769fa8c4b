// The import job: one import at a time. import::start is the one way an
// import begins (the load-save dialog, the saves folder, reload, the watcher,
// QUORVANE_IMPORT_ON_START): it refuses a second one with BUSY, registers the
// job in AppState's job slot and starts the job's detached import thread.
// That thread runs the pipeline (pipeline.hpp), deletes the job's work copy
// and staging file, drops the cached active snapshot after a success, empties
// the job slot and only then sends the final "import" event, so the page can
// start the next import as soon as it hears of the end.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "host/core/app_handle.hpp"
#include "host/core/environment.hpp"
#include "host/core/error.hpp"
#include "host/core/state.hpp"
#include "host/import/derived.hpp"
#include "host/import/stages.hpp"

namespace qv::host::import {

inline constexpr std::string_view BUSY_MESSAGE = "A save is already loading";
inline constexpr std::string_view CANCELLED_MESSAGE = "Import cancelled";

// What an import runs with. The executables use the defaults; a subsystem
// that plugs in a real stage, and tests, register their own Config in the
// application's managed state, where import::start finds it.
struct Config {
  Env env = process_env();  // QUORVANE_PYTHON, QUORVANE_IMPORTER
  Stages stages = standin_stages();
  derived::Models models;
  // The pipeline's printed lines (valuation, history, last season, load
  // timings, the worker's failure).
  std::ostream* diagnostics = nullptr;  // null: standard error
  // Tests only: called on the import thread at the named points: each step
  // label as it is recorded, and "copied" (between the copy and its check),
  // "hash chunk" (after each chunk read), "worker start" (just before it),
  // "renamed" (the staging file has its snapshot name, nothing committed).
  std::function<void(std::string_view point)> checkpoint;
};

// Starts an import of `save`; `automatic` marks the watcher's. Answers the
// job id at once; every later failure reaches the page only through the
// job's final event.
Result<std::string> start(AppHandle& app, const std::filesystem::path& save, bool automatic);

// cancel_import: false when no import runs; otherwise sets the job's cancel
// flag, kills its worker if one runs, and answers true.
bool cancel(AppState& state);

}  // namespace qv::host::import
