// The application handle: how host code reaches the shell without knowing it.
// The GTK shell implements it; tests use FakeAppHandle (fakes/). Every call is
// safe from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/core/expected.hpp"
#include "host/core/managed_state.hpp"

namespace qv::host {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event with its JSON payload to the page; false when it could not
  // be delivered.
  virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Queues work for the main thread and returns at once; false (the work
  // dropped) once the event loop no longer accepts work.
  virtual bool post_to_main(std::function<void()> work) = 0;

  // Runs work on the main thread and waits until it has run: at once when the
  // caller is the main thread. False when the work could not be handed over.
  virtual bool run_on_main(std::function<void()> work) = 0;

  virtual bool on_main_thread() const = 0;

  // Replaces the running program with `program` (after an update), keeping
  // the process, its arguments and its environment. Returns only when that
  // could not be done, with the reason; a fake records the program and
  // returns nothing.
  virtual std::optional<std::string> restart(const std::filesystem::path& program) = 0;

  // The running version ("1.5.3").
  virtual std::string version() const = 0;

  // The folder of the application's resources (the worker lives in
  // "importer/" below it), or the reason it can't be found.
  virtual Expected<std::filesystem::path, std::string> resources_folder() const = 0;

  virtual StateStore& state() = 0;
};

// Runs f on the main thread and hands back its value; nothing when the work
// could not be handed over.
template <class F>
auto run_on_main_for(AppHandle& app, F&& f) -> std::optional<std::invoke_result_t<F>> {
  std::optional<std::invoke_result_t<F>> out;
  if (!app.run_on_main([&] { out.emplace(f()); })) return std::nullopt;
  return out;
}

}  // namespace qv::host
