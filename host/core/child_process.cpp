/*
 * Starts programs with posix_spawn and collects a wait status and, if asked, their standard
 * output. spawn() prepares pipes, redirections, arguments and environment, then returns a Child
 * whose descriptors the caller owns; run_captured() and run_sharing_streams() join it with
 * wait_for() into whole runs. spawn() itself does not wait, so its caller must pass the pid to
 * wait_for() for the ended child to be reaped.
 */
#include "host/core/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

extern char** environ;

namespace qv::host {

Fd& Fd::operator=(Fd&& other) noexcept {
  // reset() closes the old descriptor before the new one is taken, so a self-move without this
  // test would close the descriptor and then keep -1.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void Fd::reset() {
  // 0 is a valid descriptor, so only negative values mean empty; storing -1 afterwards makes a
  // second reset() or the destructor do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return AppError::file(errno);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  bool ready = false;
  SpawnSetup() { ready = posix_spawn_file_actions_init(&actions) == 0; }
  ~SpawnSetup() {
    if (ready) posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The action for one of the child's output streams: dup2 of the pipe's write
// end (dup2 clears close-on-exec on the copy only), or the null device.
int stream_action(SpawnSetup& setup, Stream stream, const Pipe* pipe, int target) {
  if (stream == Stream::Pipe)
    return posix_spawn_file_actions_adddup2(&setup.actions, pipe->write.get(), target);
  // No action leaves the host's own descriptor in place for the child to inherit.
  if (stream == Stream::Share) return 0;
  return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
}

}  // namespace

Result<Child> spawn(const std::vector<std::string>& argv, Stream out, Stream err, bool share_input,
                    const std::vector<std::string>& extra_env) {
  if (argv.empty()) return AppError::file(EINVAL);
  Pipe out_pipe, err_pipe;
  if (out == Stream::Pipe) {
    auto made = make_pipe();
    if (!made) return std::move(made).error();
    out_pipe = std::move(*made);
  }
  if (err == Stream::Pipe) {
    auto made = make_pipe();
    if (!made) return std::move(made).error();
    err_pipe = std::move(*made);
  }

  SpawnSetup setup;
  if (!setup.ready) return AppError::file(ENOMEM);
  int rc = share_input
               ? 0
               : posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // The posix_spawn functions return the error number instead of setting errno, so rc carries the
  // first failure past the remaining steps.
  if (rc == 0) rc = stream_action(setup, out, &out_pipe, 1);
  if (rc == 0) rc = stream_action(setup, err, &err_pipe, 2);
  if (rc != 0) return AppError::file(rc);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> env_texts;
  std::vector<char*> env;
  char** envp = environ;
  if (!extra_env.empty()) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      // An entry without '=' is compared whole, as find() then gives npos. With LANG=C in
      // extra_env, the host's LANG=de is skipped here and LANG=C is appended after the loop.
      std::string_view name = text.substr(0, text.find('='));
      bool replaced = false;
      for (const std::string& extra : extra_env)
        replaced = replaced || extra.substr(0, extra.find('=')) == name;
      if (!replaced) env_texts.emplace_back(text);
    }
    env_texts.insert(env_texts.end(), extra_env.begin(), extra_env.end());
    // Pointers are taken only once env_texts has its final size: growing it would move the strings
    // and leave earlier pointers dangling.
    for (std::string& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);
    envp = env.data();
  }

  pid_t pid = -1;
  rc = posix_spawn(&pid, args[0], &setup.actions, nullptr, args.data(), envp);
  if (rc != 0) return AppError::file(rc);
  // The host keeps only the read ends; the write ends close here, so the
  // streams end when the child (and whatever it started) closes its copies.
  return Child{pid, std::move(out_pipe.read), std::move(err_pipe.read)};
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return AppError::file(errno);
  }
  return status;
}

ssize_t read_some(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool exited_cleanly(int wait_status) {
  // WEXITSTATUS means something only after a normal exit, so a child ended by a signal is ruled
  // out first.
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

Result<Captured> run_captured(const std::vector<std::string>& argv, size_t cap,
                              const std::vector<std::string>& extra_env,
                              std::optional<std::chrono::milliseconds> time_limit) {
  auto child = spawn(argv, Stream::Pipe, Stream::Discard, false, extra_env);
  if (!child) return std::move(child).error();
  Captured run;
  char buffer[16384];
  const auto deadline =
      std::chrono::steady_clock::now() + time_limit.value_or(std::chrono::milliseconds::zero());
  for (;;) {
    if (time_limit) {
      pollfd ready{child->out.get(), POLLIN, 0};
      // The remaining time is worked out anew on each pass, so neither arriving output nor an
      // interrupted poll extends the deadline. Less than one millisecond rounds down to 0 and
      // counts as timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        run.timed_out = true;
        ::kill(child->pid, SIGKILL);
        break;
      }
    }
    ssize_t got = read_some(child->out.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    // Tested before appending, so the output never exceeds cap: with a cap of 100 and 90 bytes
    // kept, a read of 10 passes and a read of 11 kills the child.
    if (run.output.size() + static_cast<size_t>(got) > cap) {
      run.over_cap = true;
      ::kill(child->pid, SIGKILL);
      break;
    }
    run.output.append(buffer, static_cast<size_t>(got));
  }
  // With the read end closed, a process still writing to the pipe gets an error or SIGPIPE instead
  // of blocking on a full pipe. The wait follows a kill too, so a killed child is reaped.
  child->out.reset();
  auto status = wait_for(child->pid);
  if (!status) return std::move(status).error();
  run.wait_status = *status;
  if (run.over_cap) run.output.clear();
  return run;
}

Result<int> run_sharing_streams(const std::vector<std::string>& argv) {
  auto child = spawn(argv, Stream::Share, Stream::Share, true);
  if (!child) return std::move(child).error();
  return wait_for(child->pid);
}

}  // namespace qv::host
