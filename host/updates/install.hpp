// Installing a release in place: the archive (a gzip-compressed tar of the
// install tree) is unpacked with libarchive into a staging folder beside the
// installation's root, checked, and exchanged with the root in one atomic
// rename. Nothing in the root changes before the exchange; any failure
// before it removes the staging folder.
//
// An archive is refused when an entry has an absolute path or "..", is a
// device, fifo or socket, is a symbolic link leading out of the tree, is
// written through a link, or is a hard link to anything but a file unpacked
// before it; when the unpacked total passes the cap; when the staged tree has
// no executable bin/quorvane, does not hold exactly the files of its file
// list, or its program's self-test fails.
//
// An installation can be updated in place only when the running program is
// <root>/bin/quorvane of a tree holding exactly the files of its file list,
// in a folder the user can write: a build tree, a package-managed prefix or a
// folder shared with other programs' files is never swapped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/core/expected.hpp"

namespace qv::host::updates {

// The release's file list inside every archive: one relative path a line,
// every file and link of the tree but the list itself.
inline constexpr const char* FILE_LIST = "share/quorvane/release-files";

// The root of the running program's installation when it can be updated in
// place: `root` when given, else the folder above the running program's
// bin/. Nothing otherwise.
std::optional<std::filesystem::path> installable_root(
    const std::optional<std::filesystem::path>& root);

struct UnpackLimits {
  uint64_t max_unpacked_bytes = uint64_t{2} << 30;
  // Test seam, called before each entry with the count unpacked so far;
  // false stops the unpacking as a failure.
  std::function<bool(size_t entries)> before_entry;
};

// A staged tree beside the root, removed when dropped unless it was
// exchanged (the old tree then lies where the staging folder was, removed by
// the next start).
class StagedInstall {
 public:
  StagedInstall(std::filesystem::path root, std::filesystem::path staging)
      : root_(std::move(root)), staging_(std::move(staging)) {}
  ~StagedInstall();
  StagedInstall(const StagedInstall&) = delete;
  StagedInstall& operator=(const StagedInstall&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& staging() const { return staging_; }
  // The program to start after the exchange: <root>/bin/quorvane.
  std::filesystem::path program() const { return root_ / "bin" / "quorvane"; }

  // Exchanges root and staged tree; again to undo.
  Expected<void, std::string> exchange();
  bool exchanged() const { return exchanged_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path staging_;
  bool exchanged_ = false;
};

// Unpacks and checks the archive beside `root`.
Expected<std::unique_ptr<StagedInstall>, std::string> stage_install(
    const std::filesystem::path& root, std::span<const uint8_t> archive,
    const UnpackLimits& limits);

// The staging and old-tree folders an earlier install left beside `root`.
void remove_leftovers(const std::filesystem::path& root);

}  // namespace qv::host::updates
