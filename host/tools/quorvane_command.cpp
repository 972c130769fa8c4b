// quorvane-command: asks the host a question without the window.
//
//   quorvane-command [--data DIR] [--wait] COMMAND [JSON]
//   quorvane-command [--data DIR] --import SAVE
//
// Runs the setup hook's start-up on the data folder (default: the host's own),
// calls COMMAND through the real dispatcher with JSON as its arguments
// (default {}), prints the reply as one line of JSON on standard output and
// exits 0, or prints the rejection (the error object or the plain text) on
// standard error and exits 1. Events the command emits are printed on
// standard error as "event NAME JSON" lines. A command that starts an
// import (import_from_folder, reload_snapshot) stays until that import has
// ended, printing its events, and exits 1 when it did not end ready: the
// import runs in this process and would end unfinished with it. --wait asks
// for that wait and says so when the command started no import. JSON that
// is not well formed is a usage error; usage errors exit 2.
//
// With --import it imports SAVE (any path) as the window would, through the
// importer worker of its resources folder, waits for the end, prints the
// final event, then for a ready import the snapshot's load timings ("load
// timings JSON") and this process's peak memory ("host peak memory N KiB")
// on standard output, and exits 0 only when the import ended ready.
//
// It opens nothing the window would not open and is meant for a data folder
// that no window uses at the same time. No dialog facility is registered, so
// the commands that show a dialog are refused.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/app/executable.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/setup.hpp"
#include "host/core/state.hpp"
#include "host/tools/cli_app_handle.hpp"

namespace {

using qv::host::Json;

constexpr std::string_view USAGE =
    "usage: quorvane-command [--data DIR] [--wait] COMMAND [JSON]\n"
    "       quorvane-command [--data DIR] --import SAVE\n";

struct Arguments {
  std::optional<std::string> data;
  bool wait = false;
  std::optional<std::string> import_save;
  std::string command;
  std::string json = "{}";
};

// The parsed command line, or the usage error's text.
qv::host::Expected<Arguments, std::string> parse_arguments(int argc, char** argv) {
  Arguments out;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data") {
      if (i + 1 >= argc) return std::string("--data needs a folder");
      out.data = argv[++i];
      if (out.data->empty()) return std::string("--data needs a folder");
    } else if (arg == "--wait") {
      out.wait = true;
    } else if (arg == "--import") {
      if (i + 1 >= argc) return std::string("--import needs a save");
      out.import_save = argv[++i];
      if (out.import_save->empty()) return std::string("--import needs a save");
    } else if (arg == "--help" || arg == "-h") {
      return std::string();
    } else if (arg.size() > 2 && arg.rfind("--", 0) == 0 && positional.empty()) {
      return "unknown option " + arg;
    } else {
      positional.push_back(std::move(arg));
    }
  }
  if (out.import_save) {
    if (!positional.empty() || out.wait) return std::string("--import takes no command");
    return out;
  }
  if (positional.empty()) return std::string("a command name is needed");
  if (positional.size() > 2) return std::string("too many arguments");
  out.command = positional[0];
  if (positional.size() == 2) {
    out.json = positional[1];
    // Only the syntax is checked here, without building a tree; what the
    // host refuses in text that is JSON (a number out of range, too deep a
    // nesting) the command refuses with its argument error.
    if (std::optional<std::string> error = qv::host::json_syntax_error(out.json))
      return "the arguments are not JSON: " + *error;
  }
  return out;
}

// The commands whose reply is the id of the import they started. The import
// runs in this process and would end with it, so the runner stays for it.
bool starts_import(std::string_view name) {
  const qv::host::CommandSpec* spec = qv::host::find_command(name);
  if (spec == nullptr) return false;
  using qv::host::Command;
  return spec->command == Command::choose_and_import ||
         spec->command == Command::import_from_folder || spec->command == Command::reload_snapshot;
}

// The application whose catalog is written back as the program ends.
qv::host::AppHandle* closing_app = nullptr;

// Leaves at once: the detached start-up threads may still run. The catalog's
// log is written back first, as the connection is never closed.
[[noreturn]] void finish(int status) {
  if (closing_app) qv::host::setup::before_exit(*closing_app);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

bool is_last_import_event(const qv::host::cli::Event& event, const std::string& job, bool& ready) {
  if (event.name != "import" || !event.payload.is_object()) return false;
  if (event.payload.value("jobId", Json()) != Json(job)) return false;
  std::string state = event.payload.value("state", "");
  if (state != "ready" && state != "failed" && state != "cancelled") return false;
  ready = state == "ready";
  return true;
}

// Waits for the job's last "import" event and answers whether it was ready;
// `last` receives that event. The import thread empties the job slot before
// it sends that event, so an empty slot with no last event for a while means
// the import ended without one.
bool wait_for_import(qv::host::cli::CliAppHandle& app, const std::string& job,
                     Json* last = nullptr) {
  using namespace qv::host;
  auto state = app.state().try_get<AppState>();
  bool ended = false;
  bool ready = false;
  int quiet_checks = 0;
  while (!ended) {
    app.pump(
        [&] {
          for (const cli::Event& event : app.take_events())
            if (is_last_import_event(event, job, ready)) {
              ended = true;
              if (last) *last = event.payload;
            }
          return ended;
        },
        std::chrono::milliseconds(500));
    if (ended) break;
    bool running = state && state->job.with([&](const std::optional<JobHandle>& slot) {
      return slot.has_value() && slot->id == job;
    });
    quiet_checks = running ? 0 : quiet_checks + 1;
    if (quiet_checks >= 10) {
      std::cerr << "quorvane-command: the import " << job << " ended without its last event\n";
      return false;
    }
  }
  return ready;
}

// The --import mode: one import, its final event and load timings.
[[noreturn]] void import_mode(qv::host::cli::CliAppHandle& app,
                              const qv::host::setup::Services& services, const std::string& save) {
  using namespace qv::host;
  Result<std::string> job = services.import_start(app, save, false);
  if (!job) {
    std::cerr << "quorvane-command: " << job.error().text() << "\n";
    finish(1);
  }
  Json last;
  bool ready = wait_for_import(app, *job, &last);
  std::string line = write_json(last) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (ready && last.value("snapshotId", Json()).is_string()) {
    auto state = app.state().try_get<AppState>();
    std::string timings;
    try {
      qv::sqlite::Connection db(
          (state->paths.snapshots / (last["snapshotId"].get<std::string>() + ".sqlite")).string(),
          qv::sqlite::Connection::Mode::ReadOnly);
      auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'load_timings'");
      if (stmt.step()) timings = stmt.column_text(0);
    } catch (const qv::sqlite::SqliteError& e) {
      std::cerr << "quorvane-command: the load timings could not be read: " << e.what() << "\n";
    }
    if (!timings.empty()) std::printf("load timings %s\n", timings.c_str());
    // This process's own peak, the worker (a child) not counted.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
      std::printf("host peak memory %ld KiB\n", static_cast<long>(usage.ru_maxrss));
  }
  finish(ready ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::host;
  auto arguments = parse_arguments(argc, argv);
  if (!arguments) {
    if (!arguments.error().empty()) std::cerr << "quorvane-command: " << arguments.error() << "\n";
    std::cerr << USAGE;
    finish(2);
  }

  cli::CliAppHandle app;
  closing_app = &app;
  app.state().manage(std::make_shared<PendingUpdate>());

  setup::Options options;
  Env process = process_env();
  std::optional<std::string> data = arguments->data;
  options.env = [process, data](std::string_view name) -> std::optional<std::string> {
    if (data && name == "QUORVANE_DATA_DIR") return data;
    return process(name);
  };
  const setup::Services setup_services = executable_setup_services();
  Expected<setup::Outcome, std::string> started = setup::run(app, setup_services, options);
  if (!started) {
    std::cerr << "quorvane-command: start-up failed: " << started.error() << "\n";
    finish(1);
  }
  if (started->exit_status) finish(*started->exit_status);
  if (arguments->import_save) import_mode(app, setup_services, *arguments->import_save);

  Dispatcher dispatcher(app, executable_services([](AppHandle&, std::string_view) {}));

  std::mutex answer_mutex;
  std::optional<Answer> answer;
  Resolver resolver([&](Answer given) {
    {
      std::lock_guard<std::mutex> hold(answer_mutex);
      answer = std::move(given);
    }
    app.wake();
  });
  dispatcher.handle(Call{arguments->command, Payload::text(arguments->json), std::move(resolver)});
  auto answered = [&] {
    std::lock_guard<std::mutex> hold(answer_mutex);
    return answer.has_value();
  };
  while (!answered()) app.pump(answered, std::chrono::hours(24));

  std::optional<std::string> job;
  if (const auto* reply = std::get_if<Reply>(&*answer)) {
    std::fwrite(reply->json.data(), 1, reply->json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (starts_import(arguments->command)) {
      Json value = Json::parse(reply->json, nullptr, false);
      if (value.is_string()) job = value.get<std::string>();
    }
    if (!job && arguments->wait)
      std::cerr << "quorvane-command: --wait: the command started no import\n";
  } else {
    const Json& rejection = std::get<Rejection>(*answer).value;
    std::string text = rejection.is_string() ? rejection.get<std::string>() : write_json(rejection);
    std::cerr << text << "\n";
    finish(1);
  }
  if (!job) finish(0);

  finish(wait_for_import(app, *job) ? 0 : 1);
}
