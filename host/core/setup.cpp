#include "host/core/setup.hpp"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "host/core/platform_paths.hpp"

namespace qv::host::setup {

namespace fs = std::filesystem;

namespace {

void line(std::ostream& stream, const std::string& text) {
  stream << (text + "\n") << std::flush;
}

enum class EntryKind { Folder, File, Link, Other };

struct Entry {
  fs::path path;
  EntryKind kind;
};

// The folder's entries, classified without following links. Entries that
// can't be read are left out.
Result<std::vector<Entry>> list(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return AppError(ec);
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec) continue;
    EntryKind kind = fs::is_symlink(status)        ? EntryKind::Link
                     : fs::is_regular_file(status) ? EntryKind::File
                     : fs::is_directory(status)    ? EntryKind::Folder
                                                   : EntryKind::Other;
    entries.push_back({it->path(), kind});
  }
  if (ec) return AppError(ec);
  return entries;
}

bool removable(EntryKind kind) {
  return kind == EntryKind::File || kind == EntryKind::Link;
}

// A folder that is itself a symbolic link: the clean-up never follows it.
bool is_link(const fs::path& folder) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(folder, ec));
}

// A job id as random_uuid() writes it: 36 characters, lower-case hexadecimal
// with hyphens at 8, 13, 18 and 23.
bool is_job_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_work_copy_name(std::string_view name) {
  return name.size() == 39 && name.ends_with(".fm") && is_job_id(name.substr(0, 36));
}

// extension() gives nothing for a name that is a dot and the word alone.
bool is_staging_name(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".partial" || extension == ".partial-journal";
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);  // a link goes as a link
}

}  // namespace

void Services::spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

std::optional<int> self_test_step(AppHandle& app, const Services& services,
                                  const Options& options) {
  if (!options.env("QUORVANE_SELF_TEST")) return std::nullopt;
  Result<std::string> report = services.self_test(app);
  if (!report) {
    line(*options.err, "self-test failed: " + report.error().text());
    return 1;
  }
  line(*options.out, *report);
  return 0;
}

Expected<fs::path, std::string> settle_data_folder(const Options& options) {
  if (auto chosen = options.env("QUORVANE_DATA_DIR")) {
    // An empty value would make the current folder the data folder, whose
    // files the leftovers step would then delete.
    if (chosen->empty())
      return std::string("QUORVANE_DATA_DIR is set but empty; give it the data folder's path");
    return fs::path(*chosen);
  }
  auto folder = platform_paths::application_data_folder(options.identifier, options.env);
  if (!folder) return std::move(folder).error();

  const fs::path data = *folder;
  if (data.has_parent_path() && data.parent_path() != data) {
    const fs::path earlier = data.parent_path() / options.former_identifier;
    std::error_code ec;
    const bool data_exists = fs::exists(fs::status(data, ec)) && !ec;
    std::error_code earlier_ec;
    if (!data_exists && fs::is_directory(earlier, earlier_ec)) {
      if (std::error_code move_ec = options.rename_folder(earlier, data))
        line(*options.err, "quorvane: could not move " + earlier.string() + " to " + data.string() +
                               ": " + move_ec.message());
    }
  }
  return data;
}

Result<void> clear_leftovers(const Paths& paths) {
  if (!is_link(paths.imports)) {
    Result<std::vector<Entry>> imports = list(paths.imports);
    if (!imports) return std::move(imports).error();
    // Work copies of saves from an import that did not finish; whatever else
    // lies there is not the host's.
    for (const Entry& entry : *imports)
      if (removable(entry.kind) && is_work_copy_name(entry.path.filename().string()))
        remove_quietly(entry.path);
  }

  if (!is_link(paths.snapshots)) {
    Result<std::vector<Entry>> snapshots = list(paths.snapshots);
    if (!snapshots) return std::move(snapshots).error();
    // Staging files of unfinished imports, with the journal that finishing
    // one may leave beside it.
    for (const Entry& entry : *snapshots)
      if (removable(entry.kind) && is_staging_name(entry.path)) remove_quietly(entry.path);
  }
  return {};
}

void set_aside_unnamed_snapshots(const fs::path& snapshots, const std::vector<std::string>& named,
                                 std::ostream& err) {
  // No names: the catalog is new or lost its content; its snapshot files are
  // then the only copy of the user's loads.
  if (named.empty() || is_link(snapshots)) return;
  std::set<std::string> keep;
  for (const std::string& name : named) {
    keep.insert(name);
    for (const char* companion : {"-journal", "-wal", "-shm"}) keep.insert(name + companion);
  }
  Result<std::vector<Entry>> entries = list(snapshots);
  if (!entries) return;
  const fs::path aside = snapshots / SET_ASIDE_FOLDER;
  int moved = 0;
  for (const Entry& entry : *entries) {
    const std::string name = entry.path.filename().string();
    if (!removable(entry.kind) || keep.contains(name) || is_staging_name(entry.path)) continue;
    std::error_code ec;
    if (moved == 0 && !fs::is_directory(fs::symlink_status(aside, ec))) {
      fs::create_directory(aside, ec);
      if (ec || is_link(aside)) return;
    }
    // Never over a file of the same name that an earlier start set aside.
    if (::renameat2(AT_FDCWD, entry.path.c_str(), AT_FDCWD, (aside / name).c_str(),
                    RENAME_NOREPLACE) == 0)
      ++moved;
  }
  if (moved > 0)
    line(err, "quorvane: " + std::to_string(moved) +
                  " snapshot file(s) that the catalog does not name moved to " + aside.string());
}

void before_exit(AppHandle& app) {
  std::shared_ptr<AppState> state = app.state().try_get<AppState>();
  if (!state) return;
  auto db = state->catalog.lock();
  (void)capture([&] { db->exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

Expected<Outcome, std::string> run(AppHandle& app, const Services& services,
                                   const Options& options) {
  // 1. Self-test.
  if (std::optional<int> status = self_test_step(app, services, options)) return Outcome{*status};

  // 2. Data folder.
  auto data = settle_data_folder(options);
  if (!data) return std::move(data).error();
  const Paths paths = Paths::under(*data);

  // 3. Folders (the data folder itself with them when missing).
  for (const fs::path& folder : {paths.snapshots, paths.imports}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return AppError(ec).text();
  }

  // The folder's lock. Another process holding it may be importing: its work
  // copy and staging file are not leftovers, and the active snapshot is its.
  auto lock = std::make_shared<FolderLock>(paths.data);
  const bool owner = lock->held();
  if (!owner)
    line(*options.err, "quorvane: another Quorvane process is using " + paths.data.string() +
                           "; its files are left as they are and no save can be loaded here "
                           "until it ends");

  // 4. Leftovers.
  if (owner)
    if (Result<void> cleared = clear_leftovers(paths); !cleared) return cleared.error().text();

  // 5. Catalog, then the snapshot files that no row names are set aside.
  Result<qv::sqlite::Connection> catalog = services.catalog_open(paths.data / "catalog.sqlite");
  if (!catalog) return catalog.error().text();
  if (owner)
    if (Result<std::vector<std::string>> named = services.snapshot_files(*catalog))
      set_aside_unnamed_snapshots(paths.snapshots, *named, *options.err);

  // 6. The state, not yet visible to anyone.
  auto state = std::make_shared<AppState>(paths, std::move(*catalog), services.catalog_reads,
                                          std::move(lock));

  // 7. Under the catalog's lock: role weights, the last save, the icon.
  {
    auto db = state->catalog.lock();
    if (Result<void> loaded = services.role_weights_load(*db); !loaded)
      line(*options.err, "quorvane: custom role weights not loaded: " + loaded.error().text());

    Result<std::optional<std::string>> open_last = services.catalog_setting(*db, "open_last_save");
    if (owner && !(open_last.ok() && *open_last == std::optional<std::string>("on")))
      (void)services.catalog_clear_active(*db);

    if (Result<std::string> icon = services.ui_app_icon(*db); icon.ok() && *icon != "gem")
      services.apply_app_icon(app, *icon);
  }

  // 8. From here on commands and threads can look the state up.
  app.state().manage(state);
  if (services.import_config) services.import_config(app);

  // 9. The history backfill, on its own connection.
  history::BackfillServices backfill_services{services.catalog_open, services.history_record};
  std::ostream* err = options.err;
  services.spawn_thread([data_folder = paths.data, backfill_services, err] {
    history::backfill(data_folder, backfill_services, *err);
  });

  // 10. The saves watcher.
  services.watcher_spawn(app);

  // 11. An import asked for at start; a refusal is not reported.
  if (auto save = options.env("QUORVANE_IMPORT_ON_START"))
    (void)services.import_start(app, fs::path(*save), false);

  return Outcome{};
}

}  // namespace qv::host::setup
