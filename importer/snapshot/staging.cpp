/*
 * Creates a file exclusively and remembers its path, device and inode in a process-wide list, so
 * that later calls can tell it from another file put at the same path. The check and the removal
 * both go through is_own, which compares a fresh lstat with that list under one mutex. Creation
 * therefore has to come first: with no matching record the check throws and the removal returns
 * false.
 */
#include "importer/snapshot/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qv::importer {
namespace {

struct OwnFile {
  std::string path;
  dev_t device;
  ino_t inode;
};

std::mutex& own_files_mutex() {
  static std::mutex m;
  return m;
}

std::vector<OwnFile>& own_files() {
  static std::vector<OwnFile> files;
  return files;
}

std::string reason(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// The recorded file at `path`, if lstat still finds exactly that file there.
bool is_own(const std::filesystem::path& path) {
  struct stat st {};
  // lstat describes a link itself, so a link fails the regular-file test even when it leads to the
  // recorded file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::lock_guard lock(own_files_mutex());
  for (const OwnFile& own : own_files())
    if (own.path == path.native() && own.device == st.st_dev && own.inode == st.st_ino) return true;
  return false;
}

}  // namespace

bool staging_path_taken(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  throw StagingFileError(reason("cannot test the staging path", path, errno));
}

void create_staging_file(const std::filesystem::path& path) {
  // O_EXCL also refuses a link of any kind at the path, dangling or not.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw StagingFileError(reason("cannot create the staging file", path, errno));
  struct stat st {};
  const int rc = ::fstat(fd, &st);
  // Kept before close, which may overwrite errno.
  const int stat_error = errno;
  ::close(fd);
  if (rc != 0) {
    ::unlink(path.c_str());
    throw StagingFileError(reason("cannot inspect the staging file", path, stat_error));
  }
  std::lock_guard lock(own_files_mutex());
  own_files().push_back({path.native(), st.st_dev, st.st_ino});
}

void check_own_staging_file(const std::filesystem::path& path) {
  if (!is_own(path)) {
    throw StagingFileError("the staging file " + path.string() +
                           " was replaced while the worker opened it");
  }
}

bool remove_own_staging_file(const std::filesystem::path& path) noexcept {
  // Locking the mutex can throw, and an exception leaving a noexcept function would end the
  // process.
  try {
    if (!is_own(path)) return false;
    return ::unlink(path.c_str()) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace qv::importer
