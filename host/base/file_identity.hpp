// The identity of a database connection's main file as it stands now, for
// caches of what was read from it: its path, inode, size, change time and
// the header's change counter, with the write-ahead log's size and change
// time. A write to the file outside WAL bumps the counter and the times, one
// in WAL grows or touches the log, so any write gives a new identity.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/sqlite.hpp"

namespace qv::host {

struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t changed_ns = 0;
  uint32_t change_counter = 0;
  off_t wal_size = -1;
  int64_t wal_changed_ns = 0;

  auto tie() const {
    return std::tie(path, device, inode, size, changed_ns, change_counter, wal_size,
                    wal_changed_ns);
  }
  bool operator<(const FileIdentity& other) const { return tie() < other.tie(); }
  bool operator==(const FileIdentity& other) const { return tie() == other.tie(); }
};

// The main file's path; empty for a database without a file.
std::string main_file_path(qv::sqlite::Connection& db);

// None for a database without a file or one whose name no longer leads to
// a file.
std::optional<FileIdentity> file_identity(qv::sqlite::Connection& db);

// An index this process added to a file in one transaction of its own:
// `before` read inside that transaction, `after` once it committed. When
// the header's change counter moved by that one commit alone, the two
// identities hold the same tables, and the caches of what those tables
// hold keep their entries across the index.
void note_index_only_write(const FileIdentity& before, const FileIdentity& after);
// The identity a cache of a file's tables keys by: the earliest identity
// `now` was reached from through such writes alone, else `now` itself.
FileIdentity table_identity(const FileIdentity& now);

}  // namespace qv::host
