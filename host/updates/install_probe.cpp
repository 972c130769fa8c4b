// A process of the install test: stages an archive beside an installation,
// saying "entry N" on standard output before each entry and pausing a little,
// so that the test can kill it half-way through the unpacking.
//
//   install_probe ROOT ARCHIVE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/updates/install.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  qv::host::updates::UnpackLimits limits;
  limits.before_entry = [](size_t entries) {
    std::printf("entry %zu\n", entries);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
  };
  auto staged = qv::host::updates::stage_install(argv[1], bytes, limits);
  return staged ? 0 : 1;
}
