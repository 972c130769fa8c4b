/*
 * Runs host commands by name inside a test process and gives each answer back as a value the test
 * can inspect. Each call carries a resolver that writes the answer into a slot shared with the
 * caller, and waiting blocks on that slot, so the answer may arrive during the dispatch or later
 * from another thread. The harness sets up its state over a fresh temporary folder, builds the
 * dispatcher on first use, and takes everything down in a fixed order.
 */
#include "testing/command_harness.hpp"

#include <stdlib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace qv::testing {

using namespace qv::host;

Json CommandOutcome::reply_json() const { return Json::parse(reply); }

CommandOutcome CommandOutcome::from(const Answer& answer) {
  CommandOutcome out;
  if (const auto* reply = std::get_if<Reply>(&answer)) {
    out.kind = Kind::reply;
    out.reply = reply->json;
    return out;
  }
  const Json& value = std::get<Rejection>(answer).value;
  // The JSON type alone separates the two rejections: a string becomes kind text, and any other
  // value is kept whole as the error.
  if (value.is_string()) {
    out.kind = Kind::text;
    out.text = value.get<std::string>();
  } else {
    out.kind = Kind::error;
    out.error = value;
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const CommandOutcome& outcome) {
  switch (outcome.kind) {
    case CommandOutcome::Kind::reply:
      return out << "reply " << outcome.reply;
    case CommandOutcome::Kind::error:
      return out << "error " << write_json(outcome.error);
    case CommandOutcome::Kind::text:
      return out << "rejected \"" << outcome.text << "\"";
  }
  return out;
}

// Held by shared_ptr from both the PendingCommand and the resolver, so an answer can still be
// stored after the caller has dropped its handle.
struct PendingCommand::Slot {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<CommandOutcome> outcome;
};

CommandOutcome PendingCommand::wait() {
  std::unique_lock<std::mutex> hold(slot_->mutex);
  // The predicate covers an answer stored before the wait began, whose notification nobody heard.
  // There is no timeout: a call that is never answered blocks here.
  slot_->answered.wait(hold, [&] { return slot_->outcome.has_value(); });
  // Returns a copy and leaves the slot filled, so a second wait gives the same outcome.
  return *slot_->outcome;
}

namespace {

std::filesystem::path make_temp_folder() {
  std::filesystem::path base = std::filesystem::temp_directory_path() / "qv-commands-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable string, which then holds
  // the real folder name.
  std::string pattern = base.string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

CommandHarness::CommandHarness() : CommandHarness(Options{}) {}

CommandHarness::CommandHarness(Options options)
    : data_(make_temp_folder()),
      runtime_(std::make_unique<TaskRuntime>(4)),
      app_(std::make_unique<fakes::FakeAppHandle>()),
      reads_(std::make_shared<fakes::FakeCatalogReads>()),
      fakes_(fakes::make_fake_services()),
      services_(fakes_.services) {
  Paths paths = Paths::under(data_);
  // The copy in add_snapshot does not create its target folder, so it must exist beforehand.
  std::filesystem::create_directories(paths.snapshots);
  std::filesystem::create_directories(paths.imports);
  qv::sqlite::Connection catalog((data_ / "catalog.sqlite").string());
  state_ = std::make_shared<AppState>(std::move(paths), std::move(catalog), reads_);
  if (options.register_state) app_->state().manage(state_);
  if (options.register_pending) app_->state().manage(std::make_shared<PendingUpdate>());
  if (options.register_dialog) app_->state().manage(std::make_shared<DialogFacility>());
}

CommandHarness::~CommandHarness() {
  // Tasks still running finish before the state they use goes away.
  runtime_.reset();
  dispatcher_.reset();
  state_.reset();
  app_.reset();
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(data_, ignored);
}

Dispatcher& CommandHarness::dispatcher() {
  // use() drops the dispatcher, so the next call builds one over the changed services.
  if (!dispatcher_) dispatcher_ = std::make_unique<Dispatcher>(*app_, services_, *runtime_);
  return *dispatcher_;
}

PendingCommand CommandHarness::start(std::string_view name, std::string_view json) {
  PendingCommand pending;
  pending.slot_ = std::make_shared<PendingCommand::Slot>();
  auto slot = pending.slot_;
  Resolver resolver([slot](Answer answer) {
    std::lock_guard<std::mutex> hold(slot->mutex);
    if (slot->outcome) throw std::logic_error("a call answered twice");
    slot->outcome = CommandOutcome::from(answer);
    slot->answered.notify_all();
  });
  dispatcher().handle(Call{std::string(name), Payload::text(std::string(json)), std::move(resolver)});
  return pending;
}

CommandOutcome CommandHarness::call(std::string_view name, std::string_view json) {
  return start(name, json).wait();
}

CommandOutcome CommandHarness::call_payload(std::string_view name, Payload payload) {
  auto slot = std::make_shared<PendingCommand::Slot>();
  Resolver resolver([slot](Answer answer) {
    std::lock_guard<std::mutex> hold(slot->mutex);
    slot->outcome = CommandOutcome::from(answer);
    slot->answered.notify_all();
  });
  dispatcher().handle(Call{std::string(name), std::move(payload), std::move(resolver)});
  PendingCommand pending;
  pending.slot_ = slot;
  return pending.wait();
}

std::string CommandHarness::add_snapshot(const std::filesystem::path& sqlite_file,
                                         bool make_active) {
  // Counting up from 100000000000 keeps the last group at twelve digits: the first snapshot ends
  // in 100000000001.
  std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++snapshots_added_);
  std::string file = id + ".sqlite";
  std::filesystem::copy_file(sqlite_file, state_->paths.snapshots / file,
                             std::filesystem::copy_options::overwrite_existing);
  reads_->add_snapshot(id, file);
  if (make_active) {
    // The new id is made active before the state is reset, so a later lookup finds this snapshot.
    reads_->set_active(id);
    state_->reset_active();
  }
  return id;
}

}  // namespace qv::testing
