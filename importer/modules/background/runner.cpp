#include "importer/modules/background/runner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "importer/modules/background/codec.hpp"
#include "importer/modules/background/frame.hpp"
#include "importer/modules/background/gate.hpp"
#include "importer/modules/background/run_job.hpp"

namespace qv::importer::background {
namespace {

[[noreturn]] void raise_os_error(const std::string& what, int error) {
  throw OSError(what + ": " + std::generic_category().message(error));
}

void close_fds(std::initializer_list<int> fds) noexcept {
  for (int fd : fds) ::close(fd);
}

// Waits for the child; a child that no longer exists is no error.
bool reap(pid_t pid) noexcept {
  for (;;) {
    if (::waitpid(pid, nullptr, 0) >= 0) return true;
    if (errno == EINTR) continue;
    return errno == ECHILD;
  }
}

// The child's lifeline watcher: the read returns when the parent's write end
// closes, through close or because the parent ended in any way.
[[noreturn]] void exit_when_parent_goes(int fd) noexcept {
  char byte;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(1);
}

// Standard output and standard error belong to the parent (the event lines
// go there), so the child points both at /dev/null.
bool silence_standard_output() noexcept {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  const bool ok = ::dup2(null, STDOUT_FILENO) >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
  if (null > STDERR_FILENO) ::close(null);
  return ok;
}

// Closes the inherited pipes, sockets and devices: holding a write end of the
// parent's pipes would keep their readers from seeing the end. Files and
// folders stay open, since the jobs read the save the parent opened.
void close_inherited_streams(int keep_a, int keep_b) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  std::vector<int> doomed;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    int fd = -1;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec != std::errc() || ptr != name.data() + name.size()) continue;
    if (fd <= STDERR_FILENO || fd == own || fd == keep_a || fd == keep_b) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
    doomed.push_back(fd);
  }
  ::closedir(dir);
  for (int fd : doomed) ::close(fd);
}

}  // namespace

Runner::Runner(Jobs jobs, int64_t peak) {
  for (auto& [name, fn] : jobs) {
    auto it = std::find_if(jobs_.begin(), jobs_.end(),
                           [&name = name](const NamedJob& job) { return job.first == name; });
    if (it != jobs_.end()) {
      it->second = std::move(fn);
    } else {
      jobs_.emplace_back(std::move(name), std::move(fn));
    }
  }
  std::vector<std::string> names;
  for (const auto& job : jobs_) names.push_back(job.first);
  mailbox_ = std::make_shared<Mailbox>(std::move(names));

  if (!fork_allowed(peak)) return;

  // The child never flushes them, but output buffered so far should leave now,
  // in order, rather than wait behind the child's work.
  if (std::fflush(stdout) != 0) raise_os_error("flushing standard output failed", errno);
  if (std::fflush(stderr) != 0) raise_os_error("flushing standard error failed", errno);

  int results[2];
  int lifeline[2];
  if (::pipe2(results, O_CLOEXEC) != 0) raise_os_error("creating the results pipe failed", errno);
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    const int error = errno;
    close_fds({results[0], results[1]});
    raise_os_error("creating the lifeline pipe failed", error);
  }

  const pid_t pid = ::fork();
  if (pid < 0) {
    close_fds({results[0], results[1], lifeline[0], lifeline[1]});
    return;
  }
  if (pid == 0) run_child(results[0], results[1], lifeline[0], lifeline[1]);

  // The parent holds no write end of the results pipe, so the stream ends
  // with the child.
  close_fds({results[1], lifeline[0]});
  try {
    reader_ = std::thread([box = mailbox_, fd = results[0]] { drain(fd, *box); });
  } catch (...) {
    // Without a reader nobody would ever release a waiting result: end the
    // child and stay inline.
    close_fds({lifeline[1]});
    reap(pid);
    close_fds({results[0]});
    return;
  }
  pid_ = pid;
  lifeline_ = lifeline[1];
  forked_ = true;
}

Runner::~Runner() {
  try {
    close();
  } catch (...) {
    // A failed wait leaves the reader to end with the stream; it shares the
    // mailbox, so it may outlive the runner.
  }
  if (reader_.joinable()) {
    if (pid_) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
}

const JobFunction* Runner::find_job(std::string_view name) const noexcept {
  for (const auto& [job_name, fn] : jobs_)
    if (job_name == name) return &fn;
  return nullptr;
}

Job Runner::result(std::string_view name, const Kwargs& inline_args) {
  const JobFunction* fn = find_job(name);
  if (fn == nullptr) throw KeyError("no background job named \"" + std::string(name) + "\"");
  if (forked_) {
    if (auto payload = mailbox_->wait_take(name)) {
      try {
        return decode_job(*payload);
      } catch (const ValueError&) {
        // A damaged payload counts as not delivered.
      }
    }
  }
  const Kwargs args = inline_args;
  return run_job([&] { return (*fn)(args); });
}

void Runner::close() {
  if (!pid_) return;
  if (lifeline_ >= 0) {
    ::close(lifeline_);
    lifeline_ = -1;
  }
  if (!reap(*pid_)) raise_os_error("waiting for the background child failed", errno);
  pid_.reset();
  // The child is gone, so the stream has ended and the reader ends with it.
  if (reader_.joinable()) reader_.join();
}

void Runner::run_child(int results_r, int results_w, int lifeline_r, int lifeline_w) noexcept {
  try {
    if (!silence_standard_output()) ::_exit(0);
    // Holding the lifeline's write end would keep the lifeline from ending.
    close_fds({results_r, lifeline_w});
    // A parent that stopped reading makes a write fail; the child then ends.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    close_inherited_streams(results_w, lifeline_r);
    std::thread(exit_when_parent_goes, lifeline_r).detach();
    for (const auto& [name, fn] : jobs_) {
      const Job job = run_job([&fn = fn] { return fn(Kwargs{}); });
      if (!write_frame(results_w, name, encode_job(job))) break;
    }
    ::close(results_w);
  } catch (...) {
    // Whatever failed, the jobs not yet sent run inline in the parent.
  }
  ::_exit(0);
}

}  // namespace qv::importer::background
