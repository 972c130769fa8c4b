/*
 * Puts a new release in place of the installed tree without a moment at which the root is half old
 * and half new. stage_install makes a folder beside the root, fills it through unpack, judges it
 * through check_staged and hands back a StagedInstall, whose exchange swaps the two folders. The
 * StagedInstall owns the folder from before the first entry is written, so a failure in a later
 * step removes it. installable_root and check_staged share one test, that a tree holds exactly the
 * files it lists. stage_install and remove_leftovers share one name prefix, by which abandoned
 * folders are found again.
 */
#include "host/updates/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "host/core/child_process.hpp"
#include "host/core/platform_paths.hpp"

namespace qv::host::updates {

namespace fs = std::filesystem;

namespace {

using Fail = std::string;

// An owned descriptor of a folder inside the staging tree.
struct Dir {
  // -1 means that nothing is owned, and the destructor then closes nothing.
  int fd = -1;
  explicit Dir(int f) : fd(f) {}
  Dir(Dir&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  // The swap hands the old descriptor to the source. In open_parent's `dir = Dir(next)` the source
  // is a temporary, so the folder just left is closed at the end of that statement.
  Dir& operator=(Dir&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Dir() {
    if (fd >= 0) ::close(fd);
  }
};

// The components of an entry's path, "." and empty ones dropped; nothing for
// an absolute path or one holding "..".
Expected<std::vector<std::string>, Fail> components(std::string_view path) {
  if (path.starts_with("/")) return Fail("an entry has an absolute path");
  std::vector<std::string> out;
  // "./lib//a.txt" gives {"lib", "a.txt"} and "./" gives an empty list, so callers must test for
  // empty before using back(). ".." is refused wherever it stands, even in "a/../b", which would
  // stay inside.
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view piece = path.substr(0, slash);
    if (piece == "..") return Fail("an entry's path holds \"..\"");
    if (!piece.empty() && piece != ".") out.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// The folder that holds the entry's last component, made as needed; never
// through a link.
Expected<Dir, Fail> open_parent(int root, const std::vector<std::string>& parts) {
  // A duplicate, because the Dir closes what it holds while unpack needs its root descriptor for
  // the entries that follow.
  Dir dir(::dup(root));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // EEXIST is no failure yet: the name may be a folder, but also a file or a link. The openat
    // below tells them apart.
    if (::mkdirat(dir.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      return Fail("a folder couldn't be made: " + std::string(std::strerror(errno)));
    // O_NOFOLLOW guards only the last component of a path, so the path is walked one component at
    // a time, each opened relative to the folder before it. Opening "a/b/c" in one call would
    // follow a link at "a" or "b".
    int next = ::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ELOOP || errno == ENOTDIR) return Fail("an entry is written through a link");
      return Fail("a folder couldn't be opened: " + std::string(std::strerror(errno)));
    }
    dir = Dir(next);
  }
  return dir;
}

// A link's target stays in the tree: relative, ".." only at its start and no
// more of them than the link's own depth.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.starts_with("/")) return false;
  size_t up = 0;
  bool descended = false;
  while (!target.empty()) {
    size_t slash = target.find('/');
    std::string_view piece = target.substr(0, slash);
    if (piece == "..") {
      // A name already passed may itself be a link, and ".." after it would then start from
      // wherever that link leads. With "here" linking to ".", the target "here/.." climbs out of
      // the root though it looks level.
      if (descended) return false;
      ++up;
    } else if (!piece.empty() && piece != ".") {
      descended = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  // The list includes the link's own name, so its depth is size() - 1. For "lib/up" the size is 2:
  // "../x" gives 1 + 1 <= 2 and passes, "../../x" gives 2 + 1 <= 2 and is refused.
  return up + 1 <= link.size();
}

struct ReadArchive {
  archive* a = archive_read_new();
  ~ReadArchive() { archive_read_free(a); }
};

// Handles the entries in archive order and creates each one relative to a held folder descriptor,
// never by a full path. On failure it leaves what it has written so far, and stage_install's
// StagedInstall removes it.
Expected<void, Fail> unpack(const fs::path& staging, std::span<const uint8_t> bytes,
                            const UnpackLimits& limits) {
  ReadArchive reader;
  archive_read_support_filter_gzip(reader.a);
  archive_read_support_format_tar(reader.a);
  if (archive_read_open_memory(reader.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
    return Fail("the archive can't be read");
  Dir root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) return Fail("the staging folder can't be opened");

  uint64_t total = 0;
  size_t entries = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(reader.a, &entry);
    if (rc == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still delivers a usable entry. Other results end the unpacking.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail("the archive is damaged");
    if (limits.before_entry && !limits.before_entry(entries)) return Fail("unpacking was stopped");
    ++entries;
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) return Fail("an entry has no path");
    auto parts = components(raw);
    if (!parts) return parts.error();
    // An empty list has no last component, so back() below would be undefined without this.
    if (parts->empty()) continue;  // the tree's own "./"
    auto parent = open_parent(root.fd, *parts);
    if (!parent) return parent.error();
    const std::string& name = parts->back();

    // Tar gives a hard link's target as a path from the archive's root, so it is split and walked
    // from root.fd by the same rules as an entry's own path. This comes before the switch because
    // a hard link is told by this field, not by the file type.
    if (const char* target = archive_entry_hardlink(entry)) {
      auto target_parts = components(target);
      if (!target_parts) return Fail("a hard link leads out of the tree");
      if (target_parts->empty()) return Fail("a hard link leads out of the tree");
      auto target_parent = open_parent(root.fd, *target_parts);
      if (!target_parent) return target_parent.error();
      struct stat info {};
      // Not following links means that a symbolic link as target counts as no regular file and is
      // refused.
      if (::fstatat(target_parent->fd, target_parts->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
              0 ||
          !S_ISREG(info.st_mode))
        return Fail("a hard link leads to nothing unpacked before it");
      if (::linkat(target_parent->fd, target_parts->back().c_str(), parent->fd, name.c_str(), 0) !=
          0)
        return Fail("a hard link couldn't be made: " + std::string(std::strerror(errno)));
      continue;
    }

    // The mask drops the set-user-ID, set-group-ID and sticky bits.
    const mode_t mode = archive_entry_perm(entry) & 0777;
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR: {
        // Owner access is added so that later entries can be written into the folder: 0555 becomes
        // 0755. An existing folder is accepted with the mode it has, since open_parent may have
        // made it for an earlier entry.
        if (::mkdirat(parent->fd, name.c_str(), mode | 0700) != 0) {
          struct stat info {};
          if (errno != EEXIST ||
              ::fstatat(parent->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
              !S_ISDIR(info.st_mode))
            return Fail("a folder couldn't be made");
        }
        break;
      }
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (target == nullptr || !link_stays_inside(*parts, target))
          return Fail("a symbolic link leads out of the tree");
        if (::symlinkat(target, parent->fd, name.c_str()) != 0)
          return Fail("a symbolic link couldn't be made: " + std::string(std::strerror(errno)));
        break;
      }
      case AE_IFREG: {
        // Refuses by the header before anything is written. The subtraction can't wrap, because
        // total was found to be within the limit after each block read so far.
        if (archive_entry_size_is_set(entry) &&
            static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) >
                limits.max_unpacked_bytes - total)
          return Fail("the archive unpacks past its size limit");
        // O_EXCL makes a second entry of the same path fail instead of writing over a file or
        // through a link that is already there.
        int fd = ::openat(parent->fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | 0600);
        if (fd < 0) return Fail("a file couldn't be written: " + std::string(std::strerror(errno)));
        Dir file(fd);
        char buffer[65536];
        for (;;) {
          la_ssize_t got = archive_read_data(reader.a, buffer, sizeof buffer);
          if (got == 0) break;
          if (got < 0) return Fail("the archive is damaged");
          // The header may carry no size, so the bytes that really arrive are counted too, before
          // they are written.
          total += static_cast<uint64_t>(got);
          if (total > limits.max_unpacked_bytes)
            return Fail("the archive unpacks past its size limit");
          for (la_ssize_t written = 0; written < got;) {
            ssize_t n = ::write(file.fd, buffer + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
              return Fail("a file couldn't be written: " + std::string(std::strerror(errno)));
            written += n;
          }
        }
        // The mode given to openat is narrowed by the umask and widened by 0600. This sets the
        // archive's exact permission bits once the data is in.
        if (::fchmod(file.fd, mode) != 0) return Fail("a file's mode couldn't be set");
        break;
      }
      default:
        return Fail("the archive holds a device, fifo or socket");
    }
  }
  return {};
}

// Every file and link of a tree, as relative paths, the file list itself left out.
Expected<std::set<std::string>, Fail> tree_files(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
       !ec && it != end; it.increment(ec)) {
    // is_directory follows links, so a link to a folder needs the second test to be counted as an
    // entry. The iterator doesn't descend into such links. Empty folders are left out and can't
    // cause a mismatch.
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (relative != FILE_LIST) out.insert(relative);
  }
  if (ec) return Fail("the tree can't be read");
  return out;
}

Expected<std::set<std::string>, Fail> listed_files(const fs::path& root) {
  std::ifstream in(root / FILE_LIST);
  if (!in) return Fail("the tree has no file list");
  std::set<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.insert(line);
  }
  return out;
}

Expected<void, Fail> matches_its_list(const fs::path& root) {
  auto listed = listed_files(root);
  if (!listed) return listed.error();
  auto found = tree_files(root);
  if (!found) return found.error();
  // Compares in both directions, so an extra file fails as much as a lacking one. The match is by
  // exact text: a listed "./lib/a.txt" isn't "lib/a.txt".
  if (*listed != *found) return Fail("the tree doesn't match its file list");
  return {};
}

// The program is run last, once it is known to be a regular executable file in a tree that matches
// its list.
Expected<void, Fail> check_staged(const fs::path& staging) {
  struct stat info {};
  const fs::path program = staging / "bin" / "quorvane";
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
    return Fail("the archive has no program bin/quorvane");
  if (auto matched = matches_its_list(staging); !matched) return matched.error();
  auto run =
      run_captured({program.string()}, 1 << 20, {"QUORVANE_SELF_TEST=1"}, std::chrono::seconds(60));
  if (!run || !run->succeeded()) return Fail("the new version's self-test failed");
  return {};
}

std::string leftover_prefix(const fs::path& root) {
  return "." + root.filename().string() + ".update-";
}

}  // namespace

// Every reason against an update in place gives the same empty answer. A given root skips the
// tests on the running program's name and place, but not those on the file list and on write
// access.
std::optional<fs::path> installable_root(const std::optional<fs::path>& given) {
  std::error_code ec;
  auto executable = platform_paths::current_executable();
  if (!executable) return std::nullopt;
  const fs::path program = fs::weakly_canonical(*executable, ec);
  fs::path root = given ? fs::weakly_canonical(*given, ec) : program.parent_path().parent_path();
  if (ec || root.empty() || !root.has_parent_path()) return std::nullopt;
  if (!given && (program.filename() != "quorvane" || program.parent_path().filename() != "bin"))
    return std::nullopt;
  if (!given && fs::weakly_canonical(root / "bin" / "quorvane", ec) != program) return std::nullopt;
  if (!matches_its_list(root)) return std::nullopt;
  // The parent must be writable as well, because the staging folder is made there and the exchange
  // changes names in it.
  if (::access(root.c_str(), W_OK) != 0 || ::access(root.parent_path().c_str(), W_OK) != 0)
    return std::nullopt;
  return root;
}

StagedInstall::~StagedInstall() {
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

Expected<void, std::string> StagedInstall::exchange() {
  // RENAME_EXCHANGE needs both paths to exist on one file system, which is why staging happens
  // beside the root. Afterwards staging_ names the old tree, so a second call puts it back.
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, root_.c_str(), RENAME_EXCHANGE) != 0)
    return Fail("the installation couldn't be replaced: " + std::string(std::strerror(errno)));
  exchanged_ = !exchanged_;
  return {};
}

Expected<std::unique_ptr<StagedInstall>, std::string> stage_install(
    const fs::path& root, std::span<const uint8_t> archive, const UnpackLimits& limits) {
  std::string pattern = (root.parent_path() / (leftover_prefix(root) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so from here on pattern is the real path. It
  // makes the folder with mode 0700; the chmod below opens it up, since this folder becomes the
  // installation's root.
  if (::mkdtemp(pattern.data()) == nullptr)
    return Fail("no staging folder could be made beside the installation");
  auto staged = std::make_unique<StagedInstall>(root, fs::path(pattern));
  ::chmod(pattern.c_str(), 0755);
  if (auto unpacked = unpack(staged->staging(), archive, limits); !unpacked)
    return unpacked.error();
  if (auto checked = check_staged(staged->staging()); !checked) return checked.error();
  return staged;
}

// Must not run while an install is being staged for the same root: the live staging folder bears
// the same prefix and would go too.
void remove_leftovers(const fs::path& root) {
  const std::string prefix = leftover_prefix(root);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(prefix)) {
      // Its own error code, so that one folder that can't be removed doesn't keep the others from
      // being tried.
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace qv::host::updates
