// The importer's background runner: a fixed list of named jobs that run in
// one forked child of the worker, when the fork gate allows it, or inline in
// the caller's thread when their result is asked for. Either way the caller
// gets the same Job record; a job whose result never arrives from the child
// runs inline. Closing the runner ends the child through its lifeline pipe.
//
// The worker reaches the module through `Module` (loaded by name); everything
// else in this header is header-only so callers need not link the module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace qv::importer::background {

// Set to a non-empty value, every job runs inline.
inline constexpr const char* NO_FORK_VARIABLE = "QUORVANE_NO_FORK";

// The outcome of one job. `error` set (even to the empty text) means the job
// failed and `value` is null; `warned` holds every warning the job raised, in
// order, repeats included.
struct Job {
  json::Value value;
  std::optional<std::string> error;
  std::vector<std::string> warned;

  bool operator==(const Job&) const = default;
};

// Keyword arguments that reach a job only when it runs inline: plain values
// and callbacks, by name. A job run in the child gets an empty set, so every
// job must also run without any.
class Kwargs {
 public:
  // A callback takes keyword fields (a progress report's fraction and next).
  using Callback = std::function<void(const json::Map& fields)>;

  Kwargs& set(std::string_view name, json::Value value) {
    values_.set(json::Value(name), std::move(value));
    return *this;
  }
  Kwargs& set_callback(std::string_view name, Callback callback) {
    for (auto& [key, existing] : callbacks_) {
      if (key == name) {
        existing = std::move(callback);
        return *this;
      }
    }
    callbacks_.emplace_back(std::string(name), std::move(callback));
    return *this;
  }

  // Null when absent.
  const json::Value* value(std::string_view name) const { return values_.find(name); }
  const Callback* callback(std::string_view name) const {
    for (const auto& [key, callback] : callbacks_)
      if (key == name) return &callback;
    return nullptr;
  }

 private:
  json::Map values_;
  std::vector<std::pair<std::string, Callback>> callbacks_;
};

// A job returns a plain value; what it throws becomes the Job's error.
using JobFunction = std::function<json::Value(const Kwargs& inline_args)>;
using NamedJob = std::pair<std::string, JobFunction>;
using Jobs = std::vector<NamedJob>;

// A system call the runner depends on failed (a pipe, a flush, the wait for
// the child); the text names the call and the system's reason.
QV_DEFINE_ERROR(OSError, qv::Error);
// `result` was asked for a name that is not among the jobs.
QV_DEFINE_ERROR(KeyError, qv::Error);

class Background {
 public:
  virtual ~Background() = default;

  // True once the child was forked; stays true after close.
  virtual bool forked() const noexcept = 0;

  // The Job of `name`: the child's outcome when it delivered one not yet
  // taken, else the job run now, inline, with `inline_args`. A job's own
  // failure comes back in the Job; an unknown name throws KeyError. Call
  // from one thread only.
  virtual Job result(std::string_view name, const Kwargs& inline_args) = 0;
  Job result(std::string_view name) { return result(name, Kwargs{}); }
  // True when the child has delivered the Job of `name` and it is not yet
  // taken, so `result` answers at once without running anything. Never
  // waits; always false inline.
  virtual bool ready(std::string_view /*name*/) { return false; }

  // Ends the child through the lifeline and reaps it; nothing when inline or
  // already closed. Later results run inline or answer from delivered frames.
  virtual void close() = 0;
};

// The module's interface object.
struct Module {
  // Runs the gate and, when it allows, forks the child at once. `peak` is the
  // jobs' expected peak memory in bytes. A repeated name keeps its last job.
  std::unique_ptr<Background> (*create)(Jobs jobs, int64_t peak);
};

}  // namespace qv::importer::background
