/*
 * Reads a regular file into memory: takes its size from the open descriptor, then loops until that
 * many bytes have arrived, and reports failed opens and reads as FileReadError.
 */
#include "common/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qv {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileReadError(name + ": " + std::strerror(errno));
  // Closes the descriptor on the throwing paths as well as on return.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileReadError(name + ": " + std::strerror(errno));
  // A pipe or directory has no st_size that tells how many bytes can be read.
  if (!S_ISREG(st.st_mode)) throw FileReadError(name + ": not a regular file");
  const auto size = static_cast<size_t>(st.st_size);
  std::vector<uint8_t> bytes(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes.data() + done, size - done);
    // A signal came before any data, so done is unchanged and the same read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileReadError(name + ": " + std::strerror(errno));
    // A file that shrinks while it is read must not pass for a shorter file.
    if (n == 0)
      throw FileReadError(name + ": short read (" + std::to_string(done) + " of " +
                          std::to_string(size) + " bytes)");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace qv
