#include "host/core/state.hpp"

#include "host/core/connection.hpp"

namespace qv::host {

Paths Paths::under(const std::filesystem::path& data_folder) {
  return Paths{data_folder, data_folder / "snapshots", data_folder / "imports"};
}

AppState::AppState(Paths paths_in, qv::sqlite::Connection catalog_in,
                   std::shared_ptr<const CatalogReads> reads)
    : paths(std::move(paths_in)), catalog(std::move(catalog_in)), reads_(std::move(reads)) {}

Result<void> AppState::fill_active_locked() {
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
  std::optional<ActiveSnapshot> closing;
  std::lock_guard<std::mutex> hold(active_mutex_);
  closing.swap(active_);
}

}  // namespace qv::host
