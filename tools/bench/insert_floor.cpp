// quorvane-insert-floor: the floor an import's write is measured against.
// Reads every row of a finished snapshot into memory, then writes the same
// rows into a new file with the snapshot's own schema, pragmas and indexes:
// one transaction, no journal, one prepared insert per table, values bound
// straight from memory. Only that write is timed, so the figure is what
// SQLite alone costs for these rows.
//
// usage: quorvane-insert-floor SNAPSHOT OUT
// Prints "rows=<n> index_seconds=<i> seconds=<s>": the whole write, and of
// it the index build with the commit. Exit status: 0 written, 1 failed, 2 usage.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "importer/snapshot/schema.hpp"

namespace {

namespace sqlite = qv::sqlite;

// One table's rows, each value a type byte and its payload, back to back.
struct TableRows {
  std::string name;
  std::vector<std::string> columns;
  std::string values;
  size_t rows = 0;
};

enum Tag : uint8_t { NULL_VALUE, INT_VALUE, REAL_VALUE, TEXT_VALUE, BLOB_VALUE };

// Identifiers come from the schema compiled into this tool, never from the
// file being read; quoting keeps any name a name.
std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::vector<TableRows> schema_tables() {
  sqlite::Connection db(":memory:");
  db.exec(qv::importer::SCHEMA);
  std::vector<TableRows> tables;
  sqlite::Statement names =
      db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  while (names.step()) tables.push_back({names.column_text(0), {}, {}, 0});
  for (TableRows& t : tables) {
    sqlite::Statement columns = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    columns.bind(1, std::string_view(t.name));
    while (columns.step()) t.columns.push_back(columns.column_text(0));
  }
  return tables;
}

void put(std::string& out, const void* data, size_t size) {
  out.append(static_cast<const char*>(data), size);
}

void load(sqlite::Connection& source, TableRows& t) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i) sql += ", ";
    sql += sql_name(t.columns[i]);
  }
  sql += " FROM " + sql_name(t.name);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(source.handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw sqlite::SqliteError(sqlite3_errmsg(source.handle()));
  const int n = static_cast<int>(t.columns.size());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: {
          const int64_t v = sqlite3_column_int64(stmt, i);
          t.values += static_cast<char>(INT_VALUE);
          put(t.values, &v, sizeof v);
          break;
        }
        case SQLITE_FLOAT: {
          const double v = sqlite3_column_double(stmt, i);
          t.values += static_cast<char>(REAL_VALUE);
          put(t.values, &v, sizeof v);
          break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const bool text = sqlite3_column_type(stmt, i) == SQLITE_TEXT;
          const void* data = text ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                                  : sqlite3_column_blob(stmt, i);
          const auto size = static_cast<uint32_t>(sqlite3_column_bytes(stmt, i));
          t.values += static_cast<char>(text ? TEXT_VALUE : BLOB_VALUE);
          put(t.values, &size, sizeof size);
          if (size) put(t.values, data, size);
          break;
        }
        default:
          t.values += static_cast<char>(NULL_VALUE);
      }
    }
    ++t.rows;
  }
  const std::string error = sqlite3_errmsg(source.handle());
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw sqlite::SqliteError(error);
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw sqlite::SqliteError(sqlite3_errmsg(db));
}

void insert(sqlite::Connection& db, const TableRows& t) {
  std::string sql = "INSERT INTO " + sql_name(t.name) + " VALUES (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    sql += i ? ",?" : "?";
    sql += std::to_string(i + 1);
  }
  sql += ")";
  sqlite3_stmt* stmt = nullptr;
  check(db.handle(), sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt, nullptr));
  const char* at = t.values.data();
  const int n = static_cast<int>(t.columns.size());
  try {
    for (size_t row = 0; row < t.rows; ++row) {
      for (int i = 1; i <= n; ++i) {
        const auto tag = static_cast<uint8_t>(*at++);
        if (tag == INT_VALUE || tag == REAL_VALUE) {
          if (tag == INT_VALUE) {
            int64_t v;
            std::memcpy(&v, at, sizeof v);
            check(db.handle(), sqlite3_bind_int64(stmt, i, v));
          } else {
            double v;
            std::memcpy(&v, at, sizeof v);
            check(db.handle(), sqlite3_bind_double(stmt, i, v));
          }
          at += 8;
        } else if (tag == TEXT_VALUE || tag == BLOB_VALUE) {
          uint32_t size;
          std::memcpy(&size, at, sizeof size);
          at += sizeof size;
          check(db.handle(),
                tag == TEXT_VALUE
                    ? sqlite3_bind_text(stmt, i, at, static_cast<int>(size), SQLITE_STATIC)
                    : sqlite3_bind_blob(stmt, i, at, static_cast<int>(size), SQLITE_STATIC));
          at += size;
        } else {
          check(db.handle(), sqlite3_bind_null(stmt, i));
        }
      }
      check(db.handle(), sqlite3_step(stmt));
      check(db.handle(), sqlite3_reset(stmt));
    }
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  sqlite3_finalize(stmt);
}

// The same set-up as the worker's writer: a new file, no journal, no syncs.
// Answers the seconds the index build and the commit took.
double write(const std::filesystem::path& out, const std::vector<TableRows>& tables) {
  sqlite::Connection db(out.string(), sqlite::Connection::Mode::ReadWriteCreate,
                        sqlite::Connection::Threads::OneThread);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  // The index settings are the writer's: its sorts run on one thread.
  db.exec("PRAGMA page_size=8192; PRAGMA mmap_size=4294967296; PRAGMA threads=0;");
  db.exec(qv::importer::SCHEMA);
  db.exec("BEGIN");
  for (const TableRows& t : tables) insert(db, t);
  const auto indexes_from = std::chrono::steady_clock::now();
  for (const std::string& statement : qv::importer::split_statements(qv::importer::INDEXES))
    db.exec(statement);
  db.exec("COMMIT");
  db.close();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - indexes_from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvane-insert-floor SNAPSHOT OUT\n");
    return 2;
  }
  const std::filesystem::path source_path = argv[1], out = argv[2];
  std::error_code ec;
  if (std::filesystem::exists(out, ec) || ec) {
    std::fprintf(stderr, "quorvane-insert-floor: %s already exists\n", out.c_str());
    return 1;
  }
  try {
    std::vector<TableRows> tables = schema_tables();
    {
      sqlite::Connection source(source_path.string(), sqlite::Connection::Mode::ReadOnly);
      for (TableRows& t : tables) load(source, t);
    }
    size_t rows = 0;
    for (const TableRows& t : tables) rows += t.rows;
    const auto start = std::chrono::steady_clock::now();
    const double indexes = write(out, tables);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("rows=%zu index_seconds=%.3f seconds=%.3f\n", rows, indexes, took.count());
  } catch (const std::exception& e) {
    // The file is this run's own (it did not exist before); a half-written
    // floor must not be mistaken for a finished one.
    std::filesystem::remove(out, ec);
    std::fprintf(stderr, "quorvane-insert-floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
