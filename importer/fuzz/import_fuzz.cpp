// Runs the worker's whole import in this process on each input, with the
// modules of the build's worker folder. Whatever the save holds, the import
// must end in status 0 with a snapshot or status 1 without one: never a
// crash, a leak, undefined behaviour or a snapshot left by a failed run.
//
// Inputs start from generated saves. Random changes almost always break a
// CRC, which stops the import at the container; the mutator re-seals the CRCs
// of most inputs so the changes reach the readers behind it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "importer/fuzz/save_frame.hpp"
#include "importer/runtime/module_loader.hpp"
#include "importer/worker/entry.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path dir;
  fs::path save;
  fs::path out;
  std::unique_ptr<qv::importer::ScopedModuleFolders> folders;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void remove_workspace() {
  std::error_code ec;
  fs::remove_all(workspace().dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  Workspace& w = workspace();
  std::string pattern = (fs::temp_directory_path() / "qv_import_fuzz_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  w.dir = pattern;
  w.save = w.dir / "input.fm";
  w.out = w.dir / "snapshot.partial";
  std::atexit(remove_workspace);
  w.folders = std::make_unique<qv::importer::ScopedModuleFolders>(
      std::vector<fs::path>{QV_FUZZ_IMPORTER_DIR});
  // A forked child per input would cost more than the import itself; the
  // jobs run inline, as they do when forking is not allowed.
  ::setenv("QUORVANE_NO_FORK", "1", 1);
  // The event lines are the host's business, not the fuzzer's.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    std::fflush(stdout);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& w = workspace();
  {
    std::ofstream save(w.save, std::ios::binary | std::ios::trunc);
    save.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!save) std::abort();
  }
  std::error_code ec;
  fs::remove(w.out, ec);
  const std::vector<std::string> args = {"--save",       w.save.string(),   "--out",
                                         w.out.string(), "--source-sha256", std::string(64, '0')};
  const int status = qv::importer::worker_main(args);
  const bool snapshot = fs::exists(w.out, ec);
  if (!((status == 0 && snapshot) || (status == 1 && !snapshot))) {
    std::fprintf(stderr, "import ended with status %d and %s snapshot\n", status,
                 snapshot ? "a" : "no");
    std::abort();
  }
  fs::remove(w.out, ec);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  // One input in eight keeps its broken CRCs, for the container's own checks.
  if (seed % 8 != 0) qv::importer::save_frame::reseal(data, size);
  return size;
}
