#include "host/base/file_identity.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

namespace qv::host {

std::string main_file_path(qv::sqlite::Connection& db) {
  const char* path = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return path ? path : "";
}

std::optional<FileIdentity> file_identity(qv::sqlite::Connection& db) {
  const std::string path = main_file_path(db);
  if (path.empty()) return std::nullopt;
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  FileIdentity key;
  key.path = path;
  key.device = file.st_dev;
  key.inode = file.st_ino;
  key.size = file.st_size;
  key.changed_ns = static_cast<int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    unsigned char header[28] = {};
    if (std::fread(header, 1, sizeof header, in) == sizeof header)
      key.change_counter = (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                           (uint32_t{header[26]} << 8) | uint32_t{header[27]};
    std::fclose(in);
  }
  struct stat wal {};
  if (::stat((key.path + "-wal").c_str(), &wal) == 0) {
    key.wal_size = wal.st_size;
    key.wal_changed_ns =
        static_cast<int64_t>(wal.st_mtim.tv_sec) * 1000000000 + wal.st_mtim.tv_nsec;
  }
  return key;
}

}  // namespace qv::host
