// quorvane-exports-bench DATA_DIR COMMAND ARGS_FILE [CHOSEN_PATH]
// quorvane-exports-bench DATA_DIR png BYTES
//
// One whole-result command through the real dispatcher on the data folder,
// as the window calls it: start-up as the app runs it, the executable's
// services, a save dialog that answers CHOSEN_PATH and a clipboard that takes
// any picture. COMMAND reads its JSON arguments from ARGS_FILE. The png mode
// sends copy_image a "png" array of BYTES numbers (the signature, then
// zeros) as the page's text, so what is measured is the dispatcher's read of
// the argument. Prints the reply's first 200 bytes and the seconds from the
// call to its answer; the caller measures the process's peak memory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "host/app/executable.hpp"
#include "host/core/clipboard.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/setup.hpp"
#include "host/tools/cli_app_handle.hpp"

namespace {

class TakingClipboard final : public qv::host::ImageClipboard {
 public:
  qv::host::ClipboardAnswer put_png(std::span<const uint8_t>) override {
    return {qv::host::ClipboardOutcome::done, {}};
  }
};

[[noreturn]] void finish(qv::host::AppHandle& app, int status) {
  qv::host::setup::before_exit(app);
  std::fflush(stdout);
  _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::host;
  if (argc < 4) {
    std::cerr << "usage: quorvane-exports-bench DATA_DIR COMMAND ARGS_FILE [CHOSEN_PATH]\n"
                 "       quorvane-exports-bench DATA_DIR png BYTES\n";
    return 2;
  }
  const std::string data = argv[1];
  const std::string command = argv[2];

  cli::CliAppHandle app;
  app.state().manage(std::make_shared<PendingUpdate>());
  auto dialogs = std::make_shared<fakes::ScriptedDialogs>();
  if (argc > 4) dialogs->then(DialogAnswer::chosen(argv[4]));
  app.state().manage<DialogFacility>(dialogs);
  app.state().manage<ImageClipboard>(std::make_shared<TakingClipboard>());

  setup::Options options;
  Env process = process_env();
  options.env = [process, data](std::string_view name) -> std::optional<std::string> {
    if (name == "QUORVANE_DATA_DIR") return data;
    return process(name);
  };
  Expected<setup::Outcome, std::string> started =
      setup::run(app, executable_setup_services(), options);
  if (!started) {
    std::cerr << "quorvane-exports-bench: start-up failed: " << started.error() << "\n";
    return 1;
  }

  std::string name = command;
  std::string json;
  if (command == "png") {
    name = "copy_image";
    const size_t bytes = std::stoull(argv[3]);
    json.reserve(bytes * 2 + 16);
    json = "{\"png\":[137,80,78,71,13,10,26,10";
    for (size_t i = 8; i < bytes; ++i) json += ",0";
    json += "]}";
  } else {
    std::ifstream in(argv[3], std::ios::binary);
    json.assign(std::istreambuf_iterator<char>(in), {});
  }

  Dispatcher dispatcher(app, executable_services([](AppHandle&, std::string_view) {}));
  std::mutex mutex;
  std::optional<Answer> answer;
  Resolver resolver([&](Answer given) {
    {
      std::lock_guard hold(mutex);
      answer = std::move(given);
    }
    app.wake();
  });
  const auto begin = std::chrono::steady_clock::now();
  dispatcher.handle(Call{name, Payload::text(std::move(json)), std::move(resolver)});
  auto answered = [&] {
    std::lock_guard hold(mutex);
    return answer.has_value();
  };
  while (!answered()) app.pump(answered, std::chrono::hours(24));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  int status = 0;
  std::string text;
  if (const auto* reply = std::get_if<Reply>(&*answer)) {
    text = reply->json;
  } else {
    const Json& rejection = std::get<Rejection>(*answer).value;
    text = "rejected " + (rejection.is_string() ? rejection.get<std::string>() : rejection.dump());
    status = 1;
  }
  if (text.size() > 200) text = text.substr(0, 200) + "…";
  std::printf("%s: %.3f s, reply %s\n", command.c_str(), seconds, text.c_str());
  finish(app, status);
}
