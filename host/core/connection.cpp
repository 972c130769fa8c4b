/*
 * Gives a SQLite connection its busy wait and opens snapshot files with that wait in place.
 */
#include "host/core/connection.hpp"

#include <sqlite3.h>

namespace qv::host {

void apply_busy_timeout(qv::sqlite::Connection& db) {
  if (sqlite3_busy_timeout(db.handle(), BUSY_TIMEOUT_MS) != SQLITE_OK)
    throw qv::sqlite::SqliteError(sqlite3_errmsg(db.handle()));
}

Result<qv::sqlite::Connection> open_snapshot_read_only(const std::filesystem::path& file) {
  return capture([&] {
    qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadOnly,
                              qv::sqlite::Connection::Threads::OneThread);
    apply_busy_timeout(db);
    db.exec("PRAGMA mmap_size = 4294967296;");
    return db;
  });
}

}  // namespace qv::host
