#include "host/core/setup.hpp"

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
  Result<std::vector<Entry>> imports = list(paths.imports);
  if (!imports) return std::move(imports).error();
  // Work copies of saves from an import that did not finish.
  for (const Entry& entry : *imports)
    if (removable(entry.kind)) remove_quietly(entry.path);

  Result<std::vector<Entry>> snapshots = list(paths.snapshots);
  if (!snapshots) return std::move(snapshots).error();
  // Staging files of unfinished imports. extension() gives nothing for a
  // name that is a dot and the word alone.
  for (const Entry& entry : *snapshots)
    if (removable(entry.kind) && entry.path.extension() == ".partial") remove_quietly(entry.path);
  return {};
}

void clear_unnamed_snapshots(const fs::path& snapshots, const std::vector<std::string>& named) {
  std::set<std::string> keep;
  for (const std::string& name : named) {
    keep.insert(name);
    for (const char* companion : {"-journal", "-wal", "-shm"}) keep.insert(name + companion);
  }
  Result<std::vector<Entry>> entries = list(snapshots);
  if (!entries) return;
  for (const Entry& entry : *entries)
    if (removable(entry.kind) && !keep.contains(entry.path.filename().string()))
      remove_quietly(entry.path);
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

  // 4. Leftovers.
  if (Result<void> cleared = clear_leftovers(paths); !cleared) return cleared.error().text();

  // 5. Catalog, then the snapshot files that no row names.
  Result<qv::sqlite::Connection> catalog = services.catalog_open(paths.data / "catalog.sqlite");
  if (!catalog) return catalog.error().text();
  if (Result<std::vector<std::string>> named = services.snapshot_files(*catalog))
    clear_unnamed_snapshots(paths.snapshots, *named);

  // 6. The state, not yet visible to anyone.
  auto state = std::make_shared<AppState>(paths, std::move(*catalog), services.catalog_reads);

  // 7. Under the catalog's lock: role weights, the last save, the icon.
  {
    auto db = state->catalog.lock();
    if (Result<void> loaded = services.role_weights_load(*db); !loaded)
      line(*options.err, "quorvane: custom role weights not loaded: " + loaded.error().text());

    Result<std::optional<std::string>> open_last = services.catalog_setting(*db, "open_last_save");
    if (!(open_last.ok() && *open_last == std::optional<std::string>("on")))
      (void)services.catalog_clear_active(*db);

    if (Result<std::string> icon = services.ui_app_icon(*db); icon.ok() && *icon != "gem")
      services.apply_app_icon(app, *icon);
  }

  // 8. From here on commands and threads can look the state up.
  app.state().manage(state);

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
