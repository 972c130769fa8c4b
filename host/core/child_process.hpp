// The host's one way of starting programs: a child process started from an
// argument vector (never through a shell), standard input from the null
// device, standard output and standard error as pipes to the host, to the null
// device or shared with the host. The pipes are made close-on-exec, so no
// other child of the host inherits them; the environment and working folder
// are the host's. The import's worker and the update's programs (curl, the
// link opener) all start here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/core/error.hpp"

namespace qv::host {

// An owned file descriptor, closed once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

struct Child {
  pid_t pid = -1;
  Fd out;  // the child's standard output, when piped
  Fd err;  // the child's standard error, when piped
};

enum class Stream { Pipe, Discard, Share };

// Starts argv[0] with argv; a failure to start (including a program that
// cannot be run) is the File variant.
// With `share_input` the child reads the host's standard input instead of
// the null device.
// `extra_env` entries ("NAME=value") are added to the host's environment,
// replacing a variable of the same name.
Result<Child> spawn(const std::vector<std::string>& argv, Stream out, Stream err,
                    bool share_input = false, const std::vector<std::string>& extra_env = {});

// Waits for the child to end, retrying an interrupted wait; answers the wait
// status (see waitpid) or the File variant.
Result<int> wait_for(pid_t pid);

// Reads up to `size` bytes, retrying an interrupted read: the count (0 at the
// end of the stream) or -1 with errno set.
ssize_t read_some(int fd, void* buffer, size_t size);

// True for a child that exited normally with status 0.
bool exited_cleanly(int wait_status);

// A finished run whose standard output was kept.
struct Captured {
  int wait_status = 0;
  std::string output;
  // The program wrote more than the cap: it was stopped and the run failed.
  bool over_cap = false;
  // The program outran its time limit: it was stopped and the run failed.
  bool timed_out = false;

  bool succeeded() const { return !over_cap && !timed_out && exited_cleanly(wait_status); }
};

// Runs argv to its end with standard input empty, standard error dropped and
// at most `cap` bytes of standard output kept; one byte more and the program
// is killed, and so is a program still running after `time_limit`. A program
// that can't be started is the File variant.
Result<Captured> run_captured(const std::vector<std::string>& argv, size_t cap,
                              const std::vector<std::string>& extra_env = {},
                              std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Runs argv with the host's own standard streams and waits for it: its wait
// status, or the File variant when it can't be started.
Result<int> run_sharing_streams(const std::vector<std::string>& argv);

}  // namespace qv::host
