// The host's side of the importer worker: where the worker is, its command
// lines, the run of one import with its event lines, the rule that turns the
// worker's end into a summary or an error, and the self-test.
//
// Locating the worker: with QUORVANE_PYTHON and QUORVANE_IMPORTER both set
// (through the injected environment lookup), the host runs QUORVANE_PYTHON
// with QUORVANE_IMPORTER as its first argument, both unchecked (tests run a
// scripted fake worker this way); otherwise the worker executable
// <resources>/importer/run_import. There are no interpreter options.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/app_handle.hpp"
#include "host/core/environment.hpp"
#include "host/core/error.hpp"
#include "host/core/state.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::import {

inline constexpr std::string_view NO_RESOURCES_MESSAGE =
    "The app's resources folder could not be found";
inline constexpr std::string_view WORKER_MISSING_MESSAGE =
    "The save parser bundled with Quorvane is missing. Reinstall the app.";
inline constexpr std::string_view WORKER_STOPPED_MESSAGE = "The save parser stopped unexpectedly";
inline constexpr std::string_view WORKER_FAILED_LINE = "quorvane import worker failed: ";

// What the host runs: the program, and the script it is given first (only
// with the two environment variables).
struct WorkerCommand {
  std::filesystem::path program;
  std::optional<std::filesystem::path> script;

  // The program, then the script when there is one, then `args`.
  std::vector<std::string> argv(const std::vector<std::string>& args) const;
};

// The worker to run, or RUNTIME_MISSING.
Result<WorkerCommand> worker_command(const AppHandle& app, const Env& env);

// The worker's options for one import.
std::vector<std::string> import_arguments(const std::filesystem::path& work_copy,
                                          const std::filesystem::path& staging,
                                          std::string_view sha256);

// The error an "error" line stands for; `known_build` is the line's own flag,
// which catalog::build_is_known weighs against the host's known builds.
AppError failure_text(const std::optional<std::string>& code,
                      const std::optional<std::string>& message,
                      const std::optional<std::string>& build, std::optional<bool> known_build);

// Records one step of the import's timings under `label`.
using StepTimer = std::function<void(std::string label)>;

// What one worker run left.
struct WorkerOutcome {
  std::optional<AppError> failure;                // from the last "error" line
  std::optional<nlohmann::ordered_json> summary;  // from the last "done" line
  std::optional<int> wait_status;                 // none when no process was left to wait for
  std::string err_text;       // the first 64 KiB of standard error, bad bytes replaced
  std::string err_last_line;  // the last line the worker wrote to standard error
};

// Runs the worker with `args` for one import: puts the process in `slot`
// (killing it at once when `cancel` is already set, so a cancel that came
// before the start is honoured), emits the events of its lines, and takes it
// out and waits once its standard output has ended. Standard error is read to
// its end on a side thread; only its first 64 KiB are kept. A failure to
// start, a read error or a line that is not UTF-8 (the worker is then killed
// and reaped first), or a failed wait is the File variant.
Result<WorkerOutcome> run_worker(const WorkerCommand& command, const std::vector<std::string>& args,
                                 JobHandle::WorkerSlot& slot, const std::atomic<bool>& cancel,
                                 const EventContext& events, const StepTimer& timer);

// The worker's end as the import's result: the kept failure; else the
// summary when the worker exited with status 0; else READ_FAILED, after the
// line "quorvane import worker failed: <its last standard-error line>" on
// `diagnostics`.
Result<nlohmann::ordered_json> worker_result(WorkerOutcome outcome, std::ostream& diagnostics);

// Runs the worker's self-test and answers the report
// {"python": <the program's path>, "result": <its self-test line>}, or
// RUNTIME_MISSING ("Parser self-test failed: <output>") when it exits with
// another status than 0.
Result<std::string> self_test(AppHandle& app, const Env& env);
// The same with the process's own environment (the setup hook's step).
Result<std::string> self_test(AppHandle& app);

}  // namespace qv::host::import
