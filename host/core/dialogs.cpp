/*
 * Runs a dialog call on the blocking pool and turns a failed wait into an ordinary failed answer.
 */
#include "host/core/dialogs.hpp"

#include "host/core/task_runtime.hpp"

namespace qv::host {

DialogAnswer run_dialog(TaskRuntime& runtime, std::function<DialogAnswer()> call) {
  auto joined = runtime.spawn_blocking(std::move(call)).wait();
  if (!joined) return DialogAnswer::failure(joined.error().text);
  return std::move(*joined);
}

}  // namespace qv::host
