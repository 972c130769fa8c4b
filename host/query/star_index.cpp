#include "host/query/star_index.hpp"

#include <sqlite3.h>

#include "common/utf8.hpp"
#include "host/base/file_identity.hpp"
#include "host/core/connection.hpp"

namespace qv::host::stars {
namespace {

bool index_exists(qv::sqlite::Connection& db, std::string_view index_name) {
  try {
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1)");
    stmt.bind(1, index_name);
    return stmt.step() && stmt.column_int(0) != 0;
  } catch (const qv::sqlite::SqliteError&) {
    return false;
  }
}

// The batch in one transaction of the connection's own, noted as a write
// that left the file's tables as they were (file_identity.hpp).
void write_index(qv::sqlite::Connection& db, std::string_view batch) {
  // Inside a transaction already: the batch is part of it, as it stands.
  if (!sqlite3_get_autocommit(db.handle())) return db.exec(batch);
  db.exec("BEGIN IMMEDIATE;");
  try {
    const std::optional<FileIdentity> before = file_identity(db);
    db.exec(batch);
    db.exec("COMMIT;");
    const std::optional<FileIdentity> after = file_identity(db);
    if (before && after) note_index_only_write(*before, *after);
  } catch (const qv::sqlite::SqliteError&) {
    try {
      db.exec("ROLLBACK;");
    } catch (const qv::sqlite::SqliteError&) {
    }
    throw;
  }
}

}  // namespace

void build_index(qv::sqlite::Connection& db, std::string_view index_name, std::string_view batch) {
  if (index_exists(db, index_name)) return;
  try {
    write_index(db, batch);
    return;
  } catch (const qv::sqlite::SqliteError&) {
    // A read-only connection: the second connection below writes instead.
  }
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  if (!file || !*file || !qv::utf8::valid(file)) return;
  try {
    // Read-write without create: a snapshot file that has gone stays gone.
    qv::sqlite::Connection writer(file, qv::sqlite::Connection::Mode::ReadWrite,
                                  qv::sqlite::Connection::Threads::OneThread);
    host::apply_busy_timeout(writer);
    // As the finishing step makes its indexes: every player's row is read
    // through the map, and the sort of the keys runs on helper threads.
    writer.exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
    write_index(writer, batch);
    writer.close();
  } catch (const qv::sqlite::SqliteError&) {
    // Searched without the indexes.
  }
}

}  // namespace qv::host::stars
