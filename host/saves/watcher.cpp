/*
 * Polls the active snapshot's save file and starts an import when the file differs from its
 * catalog row and has held still since the last poll. A poll goes from the job slot to the
 * settings and row, then to the file's metadata. It can stop at each of these, and only the off
 * setting clears an observation when it does.
 */
#include "host/saves/watcher.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/core/setup.hpp"
#include "host/core/state.hpp"
#include "host/import/job.hpp"
#include "host/saves/path_rules.hpp"

namespace qv::host::watcher {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::seconds(3);

// What the watcher reads of the active snapshot's row.
struct Recorded {
  std::string source_path;
  int64_t size = 0;
  std::optional<int64_t> mtime_ns;
  bool stale = true;
};

enum class Reading { off, nothing, found };

}  // namespace

bool same(const Observation& a, const Observation& b) {
  return a.size == b.size && a.mtime_ns == b.mtime_ns && saves::same_path(a.path, b.path);
}

std::optional<FileMeta> file_meta(const std::filesystem::path& path) {
  struct stat meta {};
  if (::stat(path.c_str(), &meta) != 0) return std::nullopt;
  // An out-of-range nanosecond part would spoil the sum below, so such a file counts as
  // unreadable.
  if (meta.st_mtim.tv_nsec < 0 || meta.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
  // Times before the epoch stay 0; 2 seconds and 5 nanoseconds give 2000000005.
  int64_t ns = 0;
  if (meta.st_mtim.tv_sec >= 0) {
    ns = static_cast<int64_t>(meta.st_mtim.tv_sec) * 1'000'000'000 + meta.st_mtim.tv_nsec;
  }
  return FileMeta{static_cast<uint64_t>(meta.st_size), ns};
}

Watcher::Watcher(MetaReader meta, ImportStarter start)
    : meta_(std::move(meta)), start_(std::move(start)) {
  if (!start_) start_ = import::start;
}

void Watcher::poll_once(AppHandle& app) {
  std::shared_ptr<AppState> state = app.state().try_get<AppState>();
  if (!state) return;
  bool importing =
      state->job.with([](const std::optional<JobHandle>& job) { return job.has_value(); });
  if (importing) return;

  Recorded recorded;
  // The catalog lock lasts only for this lambda, so the import below starts without it.
  Reading reading = [&] {
    auto db = state->catalog.lock();
    Result<std::optional<std::string>> auto_reload = catalog::setting(*db, "auto_reload");
    // A failed read counts as off, while a setting that was never stored counts as on.
    if (!auto_reload || *auto_reload == std::optional<std::string>("off")) return Reading::off;
    Result<std::optional<std::string>> id = catalog::active_id(*db);
    if (!id || !*id) return Reading::nothing;
    Result<std::optional<catalog::SnapshotInfo>> row = catalog::find_by_id(*db, **id);
    if (!row || !*row || !(*row)->source_path) return Reading::nothing;
    recorded = {*(*row)->source_path, (*row)->source_size, (*row)->source_mtime_ns, (*row)->stale};
    return Reading::found;
  }();
  if (reading == Reading::off) {
    // last_started_ stays, so switching back on does not retry a state already tried.
    last_seen_.reset();
    return;
  }
  if (reading == Reading::nothing) return;

  std::optional<FileMeta> meta = meta_(recorded.source_path);
  if (!meta) return;
  Observation current{recorded.source_path, meta->size, meta->mtime_ns};
  // A row without a recorded time differs from every file, since an empty optional equals no
  // number.
  bool differs = !(static_cast<int64_t>(meta->size) == recorded.size && !recorded.stale &&
                   recorded.mtime_ns == meta->mtime_ns);
  bool ready = differs && last_seen_ && same(*last_seen_, current);
  if (ready && (!last_started_ || !same(*last_started_, current))) {
    (void)start_(app, current.path, true);  // a refusal counts as started all the same
    last_started_ = current;
  }
  // Must follow the comparison above, or each new state would match itself at once.
  last_seen_ = current;
}

void spawn(AppHandle& app) {
  setup::Services::spawn_detached([&app] {
    Watcher watcher;
    for (;;) {
      std::this_thread::sleep_for(POLL_INTERVAL);
      watcher.poll_once(app);
    }
  });
}

void plug_setup(setup::Services& services) {
  services.watcher_spawn = spawn;
}

}  // namespace qv::host::watcher
