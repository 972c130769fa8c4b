// Test helpers for the catalog's tests: a temporary folder per test, catalogs
// built to a given schema level, and single-value queries.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/sqlite.hpp"
#include "host/catalog/catalog.hpp"

namespace qv::host::catalog::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qv_catalog_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A catalog file at schema level `level`, built by the migrations themselves.
inline void build_to_level(const std::filesystem::path& file, int level) {
  qv::sqlite::Connection db(file.string());
  for (int n = 1; n <= level; ++n) db.exec(MIGRATIONS[static_cast<size_t>(n - 1)]);
  db.exec("PRAGMA user_version = " + std::to_string(level));
}

// The first column of the first row as SQL text (quote()), "" without a row.
inline std::string quoted(qv::sqlite::Connection& db, const std::string& expression_query) {
  auto stmt = db.prepare(expression_query);
  if (!stmt.step()) return "";
  return stmt.column_text(0);
}

inline int64_t scalar(qv::sqlite::Connection& db, const std::string& query) {
  auto stmt = db.prepare(query);
  stmt.step();
  return stmt.column_int(0);
}

// catalog::open that must succeed.
inline qv::sqlite::Connection open_ok(const std::filesystem::path& file) {
  auto db = open(file);
  if (!db) throw std::runtime_error("catalog::open failed: " + db.error().text());
  return std::move(*db);
}

}  // namespace qv::host::catalog::test
