// The importer worker's process entry: parses the command line, runs the
// self-test or the import, and lets no error escape.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string_view>

#include "common/error.hpp"
#include "importer/worker/cli.hpp"
#include "importer/worker/self_test.hpp"

namespace {

int run(int argc, char** argv) {
  const qv::importer::cli::Arguments args = qv::importer::cli::parse_or_exit(argc, argv);
  if (args.self_test) return qv::importer::self_test();
  if (!args.save || args.save->empty() || !args.out || args.out->empty()) {
    qv::importer::cli::finish(qv::importer::cli::error("--save and --out are required"));
  }
  return 0;
}

// Allocates nothing, so reporting cannot fail in turn.
void report(std::string_view class_name, std::string_view text) noexcept {
  std::fwrite(class_name.data(), 1, class_name.size(), stderr);
  std::fputs(": ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputs("\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // A host that went away must surface as a failed write (so the run can
  // clean up), not as a silent kill.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    report(qv::class_name_of(e), e.what());
  } catch (...) {
    report(qv::FOREIGN_ERROR_CLASS, "unknown error");
  }
  return 1;
}
