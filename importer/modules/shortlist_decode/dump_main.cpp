// quorvane-shortlist-dump FILE: prints the in-game lists of a scout_man
// section held in FILE (the section's raw bytes, from its block marker on).
// The walk completes before anything is printed, so a failure leaves
// standard output empty; it is reported on standard error with status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "importer/modules/shortlist_decode/dump.hpp"

namespace {

QV_DEFINE_ERROR(FileReadError, qv::Error);

// The whole file. A read that ends before the size the file had when it was
// opened is an error, never a silently shorter section.
std::vector<uint8_t> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileReadError(path + ": " + std::strerror(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileReadError(path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw FileReadError(path + ": not a regular file");
  const auto size = static_cast<size_t>(st.st_size);
  std::vector<uint8_t> bytes(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileReadError(path + ": " + std::strerror(errno));
    if (n == 0)
      throw FileReadError(path + ": short read (" + std::to_string(done) + " of " +
                          std::to_string(size) + " bytes)");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quorvane-shortlist-dump SCOUT_MAN_FILE\n";
    return 2;
  }
  try {
    using namespace qv::importer::shortlist_decode;
    const std::vector<uint8_t> bytes = read_file(argv[1]);
    const ShortlistScan scan = walk_all(bytes);
    std::cout << dump_text(scan, bytes) << std::flush;
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quorvane-shortlist-dump: " << qv::class_name_of(e) << ": " << e.what() << "\n";
    return 1;
  }
}
