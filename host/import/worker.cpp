/*
 * Runs the importer as a child process and turns what it prints into a summary or an error fit for
 * the user. run_worker reads standard output line by line and hands the lines to dispatch_line,
 * which sends events on and stores a failure or summary in the outcome, while a second thread
 * drains standard error. The child's process sits in the job's slot, shared with cancelling;
 * run_worker reaps the child only when it takes it out of there itself. worker_result then judges
 * the outcome. self_test runs the same command on its own, without slot or events.
 */
#include "host/import/worker.hpp"

#include <signal.h>

#include <cerrno>
#include <future>
#include <thread>
#include <utility>

#include "common/utf8.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/core/child_process.hpp"

namespace qv::host::import {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr size_t READ_CHUNK = 8192;
constexpr size_t ERR_KEPT = 65536;

constexpr std::string_view UNREADABLE_MESSAGE = "The save could not be read";

std::string build_text(const std::optional<std::string>& build) {
  std::string part = build ? " (FM build " + *build + ")" : "";
  return "This save is from an FM27 update" + part +
         " that this version of Quorvane can't read yet. Your save is fine and hasn't been "
         "changed, and the saves you loaded before still work. Check for a Quorvane update.";
}

// A field that is missing or of another type reads as absent, here and in the two readers below,
// so an odd field does not spoil the rest of its line.
std::optional<std::string> text_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Negative and fractional numbers read as absent: 12 gives 12, while -1 and 12.0 give none. The
// JSON library keeps signed and unsigned integers apart, hence the two branches.
std::optional<uint64_t> count_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0)
    return static_cast<uint64_t>(it->get<int64_t>());
  return std::nullopt;
}

std::optional<double> number_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::string phase_of(const Json& line) {
  return text_at(line, "phase").value_or("working");
}

// Standard error, read to its end so a worker that writes a lot never blocks
// on a full pipe or dies of a closed one. The first 64 KiB are kept, and the
// last line is followed over the whole stream.
struct ErrText {
  std::string kept;
  std::string last_line;
};

// Runs on a thread of its own and keeps its memory bounded however much arrives. "a\nb" and
// "a\nb\n" both give the last line "b", since an empty rest replaces nothing; "a\n\n" gives an
// empty one.
ErrText drain_err(Fd fd) {
  std::string kept, current, last;
  char buffer[READ_CHUNK];
  for (;;) {
    ssize_t n = read_some(fd.get(), buffer, sizeof buffer);
    if (n <= 0) break;  // end of stream, or a read error: what was read stays
    std::string_view chunk(buffer, static_cast<size_t>(n));
    // Takes only what still fits: with 65000 bytes kept, the next chunk adds at most 536.
    if (kept.size() < ERR_KEPT) kept.append(chunk.substr(0, ERR_KEPT - kept.size()));
    for (char c : chunk) {
      if (c == '\n') {
        last = std::move(current);
        // A moved-from string has no promised content, so it is emptied before the next line is
        // gathered.
        current.clear();
      } else if (current.size() < ERR_KEPT) {  // an endless line keeps its first 64 KiB
        current.push_back(c);
      }
    }
  }
  if (!current.empty()) last = std::move(current);
  if (!last.empty() && last.back() == '\r') last.pop_back();
  // Decoded once at the end, so that a character split between two reads is not taken for broken
  // text.
  return {qv::utf8::decode_lossy(kept), qv::utf8::decode_lossy(last)};
}

// The running worker as the job's worker slot holds it: cancel_import kills
// it through the slot until the line loop takes it out to wait for it.
class ChildWorker : public WorkerProcess {
 public:
  explicit ChildWorker(pid_t pid) : pid_(pid) {}
  void kill() override { (void)::kill(pid_, SIGKILL); }  // a failure to send is ignored

 private:
  // Stands for the child only until it is reaped; afterwards the system may give the number to
  // another process. The slot is therefore emptied before wait_for.
  pid_t pid_;
};

// Takes the process out of the slot; true when it was still there.
bool take_out(JobHandle::WorkerSlot& slot) {
  // Under the mutex a kill through the slot either comes before the removal or finds the slot
  // empty.
  std::lock_guard<std::mutex> hold(slot.mutex);
  bool present = slot.process != nullptr;
  slot.process.reset();
  return present;
}

// Lines that are not JSON objects, or whose type is missing or unknown, are passed over. An error
// line does not end the reading, and a later line of the same type replaces what an earlier one
// stored.
void dispatch_line(std::string_view text, WorkerOutcome& outcome, const EventContext& events,
                   const StepTimer& timer) {
  // With exceptions turned off, broken JSON comes back as a discarded value instead of throwing.
  Json line = Json::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return;
  std::optional<std::string> type = text_at(line, "type");
  if (!type) return;
  if (*type == "progress") {
    ImportEvent event = events.running(phase_of(line));
    event.done = count_at(line, "done");
    event.total = count_at(line, "total");
    event.fraction = number_at(line, "fraction");
    event.next = number_at(line, "next");
    events.emit(std::move(event));
  } else if (*type == "phase") {
    std::string phase = phase_of(line);
    timer("importer starts " + phase);
    events.emit(events.running(phase));
  } else if (*type == "worker") {
    auto forked = line.find("forked");
    bool background = forked != line.end() && forked->is_boolean() && forked->get<bool>();
    timer(background ? "importer reads in the background" : "importer reads in turn");
  } else if (*type == "error") {
    // Stays empty when the worker does not say, which failure_text passes on as something other
    // than a plain false.
    std::optional<bool> known;
    if (auto it = line.find("known_build"); it != line.end() && it->is_boolean())
      known = it->get<bool>();
    outcome.failure = failure_text(text_at(line, "code"), text_at(line, "message"),
                                   text_at(line, "build"), known);
  } else if (*type == "done") {
    auto it = line.find("summary");
    // A done line without a summary stores a JSON null, which worker_result still counts as a
    // summary.
    outcome.summary = it == line.end() ? Json() : *it;
  }
}

}  // namespace

// The script, when there is one, must come right after the program, which is then the interpreter
// that runs it.
std::vector<std::string> WorkerCommand::argv(const std::vector<std::string>& args) const {
  std::vector<std::string> out{program.string()};
  if (script) out.push_back(script->string());
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

// The two variables work only as a pair; with one of them set alone, the importer in the resources
// folder is used.
Result<WorkerCommand> worker_command(const AppHandle& app, const Env& env) {
  std::optional<std::string> runner = env("QUORVANE_PYTHON");
  std::optional<std::string> script = env("QUORVANE_IMPORTER");
  if (runner && script) return WorkerCommand{fs::path(*runner), fs::path(*script)};

  auto resources = app.resources_folder();
  if (!resources) return AppError::coded(codes::RUNTIME_MISSING, std::string(NO_RESOURCES_MESSAGE));
  fs::path worker = *resources / "importer" / "run_import";
  std::error_code ec;
  (void)fs::status(worker, ec);
  // The error code is set for a missing file too. Whether the file can be executed shows only when
  // it is spawned.
  if (ec) return AppError::coded(codes::RUNTIME_MISSING, std::string(WORKER_MISSING_MESSAGE));
  return WorkerCommand{worker, std::nullopt};
}

std::vector<std::string> import_arguments(const fs::path& work_copy, const fs::path& staging,
                                          std::string_view sha256) {
  return {"--save",         work_copy.string(), "--out",
          staging.string(), "--source-sha256",  std::string(sha256)};
}

AppError failure_text(const std::optional<std::string>& code,
                      const std::optional<std::string>& message,
                      const std::optional<std::string>& build, std::optional<bool> known_build) {
  std::string text = message.value_or(std::string(UNREADABLE_MESSAGE));
  // Codes are constants, never the worker's own text.
  for (std::string_view kept : {codes::NOT_A_SAVE, codes::CORRUPT_SAVE, codes::RUNTIME_MISSING})
    if (code == kept) return AppError::coded(kept, std::move(text));
  // A build that cannot be judged counts as unknown. A READ_FAILED from an unknown build therefore
  // becomes the update message, while the same code from a known build keeps the worker's own
  // text.
  bool known = catalog::build_is_known(build, known_build).value_or(false);
  if (code == codes::UNSUPPORTED_BUILD || !known)
    return AppError::coded(codes::UNSUPPORTED_BUILD, build_text(build));
  return AppError::coded(codes::READ_FAILED, std::move(text));
}

// An error here means that starting, reading or waiting failed. A worker that reports a failure or
// exits badly still gives an outcome, which worker_result judges.
Result<WorkerOutcome> run_worker(const WorkerCommand& command, const std::vector<std::string>& args,
                                 JobHandle::WorkerSlot& slot, const std::atomic<bool>& cancel,
                                 const EventContext& events, const StepTimer& timer) {
  Result<Child> started = spawn(command.argv(args), Stream::Pipe, Stream::Pipe);
  if (!started) return std::move(started).error();
  Child child = std::move(*started);
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    slot.process = std::make_unique<ChildWorker>(child.pid);
    // cancel_import sets the flag before it looks in the slot: a flag seen
    // here was set while the slot was still empty.
    if (cancel.load()) slot.process->kill();
  }

  std::future<ErrText> err_reader;
  try {
    // The async policy forces a thread: a deferred call would leave standard error unread until
    // get(), and a worker filling that pipe would block while the loop below waits for its output.
    err_reader = std::async(std::launch::async, drain_err, std::move(child.err));
  } catch (const std::system_error& e) {
    if (take_out(slot)) {
      (void)::kill(child.pid, SIGKILL);
      (void)wait_for(child.pid);
    }
    return AppError(e.code());
  }
  auto join_err = [&]() -> ErrText {
    try {
      return err_reader.get();
    } catch (...) {
      return {};  // a reader that ended abnormally leaves no text
    }
  };
  // The stream failed: the worker must not go on writing a staging file the
  // host is about to delete, and is reaped here.
  auto abandon = [&](int errno_value) -> AppError {
    // The kill comes before join_err, because the reader ends only once the pipe's writing end is
    // closed.
    if (take_out(slot)) {
      (void)::kill(child.pid, SIGKILL);
      (void)wait_for(child.pid);
    }
    (void)join_err();
    return AppError::file(errno_value);
  };

  WorkerOutcome outcome;
  std::string line;
  char buffer[READ_CHUNK];
  bool ended = false;
  while (!ended) {
    ssize_t n = read_some(child.out.get(), buffer, sizeof buffer);
    if (n < 0) return abandon(errno);
    std::string_view chunk(buffer, static_cast<size_t>(n));
    ended = n == 0;
    // One read may hold several lines or part of one: "ab\nc", then "d", then the end give "ab"
    // and "cd". At the end the chunk is empty, and the second condition lets an unfinished last
    // line through once.
    while (!chunk.empty() || (ended && !line.empty())) {
      size_t lf = chunk.find('\n');
      if (lf == std::string_view::npos && !ended) {
        line.append(chunk);
        break;
      }
      if (lf != std::string_view::npos) {
        line.append(chunk.substr(0, lf));
        chunk.remove_prefix(lf + 1);
      } else {
        line.append(chunk);  // the last line, without its line feed
        chunk = {};
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Checked on the whole line, as a character may be split between two reads. Invalid text
      // ends the run, unlike a line that is merely not JSON.
      if (!qv::utf8::valid(line)) return abandon(EILSEQ);
      dispatch_line(line, outcome, events, timer);
      line.clear();
    }
  }
  child.out.reset();

  // When the slot was already emptied, the child is not waited for here and wait_status stays
  // empty, so worker_result refuses even a summary that had arrived.
  if (take_out(slot)) {
    Result<int> status = wait_for(child.pid);
    if (!status) {
      (void)join_err();
      return std::move(status).error();
    }
    outcome.wait_status = *status;
  }
  ErrText err = join_err();
  outcome.err_text = std::move(err.kept);
  outcome.err_last_line = std::move(err.last_line);
  return outcome;
}

// A failure the worker reported itself comes first, whatever its exit status. A summary counts
// only with a clean exit, so a worker that crashes after its done line is still an error.
Result<Json> worker_result(WorkerOutcome outcome, std::ostream& diagnostics) {
  if (outcome.failure) return std::move(*outcome.failure);
  if (outcome.summary && outcome.wait_status && exited_cleanly(*outcome.wait_status))
    return std::move(*outcome.summary);
  diagnostics << WORKER_FAILED_LINE << outcome.err_last_line << "\n" << std::flush;
  return AppError::coded(codes::READ_FAILED, std::string(WORKER_STOPPED_MESSAGE));
}

namespace {

std::string trim(std::string_view text) {
  constexpr std::string_view SPACE = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(SPACE);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

Result<std::string> self_test(AppHandle& app, const Env& env) {
  Result<WorkerCommand> command = worker_command(app, env);
  if (!command) return std::move(command).error();
  // Standard error is discarded, so there is one pipe to read and no second thread is needed.
  Result<Child> started = spawn(command->argv({"--self-test"}), Stream::Pipe, Stream::Discard);
  if (!started) return std::move(started).error();
  std::string bytes;
  char buffer[READ_CHUNK];
  for (;;) {
    ssize_t n = read_some(started->out.get(), buffer, sizeof buffer);
    // A read error ends the loop like the end of the stream; the exit status then decides.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  started->out.reset();
  Result<int> status = wait_for(started->pid);
  if (!status) return std::move(status).error();

  std::string output = trim(qv::utf8::decode_lossy(bytes));
  if (!exited_cleanly(*status))
    return AppError::coded(codes::RUNTIME_MISSING, "Parser self-test failed: " + output);
  // Always JSON: output that is not JSON goes in as a string.
  std::string result = Json::accept(output) ? output : Json(output).dump();
  // dump() escapes quotes and backslashes in the path, and throws on invalid UTF-8, so the path is
  // decoded first.
  std::string python = Json(qv::utf8::decode_lossy(command->program.string())).dump();
  return "{\"python\": " + python + ", \"result\": " + result + "}";
}

Result<std::string> self_test(AppHandle& app) {
  return self_test(app, process_env());
}

}  // namespace qv::host::import
