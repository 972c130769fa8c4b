// The auto-reload watcher: one thread for the life of the process that
// imports the active snapshot's save again once the game has rewritten it.
// A change must hold still for one poll, and one state of the file starts at
// most one import. Nothing happens while an import runs or while the setting
// auto_reload is "off".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/core/app_handle.hpp"
#include "host/core/error.hpp"
#include "host/core/setup.hpp"

namespace qv::host::watcher {

// A save's fingerprint: its path, its size and its modification time in
// nanoseconds since the epoch (0 before it).
struct Observation {
  std::string path;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
};

// Equal paths component by component, equal size and time.
bool same(const Observation& a, const Observation& b);

struct FileMeta {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
};
// The file's size and time, following links; nothing when it cannot be read.
using MetaReader = std::function<std::optional<FileMeta>(const std::filesystem::path&)>;
std::optional<FileMeta> file_meta(const std::filesystem::path& path);

using ImportStarter = std::function<Result<std::string>(
    AppHandle& app, const std::filesystem::path& save, bool automatic)>;

class Watcher {
 public:
  explicit Watcher(MetaReader meta = file_meta, ImportStarter start = nullptr);

  // One poll.
  void poll_once(AppHandle& app);

  const std::optional<Observation>& last_seen() const { return last_seen_; }
  const std::optional<Observation>& last_started() const { return last_started_; }

 private:
  MetaReader meta_;
  ImportStarter start_;
  std::optional<Observation> last_seen_;
  std::optional<Observation> last_started_;
};

// Starts the watcher thread, which sleeps 3 seconds before each poll and
// never ends; returns at once. `app` outlives the process's threads.
void spawn(AppHandle& app);

// The setup hook starts the watcher with spawn.
void plug_setup(setup::Services& services);

}  // namespace qv::host::watcher
