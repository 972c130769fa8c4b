/*
 * Fills and empties the active-snapshot slot and takes the data folder's flock. with_active calls
 * fill_active_locked with active_mutex_ held; the fill goes from the active id to its catalog row
 * to a read-only connection on the row's file, and a step that fails returns before active_ is
 * written. FolderLock tries in its constructor and, while refused, again at each held(); once
 * true, the answer stays true.
 */
#include "host/core/state.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/core/connection.hpp"

namespace qv::host {

Paths Paths::under(const std::filesystem::path& data_folder) {
  return Paths{data_folder, data_folder / "snapshots", data_folder / "imports"};
}

std::filesystem::path Paths::work_copy(std::string_view job_id) const {
  return imports / (std::string(job_id) + ".fm");
}

std::filesystem::path Paths::staging(std::string_view job_id) const {
  return snapshots / (std::string(job_id) + ".partial");
}

FolderLock::FolderLock(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::lock_guard<std::mutex> hold(mutex_);
  held_ = try_take_locked();
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::held() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!held_) held_ = try_take_locked();
  return held_;
}

bool FolderLock::try_take_locked() {
  if (fd_ < 0) {
    // Close-on-exec: the worker must not carry the lock on.
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return true;
  }
  // LOCK_NB makes a conflict return at once with EWOULDBLOCK, the one errno that gives false here.
  // EINTR repeats the call. After a refusal fd_ stays open, so the next held() tries again on the
  // same descriptor.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

AppState::AppState(Paths paths_in, qv::sqlite::Connection catalog_in,
                   std::shared_ptr<const CatalogReads> reads,
                   std::shared_ptr<FolderLock> folder_lock)
    : paths(std::move(paths_in)),
      catalog(std::move(catalog_in)),
      reads_(std::move(reads)),
      folder_lock_(std::move(folder_lock)) {}

bool AppState::owns_data_folder() const {
  return !folder_lock_ || folder_lock_->held();
}

Result<void> AppState::fill_active_locked() {
  // Held across both reads and the open, so no other holder of the catalog lock can change the
  // active id or its row in between.
  auto db = catalog.lock();
  Result<std::optional<std::string>> id = reads_->active_id(*db);
  if (!id) return std::move(id).error();
  if (!id->has_value()) return AppError::coded(codes::NO_SNAPSHOT, std::string(NO_ACTIVE_MESSAGE));

  Result<std::optional<catalog::SnapshotInfo>> row = reads_->snapshot(*db, **id);
  if (!row) return std::move(row).error();
  if (!row->has_value())
    return AppError::coded(codes::NO_SNAPSHOT, std::string(ACTIVE_MISSING_MESSAGE));
  catalog::SnapshotInfo& info = **row;
  if (catalog::is_stale(info.schema_version))
    return AppError::coded(codes::STALE_SNAPSHOT, std::string(STALE_MESSAGE));

  Result<qv::sqlite::Connection> connection = open_snapshot_read_only(paths.snapshots / info.file);
  if (!connection) return std::move(connection).error();
  active_.emplace(ActiveSnapshot{**id, std::move(info), std::move(*connection)});
  return {};
}

void AppState::reset_active() {
  // Declared before the guard and so destroyed after it: the mutex is already free when the old
  // connection closes.
  std::optional<ActiveSnapshot> closing;
  std::lock_guard<std::mutex> hold(active_mutex_);
  closing.swap(active_);
}

}  // namespace qv::host
