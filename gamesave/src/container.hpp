// The container of a save file (FORMAT.md section 1): the file's bytes, the
// parsed header and the sections with their holds. A stored section is a view
// into the file; a compressed one is decoded on its first hold and dropped
// when its last hold ends.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamesave/save.hpp"
#include "gamesave/scan.hpp"

namespace gamesave::detail {

// The bytes of an open file, read whole into memory.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual ByteView bytes() const noexcept = 0;
};
// NotAGamesaveError for a missing or non-regular file (a FIFO is never
// waited on); a file that does not start like a save is read no further.
std::shared_ptr<FileBytes> read_file(const std::string& path);
// The bytes of the open file `fd`, `size` long by its status; a file that
// gives fewer is CorruptSaveError, and none of its bytes are handed out.
std::shared_ptr<FileBytes> read_open_file(int fd, size_t size, const std::string& path);
std::shared_ptr<FileBytes> own_bytes(std::vector<uint8_t> bytes);

// zlib's CRC-32 of `b`. A large span is summed in pieces on several threads
// and the pieces joined, since a save's every section is checked at open.
uint32_t crc32_of(ByteView b);

struct SectionEntry {
  std::string name;
  uint8_t encoding = 0;
  uint64_t offset = 0;
  uint64_t stored = 0;
  uint64_t decoded = 0;
  uint32_t crc = 0;
};

struct ParsedHeader {
  uint16_t format_version = 0;
  std::string build;
  std::vector<uint8_t> summary;
  SectionSchemas schemas;
  std::vector<SectionEntry> sections;
};

// Checks the file and its header and every section's bounds and checksum.
ParsedHeader parse_container(ByteView file, const OpenOptions& options);

bool build_in_family(std::string_view build);
bool build_is_tested(std::string_view build);

class SectionStore : public std::enable_shared_from_this<SectionStore> {
 public:
  SectionStore(std::shared_ptr<FileBytes> file, std::vector<SectionEntry> entries,
               uint64_t max_section_bytes);

  bool has(std::string_view name) const;
  const SectionEntry* entry(std::string_view name) const;
  std::vector<std::string> names() const;
  SectionHold hold(std::string_view name);
  int holds(std::string_view name) const;
  // Drops the file and every decoded section; later holds fail.
  void close();
  bool closed() const;

 private:
  friend class StoreHold;
  struct Slot {
    SectionEntry entry;
    int holds = 0;
    std::shared_ptr<FileBytes> decoded;
  };
  void release(size_t index) noexcept;

  mutable std::mutex mutex_;
  std::shared_ptr<FileBytes> file_;
  std::vector<Slot> slots_;
  std::unordered_map<std::string, size_t> by_name_;
  uint64_t max_section_bytes_;
  int64_t total_holds_ = 0;
  bool closed_ = false;
};

}  // namespace gamesave::detail
