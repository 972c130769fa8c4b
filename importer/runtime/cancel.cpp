#include "importer/runtime/cancel.hpp"

#include <signal.h>

#include <atomic>
#include <string>

namespace qv::importer {
namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

constexpr int CANCEL_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void on_cancel_signal(int sig) {
  int none = 0;
  if (!requested.compare_exchange_strong(none, sig)) {
    // The second signal: the clean-up is taking too long for the sender.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

std::string signal_name(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(sig);
  }
}

}  // namespace

void install_cancel_handlers() {
  struct sigaction action {};
  action.sa_handler = &on_cancel_signal;
  sigemptyset(&action.sa_mask);
  // Blocking calls resume; the flag is read at the next safe point.
  action.sa_flags = SA_RESTART;
  for (int sig : CANCEL_SIGNALS) ::sigaction(sig, &action, nullptr);
}

int cancel_signal() noexcept {
  return requested.load();
}

ImportCancelledError cancelled_error() {
  return ImportCancelledError("the import was cancelled by " + signal_name(cancel_signal()));
}

void throw_if_cancelled() {
  if (cancel_requested()) throw cancelled_error();
}

}  // namespace qv::importer
