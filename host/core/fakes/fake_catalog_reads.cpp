/*
 * Answers catalog reads from an active id and a map of rows held in memory, under one mutex so
 * that a test may change them while another thread reads. A set failure takes precedence over the
 * data in both reads and lasts until it is cleared with nullopt.
 */
#include "host/core/fakes/fake_catalog_reads.hpp"

namespace qv::host::fakes {

Result<std::optional<std::string>> FakeCatalogReads::active_id(qv::sqlite::Connection&) const {
  // Counted before the failure check, so failed reads count too; the counter is atomic because
  // this happens outside the mutex.
  ++reads_;
  std::lock_guard<std::mutex> hold(mutex_);
  if (failure_) return AppError(qv::sqlite::SqliteError(*failure_));
  return active_;
}

Result<std::optional<catalog::SnapshotInfo>> FakeCatalogReads::snapshot(
    qv::sqlite::Connection&, const std::string& id) const {
  ++reads_;
  std::lock_guard<std::mutex> hold(mutex_);
  if (failure_) return AppError(qv::sqlite::SqliteError(*failure_));
  auto it = rows_.find(id);
  // An unknown id is a successful read without a row, not an error.
  if (it == rows_.end()) return std::optional<catalog::SnapshotInfo>();
  return std::optional<catalog::SnapshotInfo>(it->second);
}

void FakeCatalogReads::set_active(std::optional<std::string> id) {
  std::lock_guard<std::mutex> hold(mutex_);
  active_ = std::move(id);
}

void FakeCatalogReads::add_snapshot(const std::string& id, const std::string& file,
                                    std::optional<int64_t> schema_version,
                                    std::optional<std::string> game_date) {
  catalog::SnapshotInfo info;
  info.id = id;
  info.file = file;
  info.schema_version = schema_version;
  // Staleness is derived from the version here, while the other overload stores the caller's flag
  // as it is.
  info.stale = catalog::is_stale(schema_version);
  info.game_date = std::move(game_date);
  // The mutex is not recursive and the overload takes it, so it must not be held here.
  add_snapshot(std::move(info));
}

void FakeCatalogReads::add_snapshot(catalog::SnapshotInfo info) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The key is copied out before info is moved from; a repeated id replaces the earlier row.
  std::string id = info.id;
  rows_[id] = std::move(info);
}

void FakeCatalogReads::remove_snapshot(const std::string& id) {
  std::lock_guard<std::mutex> hold(mutex_);
  rows_.erase(id);
}

void FakeCatalogReads::fail_reads(std::optional<std::string> sqlite_text) {
  std::lock_guard<std::mutex> hold(mutex_);
  failure_ = std::move(sqlite_text);
}

}  // namespace qv::host::fakes
