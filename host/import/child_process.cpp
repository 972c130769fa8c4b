#include "host/import/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qv::host::import {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void Fd::reset() {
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
  return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
}

}  // namespace

Result<Child> spawn(const std::vector<std::string>& argv, Stream out, Stream err) {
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
  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = stream_action(setup, out, &out_pipe, 1);
  if (rc == 0) rc = stream_action(setup, err, &err_pipe, 2);
  if (rc != 0) return AppError::file(rc);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, args[0], &setup.actions, nullptr, args.data(), environ);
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
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

}  // namespace qv::host::import
