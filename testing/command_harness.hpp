// The host's command harness for tests: an AppState over a temporary data
// folder, the shared state registered as the application builder registers
// it, the real dispatcher and task runtime, and commands called by name with
// the JSON text the page would send, without a window. Each call gives back
// the reply text, the error object or the plain-text rejection.
//
// Every area is served by its fake (fakes().reply/fail/handle, calls
// recorded) unless a test plugs in a real implementation with use_*() before
// its first call. The catalog is the real one, catalog.sqlite in the data
// folder; a snapshot file registered with add_snapshot gets a current row and
// becomes the active one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/core/dispatcher.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/services/fakes/fake_services.hpp"
#include "host/core/state.hpp"

namespace qv::testing {

using qv::host::Json;

// How a call was answered.
struct CommandOutcome {
  enum class Kind { reply, error, text };
  Kind kind = Kind::text;
  std::string reply;  // the reply's JSON text (kind reply)
  Json error;         // the error object {"code", "message"} (kind error)
  std::string text;   // the plain-text rejection (kind text)

  bool ok() const { return kind == Kind::reply; }
  // The reply parsed (kind reply).
  Json reply_json() const;
  static CommandOutcome from(const qv::host::Answer& answer);
};

std::ostream& operator<<(std::ostream& out, const CommandOutcome& outcome);

// A call started and not yet waited for.
class PendingCommand {
 public:
  CommandOutcome wait();

 private:
  friend class CommandHarness;
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

class CommandHarness {
 public:
  struct Options {
    // Register AppState, PendingUpdate and a dialog facility, as start-up does.
    bool register_state = true;
    bool register_pending = true;
    bool register_dialog = true;
  };

  CommandHarness();
  explicit CommandHarness(Options options);
  ~CommandHarness();
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  // Calls `name` with the JSON text and waits for its answer.
  CommandOutcome call(std::string_view name, std::string_view json = "{}");
  // Calls with a payload of another form (a parsed value, raw bytes).
  CommandOutcome call_payload(std::string_view name, qv::host::Payload payload);
  // Starts a call; its answer is waited for later.
  PendingCommand start(std::string_view name, std::string_view json = "{}");

  // Copies `sqlite_file` into the snapshots folder, enters it in the catalog
  // under a new id and, unless told otherwise, makes it the active snapshot.
  std::string add_snapshot(const std::filesystem::path& sqlite_file, bool make_active = true);

  qv::host::fakes::FakeServiceLog& fakes() { return *fakes_.log; }
  qv::host::Services& services() { return services_; }
  // Plug in a real implementation of one area (before the first call).
  template <class Interface>
  void use(std::shared_ptr<Interface> implementation);

  qv::host::AppState& state() { return *state_; }
  qv::host::fakes::FakeAppHandle& app() { return *app_; }
  const std::filesystem::path& data_folder() const { return data_; }
  qv::host::Dispatcher& dispatcher();

 private:
  std::filesystem::path data_;
  std::unique_ptr<qv::host::TaskRuntime> runtime_;
  std::unique_ptr<qv::host::fakes::FakeAppHandle> app_;
  std::shared_ptr<qv::host::AppState> state_;
  qv::host::fakes::FakeServices fakes_;
  qv::host::Services services_;
  std::unique_ptr<qv::host::Dispatcher> dispatcher_;
  int snapshots_added_ = 0;
};

template <class Interface>
void CommandHarness::use(std::shared_ptr<Interface> implementation) {
  using namespace qv::host;
  if constexpr (std::is_base_of_v<CatalogService, Interface>) services_.catalog = implementation;
  if constexpr (std::is_base_of_v<SearchService, Interface>) services_.search = implementation;
  if constexpr (std::is_base_of_v<ModelsService, Interface>) services_.models = implementation;
  if constexpr (std::is_base_of_v<ClubsService, Interface>) services_.clubs = implementation;
  if constexpr (std::is_base_of_v<StatsService, Interface>) services_.stats = implementation;
  if constexpr (std::is_base_of_v<UserDataService, Interface>) services_.userdata = implementation;
  if constexpr (std::is_base_of_v<UpdateService, Interface>) services_.updates = implementation;
  if constexpr (std::is_base_of_v<ProblemReportService, Interface>)
    services_.problem_report = implementation;
  dispatcher_.reset();
}

}  // namespace qv::testing
