// A child process started from an argument vector (never through a shell):
// standard input from the null device, standard output and standard error as
// pipes to the host or to the null device. The pipes are made close-on-exec,
// so no other child of the host inherits them; the environment and working
// folder are the host's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/core/error.hpp"

namespace qv::host::import {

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

enum class Stream { Pipe, Discard };

// Starts argv[0] with argv; a failure to start (including a program that
// cannot be run) is the File variant.
Result<Child> spawn(const std::vector<std::string>& argv, Stream out, Stream err);

// Waits for the child to end, retrying an interrupted wait; answers the wait
// status (see waitpid) or the File variant.
Result<int> wait_for(pid_t pid);

// Reads up to `size` bytes, retrying an interrupted read: the count (0 at the
// end of the stream) or -1 with errno set.
ssize_t read_some(int fd, void* buffer, size_t size);

// True for a child that exited normally with status 0.
bool exited_cleanly(int wait_status);

}  // namespace qv::host::import
