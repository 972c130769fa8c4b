// PendingUpdate: the update that the last check found, and the verified
// archive of its download, each behind its own mutex. The two are never
// locked together and never held during a transfer: every call here locks one
// slot for one read or write.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::host {

// What the self-update facility needs to download, verify and install a
// release it found.
struct FoundUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  // The request settings the check used, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{15000};
  std::optional<std::string> proxy;
};

class PendingUpdate {
 public:
  // A copy of the found update, or nothing.
  std::optional<FoundUpdate> found() const;
  void set_found(FoundUpdate update);
  void clear_found();
  // A check that found a new update: stores it, then empties the archive slot
  // (one slot after the other, never both at once).
  void store_new_update(FoundUpdate update);

  void set_archive(std::vector<uint8_t> bytes);
  // Takes the archive out, leaving the slot empty.
  std::optional<std::vector<uint8_t>> take_archive();
  void clear_archive();
  bool has_archive() const;

 private:
  mutable std::mutex found_mutex_;
  std::optional<FoundUpdate> found_;
  mutable std::mutex archive_mutex_;
  std::optional<std::vector<uint8_t>> archive_;
};

}  // namespace qv::host
