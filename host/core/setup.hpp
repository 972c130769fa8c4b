// The setup hook: the host's own start-up, GUI-free. The shell calls it once
// on the main thread, after creating the main window and before serving the
// page. In order: the importer self-test when asked for (then the program
// exits), the data folder (moving the earlier edition's folder into place),
// the folders "snapshots" and "imports", the data folder's lock, the leftovers
// of an earlier run cleared, the catalog with the snapshot files it does not
// name set aside, AppState, the role-weight overrides, whether the last save
// stays open, the application icon, then AppState is registered and the
// history backfill, the saves watcher and an import asked for by the
// environment start. A process that finds the folder's lock held by another
// leaves the folder's files and the active snapshot as they are, and imports
// nothing until the lock is free (state.hpp).
//
// Environment (each counts as set when present, even empty):
//   QUORVANE_SELF_TEST        run the importer self-test, print its report, exit
//   QUORVANE_DATA_DIR         the data folder, used as given (empty: start-up fails)
//   QUORVANE_IMPORT_ON_START  a save to import once start-up has finished
// Without QUORVANE_DATA_DIR the data folder is $XDG_DATA_HOME/<identifier>,
// else ~/.local/share/<identifier>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/app_config.hpp"
#include "host/core/app_handle.hpp"
#include "host/core/environment.hpp"
#include "host/core/error.hpp"
#include "host/core/history_backfill.hpp"
#include "host/core/state.hpp"

namespace qv::host::setup {

// Everything the hook calls, each plugged in by the subsystem that owns it
// (standin_services() gives placeholders for the executable).
struct Services {
  // import::self_test: the report text.
  std::function<Result<std::string>(AppHandle&)> self_test;
  // catalog::open
  std::function<Result<qv::sqlite::Connection>(const std::filesystem::path& catalog_file)>
      catalog_open;
  // catalog::setting: the value, nothing when the key has no row.
  std::function<Result<std::optional<std::string>>(qv::sqlite::Connection&, std::string_view key)>
      catalog_setting;
  // catalog::clear_active
  std::function<Result<void>(qv::sqlite::Connection&)> catalog_clear_active;
  // catalog::ui_settings, its appIcon ("gem" or "lens").
  std::function<Result<std::string>(qv::sqlite::Connection&)> ui_app_icon;
  // catalog::snapshot_files: the file names that the catalog's snapshot rows name.
  std::function<Result<std::vector<std::string>>(qv::sqlite::Connection&)> snapshot_files;
  // role_weights::load
  std::function<Result<void>(qv::sqlite::Connection&)> role_weights_load;
  // apply_app_icon
  std::function<void(AppHandle&, std::string_view choice)> apply_app_icon;
  // watcher::spawn
  std::function<void(AppHandle&)> watcher_spawn;
  // import::start: the job id.
  std::function<Result<std::string>(AppHandle&, const std::filesystem::path& save, bool automatic)>
      import_start;
  // Registers the imports' settings (their stages) before any command runs,
  // so every import, from the start screen and the watcher too, runs them.
  std::function<void(AppHandle&)> import_config;
  // history::record: the number of rows written.
  std::function<Result<int64_t>(qv::sqlite::Connection&, const std::string& snapshot_id,
                                const std::filesystem::path& snapshot_file)>
      history_record;
  // The catalog reads of AppState's active-snapshot access.
  std::shared_ptr<const CatalogReads> catalog_reads;
  // Starts a detached thread (the backfill's); a failure stops the program.
  std::function<void(std::function<void()>)> spawn_thread = spawn_detached;

  static void spawn_detached(std::function<void()> body);
};

struct Options {
  Env env = process_env();
  std::string identifier = std::string(qv::config::IDENTIFIER);
  std::string former_identifier = std::string(qv::config::FORMER_IDENTIFIER);
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
  // Moves the earlier edition's folder (tests make it fail).
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename_folder = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        return ec;
      };
};

// How start-up ends when it does not fail: with the status to exit with (the
// self-test), or with the application running on.
struct Outcome {
  std::optional<int> exit_status;
};

// The self-test step on its own, which the shell can run before GTK starts:
// nothing when QUORVANE_SELF_TEST is not set; otherwise the report and a line
// break on the out stream and status 0, or "self-test failed: <text>" on the
// error stream and status 1.
std::optional<int> self_test_step(AppHandle& app, const Services& services, const Options& options);

// The hook. Its error is the text that stops the program ("Failed to setup
// app: {}" in the shell).
Expected<Outcome, std::string> run(AppHandle& app, const Services& services,
                                   const Options& options = {});

// The data folder: QUORVANE_DATA_DIR, or the application-data folder with the
// earlier edition's folder moved into place (a failed move is one line on
// the error stream).
Expected<std::filesystem::path, std::string> settle_data_folder(const Options& options);

// Clears what an unfinished import of this host left, and nothing else: in
// "imports" the work copies (a job id and ".fm"), in "snapshots" the staging
// files (extension "partial") with their SQLite companions. A symbolic link
// is removed as a link, its target never touched; a folder that is itself a
// link is not cleared at all; folders stay. A folder that can't be listed is
// the File variant; an entry that can't be read or deleted is skipped.
Result<void> clear_leftovers(const Paths& paths);

// Where start-up moves the snapshot files that no catalog row names.
inline constexpr std::string_view SET_ASIDE_FOLDER = "orphaned";

// After the catalog has opened: moves every regular file or link in
// "snapshots" that no row names (nor is a named file's "-journal", "-wal" or
// "-shm" companion, nor a staging file) into "snapshots/orphaned", keeping its
// name; it is never deleted. With no names at all (an empty catalog, or one
// that lost its content) nothing moves. A file whose name is taken there
// stays where it is; a failed move is skipped. One line on `err` says how
// many files were moved.
void set_aside_unnamed_snapshots(const std::filesystem::path& snapshots,
                                 const std::vector<std::string>& named, std::ostream& err);

// As the process ends: writes the catalog's write-ahead log back into
// "catalog.sqlite", so that file alone holds the whole catalog (a copy of it
// is a whole backup). Nothing happens before the state is registered; a
// failure is ignored.
void before_exit(AppHandle& app);

}  // namespace qv::host::setup
