// The command dispatcher: the one function through which every command of the
// page reaches the host. It matches the name against the command table, answers
// stat_catalogue and role_catalogue on the calling thread, and runs every other
// command as a task: the shared state and handles are looked up, the JSON
// arguments decoded by the table, the serving area's body run, and the call
// answered exactly once with the reply's compact JSON text, the body's error
// object, or a plain-text rejection.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "host/core/app_handle.hpp"
#include "host/core/command_args.hpp"
#include "host/core/command_table.hpp"
#include "host/core/services/services.hpp"
#include "host/core/task_runtime.hpp"

namespace qv::host {

// A call's answer: the reply's JSON text, or the value the call is rejected
// with (the error object {"code", "message"} or a plain JSON string).
struct Reply {
  std::string json;
};
struct Rejection {
  Json value;
};
using Answer = std::variant<Reply, Rejection>;

// The handle through which a call is answered, once. A second answer is a
// programming error and throws std::logic_error; a resolver dropped without
// an answer rejects its call with a plain text naming the command, so no
// page promise is left waiting.
class Resolver {
 public:
  using Sink = std::function<void(Answer)>;

  explicit Resolver(Sink sink);
  Resolver(Resolver&& other) noexcept = default;
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(std::string json_text);
  void reject(Json value);
  bool answered() const;
  // The command named in the dropped-call text.
  void set_command(std::string_view command);

 private:
  void answer(Answer answer);
  void drop() noexcept;

  struct State {
    Sink sink;
    std::atomic<bool> answered{false};
    std::string command;
  };
  std::unique_ptr<State> state_;
};

// A page call as the shell hands it over.
struct Call {
  std::string name;
  Payload payload;
  Resolver resolver;
};

// "Command {} not found", with the name as sent.
std::string command_not_found_text(std::string_view name);

// Writes a reply as compact JSON in record order. Text that is not valid UTF-8
// is written with U+FFFD in place of each invalid subpart; this never throws
// for a string's content.
std::string write_json(const Json& value);

// When the calling thread's latest command body began and ended (after its
// arguments were decoded, before its reply was written as text): read by a
// call's resolver, which runs on that thread, to split a call's host time.
struct BodyTimes {
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point ended;
};
BodyTimes last_body_times();

class Dispatcher {
 public:
  // `app` gives the managed state (AppState, PendingUpdate, the dialog
  // facility) and is the handle bodies take; it outlives the dispatcher and
  // every task it starts, as does `runtime`.
  Dispatcher(AppHandle& app, Services services, TaskRuntime& runtime = TaskRuntime::global());

  // Handled (true): the call has been taken over and will be answered exactly
  // once. Not handled (false): no command has that name; the call is left
  // with the caller, unanswered, and nothing ran.
  bool dispatch(Call&& call);

  // dispatch, rejecting an unknown name with command_not_found_text.
  void handle(Call call);

 private:
  void run(const CommandSpec& spec, Call call);
  void answer_inline(const CommandSpec& spec, Call& call);

  AppHandle& app_;
  std::shared_ptr<const Services> services_;
  TaskRuntime& runtime_;
};

}  // namespace qv::host
