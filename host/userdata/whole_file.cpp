#include "host/userdata/whole_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::host::whole_file {
namespace fs = std::filesystem;
namespace {

// Links followed at the end of a chosen path before it counts as a loop, as
// the kernel's own limit.
constexpr int MAX_LINKS = 40;
// Names place_new tries before it gives up.
constexpr uint32_t MAX_ATTEMPTS = 100000;

std::atomic<bool> seam_set{false};
std::mutex seam_mutex;
std::optional<Seam> seam;
uint64_t seam_written = 0;

// How many of `wanted` bytes the seam lets through; less means fail after them.
size_t seam_allows(size_t wanted) {
  if (!seam_set.load(std::memory_order_relaxed)) return wanted;
  std::lock_guard lock(seam_mutex);
  if (!seam || !seam->fail_after) return wanted;
  const uint64_t left = *seam->fail_after > seam_written ? *seam->fail_after - seam_written : 0;
  const size_t allowed = left < wanted ? static_cast<size_t>(left) : wanted;
  seam_written += allowed;
  return allowed;
}

void seam_before_rename(const fs::path& temporary, const fs::path& target) {
  if (!seam_set.load(std::memory_order_relaxed)) return;
  std::function<void(const fs::path&, const fs::path&)> step;
  {
    std::lock_guard lock(seam_mutex);
    if (seam && seam->before_rename) step = seam->before_rename;
  }
  if (step) step(temporary, target);
}

// The process's file-creation mask, read without changing it (umask() would
// set it for every thread while it is read). 022 when it can't be read.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// An open temporary file: removed unless it was moved into place.
class Temporary {
 public:
  Temporary(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // Fills, flushes and closes the file.
  Result<void> fill(const Fill& fill) {
    if (Result<void> filled = fill(fd_); !filled) return filled;
    if (::fsync(fd_) != 0) return AppError::file(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return AppError::file(errno);
    return {};
  }
  void placed() { placed_ = true; }

 private:
  fs::path path_;
  int fd_;
  bool placed_ = false;
};

bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The file a chosen path writes: links at its end followed, its folder
// resolved. An error when the folder is missing or the path names no file.
Result<fs::path> chosen_target(const fs::path& chosen) {
  if (!chosen.is_absolute()) return AppError::file(EINVAL);
  fs::path path = chosen;
  struct stat st {};
  for (int links = 0;; ++links) {
    if (::stat(path.parent_path().c_str(), &st) != 0) return AppError::file(errno);
    if (!S_ISDIR(st.st_mode)) return AppError::file(ENOTDIR);
    const std::string name = path.filename().string();
    if (!plain_component(name)) return AppError::file(EISDIR);
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      return AppError::file(errno);
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (links == MAX_LINKS) return AppError::file(ELOOP);
    std::error_code error;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return AppError(error);
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  std::error_code error;
  const fs::path folder = fs::canonical(path.parent_path(), error);
  if (error) return AppError(error);
  return folder / path.filename();
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t allowed = seam_allows(bytes.size());
    if (allowed == 0) return AppError::file(EIO);
    const ssize_t n = ::write(fd, bytes.data(), allowed);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::file(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> replace_chosen(const fs::path& chosen, const Fill& fill) {
  Result<fs::path> target = chosen_target(chosen);
  if (!target) return std::move(target).error();
  mode_t mode = 0666 & ~current_umask();
  struct stat st {};
  if (::lstat(target->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return AppError::file(EISDIR);
    if (!S_ISREG(st.st_mode)) return AppError::file(EINVAL);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return AppError::file(errno);
  }
  std::string name = (target->parent_path() / ".quorvane-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return AppError::file(errno);
  Temporary temporary(name, fd);
  if (::fchmod(fd, mode) != 0) return AppError::file(errno);
  if (Result<void> filled = temporary.fill(fill); !filled) return filled;
  seam_before_rename(temporary.path(), *target);
  if (::rename(temporary.path().c_str(), target->c_str()) != 0) return AppError::file(errno);
  temporary.placed();
  sync_folder(target->parent_path());
  return {};
}

Result<fs::path> place_new(const fs::path& folder, const NameFor& name_for, const Fill& fill) {
  for (uint32_t attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    const std::string name = name_for(attempt);
    if (!plain_component(name)) return AppError::file(EINVAL);
    const fs::path target = folder / name;
    const fs::path partial = folder / (name + ".partial");
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (errno != ENOENT) return AppError::file(errno);
    if (::lstat(partial.c_str(), &st) == 0) continue;
    if (errno != ENOENT) return AppError::file(errno);
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return AppError::file(errno);
    }
    Temporary temporary(partial, fd);
    if (Result<void> filled = temporary.fill(fill); !filled) return std::move(filled).error();
    seam_before_rename(partial, target);
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      temporary.placed();
      sync_folder(folder);
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return AppError::file(errno);
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just the same.
    if (::link(partial.c_str(), target.c_str()) == 0) {
      sync_folder(folder);
      return target;  // the temporary's own name goes with it
    }
    if (errno == EEXIST) continue;
    return AppError::file(errno);
  }
  return AppError::file(EEXIST);
}

void set_seam(std::optional<Seam> next) {
  std::lock_guard lock(seam_mutex);
  seam = std::move(next);
  seam_written = 0;
  seam_set.store(seam.has_value(), std::memory_order_relaxed);
}

}  // namespace qv::host::whole_file
