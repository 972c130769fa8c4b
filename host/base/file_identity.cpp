/*
 * Gathers file times, sizes and SQLite's change counter into a key for caches, and remembers which
 * keys differ only by an added index. A writer reports such a step as a before and after pair; a
 * cache then looks up its current key to get the earliest one with the same tables. Both sides
 * share one process-wide map behind a mutex.
 */
#include "host/base/file_identity.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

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
  // SQLite keeps the change counter big-endian in header bytes 24 to 27; if the header cannot be
  // read in full, it stays 0.
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    unsigned char header[28] = {};
    if (std::fread(header, 1, sizeof header, in) == sizeof header)
      key.change_counter = (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                           (uint32_t{header[26]} << 8) | uint32_t{header[27]};
    std::fclose(in);
  }
  struct stat wal {};
  // Without a log wal_size stays -1, which note_index_only_write requires on both sides.
  if (::stat((key.path + "-wal").c_str(), &wal) == 0) {
    key.wal_size = wal.st_size;
    key.wal_changed_ns =
        static_cast<int64_t>(wal.st_mtim.tv_sec) * 1000000000 + wal.st_mtim.tv_nsec;
  }
  return key;
}

namespace {

struct Carried {
  std::mutex mutex;
  std::map<FileIdentity, FileIdentity> to_earliest;
};

Carried& carried() {
  static Carried* c = new Carried;  // never destroyed: searches may run at exit
  return *c;
}

// Never more entries than this (an index is made once per order and file).
constexpr size_t MOST_CARRIED = 1024;

}  // namespace

void note_index_only_write(const FileIdentity& before, const FileIdentity& after) {
  // Another commit in between (by anyone) would move the counter further.
  if (before.path != after.path || before.device != after.device || before.inode != after.inode ||
      after.change_counter != before.change_counter + 1 || before.wal_size != -1 ||
      after.wal_size != -1)
    return;
  Carried& c = carried();
  std::lock_guard<std::mutex> hold(c.mutex);
  const auto known = c.to_earliest.find(before);
  // Chains collapse to their start: once B maps to A, noting B to C stores C to A, so one lookup
  // is enough.
  const FileIdentity earliest = known == c.to_earliest.end() ? before : known->second;
  // A full map is emptied whole; earliest is a copy and survives, while forgotten identities stand
  // for themselves again.
  if (c.to_earliest.size() >= MOST_CARRIED) c.to_earliest.clear();
  c.to_earliest.insert_or_assign(after, earliest);
}

FileIdentity table_identity(const FileIdentity& now) {
  Carried& c = carried();
  std::lock_guard<std::mutex> hold(c.mutex);
  const auto known = c.to_earliest.find(now);
  return known == c.to_earliest.end() ? now : known->second;
}

}  // namespace qv::host
