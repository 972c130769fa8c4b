// AppState: the host's shared state, created once by the setup hook after the
// catalog is open and registered in the managed-state store; it lives until
// the process ends. It holds the data folder's paths, the one catalog
// connection, the slot of the running import and the slot of the active
// snapshot. Every command that reads the active snapshot goes through
// with_active.
//
// Lock order, wherever two are held together:
//   1. the active-snapshot slot (with_active, reset_active)
//   2. the catalog (catalog.lock())
//   3. the job slot (job.lock())
//   4. a job's worker slot (JobHandle::worker)
// No lock is taken twice on one thread: an operation run by with_active may
// lock the catalog, but must not call with_active or reset_active.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/guarded.hpp"
#include "host/core/snapshot_info.hpp"

namespace qv::host {

// The data folder and its two subfolders, fixed at start.
struct Paths {
  std::filesystem::path data;
  std::filesystem::path snapshots;  // snapshot files
  std::filesystem::path imports;    // work copies of saves being imported

  static Paths under(const std::filesystem::path& data_folder);

  // An import's own files, named by its job id: the copy of the save in
  // "imports" and the worker's staging file in "snapshots". Start-up clears
  // files of these names only.
  std::filesystem::path work_copy(std::string_view job_id) const;
  std::filesystem::path staging(std::string_view job_id) const;
};

// An advisory lock (flock) on the data folder, so that a second process on
// the same folder never clears or imports into it while the first one works
// there. The kernel lets it go when the process ends, however it ends.
class FolderLock {
 public:
  // Tries to take the lock at once.
  explicit FolderLock(std::filesystem::path folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether this process holds the lock; when it does not, tries once more,
  // as the process that held it may have ended. A folder that can't be
  // opened, or a file system without such locks, counts as held: there is
  // nobody to agree with.
  bool held();

 private:
  bool try_take_locked();

  std::filesystem::path folder_;
  std::mutex mutex_;
  int fd_ = -1;
  bool held_ = false;
};

inline constexpr std::string_view FOLDER_IN_USE_MESSAGE =
    "Quorvane is already using this data folder in another process. Close it, then load the "
    "save again.";

// The running importer worker process; the import pipeline implements it.
class WorkerProcess {
 public:
  virtual ~WorkerProcess() = default;
  // Ends the process at once; calling it on an ended process does nothing.
  virtual void kill() = 0;
};

// A running import in the job slot: written by import::start, cleared by the
// import thread.
struct JobHandle {
  struct WorkerSlot {
    std::mutex mutex;
    std::unique_ptr<WorkerProcess> process;  // absent before the worker starts and after it ends
  };

  std::string id;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<WorkerSlot> worker = std::make_shared<WorkerSlot>();
};

// The open active snapshot, as the slot was filled.
struct ActiveSnapshot {
  std::string id;
  catalog::SnapshotInfo info;  // the catalog row read when the slot was filled
  qv::sqlite::Connection connection;

  const std::optional<std::string>& game_date() const noexcept { return info.game_date; }
};

// The catalog reads that filling the active slot needs; the catalog plugs in
// catalog::active_id and the row lookup through catalog::row_to_info.
class CatalogReads {
 public:
  virtual ~CatalogReads() = default;
  // The active snapshot's id, nothing when none is active.
  virtual Result<std::optional<std::string>> active_id(qv::sqlite::Connection& catalog) const = 0;
  // "SELECT * FROM snapshots WHERE id = ?1" as a SnapshotInfo; nothing when no row.
  virtual Result<std::optional<catalog::SnapshotInfo>> snapshot(qv::sqlite::Connection& catalog,
                                                                const std::string& id) const = 0;
};

inline constexpr std::string_view NO_ACTIVE_MESSAGE = "Load a saved game to begin";
inline constexpr std::string_view ACTIVE_MISSING_MESSAGE = "The active snapshot is missing";
inline constexpr std::string_view STALE_MESSAGE =
    "This snapshot was made by an older version of Quorvane. Load the save again to use it.";

class AppState {
 public:
  // `folder_lock`: the data folder's lock; none (tests) counts as held.
  AppState(Paths paths, qv::sqlite::Connection catalog, std::shared_ptr<const CatalogReads> reads,
           std::shared_ptr<FolderLock> folder_lock = nullptr);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const Paths paths;
  // Every catalog statement sequence runs holding this lock (the history
  // backfill thread alone has its own connection).
  Guarded<qv::sqlite::Connection> catalog;
  // Present while an import runs.
  Guarded<std::optional<JobHandle>> job;

  // Runs op(ActiveSnapshot&) on the active snapshot, holding the active slot
  // for the whole operation, and returns its result (a value or a Result; the
  // operation's own AppError comes back unchanged, and a library exception
  // thrown inside becomes its wrapped variant). An empty slot is filled first
  // under the catalog lock; a failed fill leaves it empty and the operation
  // does not run.
  template <class F>
  result_of_t<F, ActiveSnapshot&> with_active(F&& op) {
    std::lock_guard<std::mutex> hold(active_mutex_);
    if (!active_) {
      Result<void> filled = fill_active_locked();
      if (!filled) return std::move(filled).error();
    }
    return capture(std::forward<F>(op), *active_);
  }

  // Closes and forgets the cached active snapshot; the next with_active opens
  // whichever snapshot is active then.
  void reset_active();

  // Whether this process holds the data folder's lock (taking it when the
  // process that held it has ended); only its holder imports.
  bool owns_data_folder() const;

 private:
  Result<void> fill_active_locked();

  std::shared_ptr<const CatalogReads> reads_;
  std::shared_ptr<FolderLock> folder_lock_;
  std::mutex active_mutex_;
  std::optional<ActiveSnapshot> active_;
};

}  // namespace qv::host
