// The importer worker's process entry. Everything happens in worker_main,
// which lets no error escape.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importer/runtime/cancel.hpp"
#include "importer/worker/entry.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_OWN_ALLOCATOR 1
#endif
#endif

constexpr const char* TUNABLES = "GLIBC_TUNABLES";
constexpr std::string_view HUGE_PAGES = "glibc.malloc.hugetlb=1";
constexpr const char* RESTARTED = "QUORVANE_WORKER_RESTARTED";

// A large import faults in a gigabyte of fresh heap, and on small pages those
// faults cost the import about a tenth of its time. glibc backs its heap with
// transparent huge pages only when a tunable asks for it, and reads tunables
// once, before main: so the worker starts itself once more with the tunable
// added. A user's own setting of it stands.
void restart_with_huge_pages(char** argv) {
#ifndef QV_OWN_ALLOCATOR
  if (std::getenv(RESTARTED) != nullptr) {
    ::unsetenv(RESTARTED);
    return;
  }
  const char* tunables = std::getenv(TUNABLES);
  const std::string before = tunables ? tunables : "";
  if (before.find("glibc.malloc.hugetlb") != std::string::npos) return;
  const std::string after =
      before.empty() ? std::string(HUGE_PAGES) : before + ":" + std::string(HUGE_PAGES);
  if (::setenv(TUNABLES, after.c_str(), 1) != 0 || ::setenv(RESTARTED, "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not restarted: this process goes on with small pages. The variables it
  // set reach no other program: the worker starts none, it only forks.
#else
  // The sanitizers' allocator ignores glibc's tunables.
  (void)argv;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  restart_with_huge_pages(argv);
  // A host that went away must surface as a failed write (so the run can
  // clean up), not as a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
  // A host or user that stops the import gets its "error" event and no
  // staging file left behind.
  qv::importer::install_cancel_handlers();
  std::vector<std::string> args;
  try {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  } catch (...) {
    return 1;
  }
  return qv::importer::worker_main(args);
}
