// The importer worker's process entry. Everything happens in worker_main,
// which lets no error escape.
#include <csignal>
#include <string>
#include <vector>

#include "importer/runtime/cancel.hpp"
#include "importer/worker/entry.hpp"

int main(int argc, char** argv) {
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
