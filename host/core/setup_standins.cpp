/*
 * Builds a Services that lets start-up run without the real subsystems. It opens a real catalog
 * database, answers the other catalog reads with empty or fixed values, and returns errors for the
 * self-test, imports and the snapshot list. The callbacks keep no state, and spawn_thread stays at
 * the default that Services declares.
 */
#include "host/core/setup_standins.hpp"

#include "host/core/connection.hpp"

namespace qv::host::setup {

namespace {

class NoActiveSnapshot : public CatalogReads {
 public:
  Result<std::optional<std::string>> active_id(qv::sqlite::Connection&) const override {
    return std::optional<std::string>();
  }
  Result<std::optional<catalog::SnapshotInfo>> snapshot(qv::sqlite::Connection&,
                                                        const std::string&) const override {
    return std::optional<catalog::SnapshotInfo>();
  }
};

AppError importer_missing() {
  return AppError::coded(codes::RUNTIME_MISSING, "The importer is not part of this build");
}

}  // namespace

Services standin_services() {
  Services s;
  s.self_test = [](AppHandle&) -> Result<std::string> { return importer_missing(); };
  s.catalog_open = [](const std::filesystem::path& file) -> Result<qv::sqlite::Connection> {
    return capture([&] {
      qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadWriteCreate,
                                qv::sqlite::Connection::Threads::OneThread);
      // The busy wait comes first so that the switch to WAL, which needs a lock on the file, runs
      // with it in place. WAL mode stays with the database file, but foreign_keys lasts only as
      // long as the connection and has to be set at each open.
      apply_busy_timeout(db);
      db.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
      return db;
    });
  };
  s.catalog_setting = [](qv::sqlite::Connection&,
                         std::string_view) -> Result<std::optional<std::string>> {
    return std::optional<std::string>();
  };
  s.catalog_clear_active = [](qv::sqlite::Connection&) -> Result<void> { return {}; };
  s.ui_app_icon = [](qv::sqlite::Connection&) -> Result<std::string> { return std::string("gem"); };
  s.snapshot_files = [](qv::sqlite::Connection&) -> Result<std::vector<std::string>> {
    // An error rather than an empty list, so that an unknown list is not taken for a catalog that
    // names no files.
    return AppError::coded(codes::MISSING, "The snapshot list is not part of this build");
  };
  s.role_weights_load = [](qv::sqlite::Connection&) -> Result<void> { return {}; };
  s.apply_app_icon = [](AppHandle&, std::string_view) {};
  s.watcher_spawn = [](AppHandle&) {};
  s.import_config = [](AppHandle&) {};
  s.import_start = [](AppHandle&, const std::filesystem::path&, bool) -> Result<std::string> {
    return importer_missing();
  };
  s.history_record = [](qv::sqlite::Connection&, const std::string&,
                        const std::filesystem::path&) -> Result<int64_t> { return int64_t{0}; };
  s.catalog_reads = std::make_shared<NoActiveSnapshot>();
  return s;
}

}  // namespace qv::host::setup
