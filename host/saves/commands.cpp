/*
 * Serves the commands for opening, switching, reloading and importing saves, with their settings
 * and the saves folder, in front of the catalogue service it wraps. Choosing a file, reloading a
 * snapshot and importing from the folder each find a path first and then meet in start_import.
 * Shared state is the catalogue database behind its lock; the lock is let go before a dialog is
 * shown, an import is started or the active snapshot is reset. Keep that order when adding a
 * command.
 */
#include "host/saves/commands.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/core/dialogs.hpp"
#include "host/core/state.hpp"
#include "host/core/task_runtime.hpp"
#include "host/import/job.hpp"
#include "host/saves/path_rules.hpp"
#include "host/saves/saves.hpp"

namespace qv::host::saves {

namespace fs = std::filesystem;

namespace {

// Both keys are written by the setters through store_flag and read back in overview, so the two
// sides must share them.
constexpr std::string_view AUTO_RELOAD = "auto_reload";
constexpr std::string_view OPEN_LAST_SAVE = "open_last_save";

AppError dialog_error(std::string message) {
  return AppError::coded("DIALOG", std::move(message));
}
AppError unknown_snapshot() {
  return AppError::coded("NOT_FOUND", "Unknown snapshot");
}

// Replies with the text import::start gives back once the import is under way; a refusal to start
// is the command's error.
CommandResult start_import(AppHandle& app, const fs::path& save) {
  Result<std::string> started = import::start(app, save, false);
  if (!started) return std::move(started).error();
  return Json(*started);
}

// Shows a dialog from the blocking pool, holding no lock: the chosen path,
// nothing for no choice, or the dialog's error.
Result<std::optional<fs::path>> ask(const std::function<DialogAnswer()>& call,
                                    std::string_view wait_failed) {
  // A cancelled dialog is a success holding no path, which callers answer with null; only a failed
  // dialog or a location that is not local becomes an error.
  DialogAnswer answer = run_dialog(TaskRuntime::global(), call);
  switch (answer.kind) {
    case DialogAnswer::Kind::cancelled:
      return std::optional<fs::path>();
    case DialogAnswer::Kind::failed:
      return dialog_error(std::string(wait_failed));
    case DialogAnswer::Kind::not_local:
      return dialog_error("That location cannot be read");
    case DialogAnswer::Kind::path:
      break;
  }
  return std::optional<fs::path>(answer.path);
}

// Drops a remembered folder that no longer names one, so the dialog opens without a starting
// place.
std::optional<fs::path> existing(std::optional<fs::path> folder) {
  if (folder && names_folder(*folder)) return folder;
  return std::nullopt;
}

bool regular_file(const fs::path& path) {
  std::error_code error;
  // Follows links, and the error-code form makes a missing or unreadable path plain false instead
  // of an exception.
  return fs::is_regular_file(fs::status(path, error));
}

// One plain file name ending ".fm", so that the joined path lies directly in
// the folder.
bool plain_save_name(std::string_view name) {
  // "../a.fm" fails on its slash and "a.FM" on its case, while ".fm" alone passes. The length test
  // comes first because substr would throw on a shorter name.
  return name.find_first_of("/\\:") == std::string_view::npos && name.size() >= 3 &&
         name.substr(name.size() - 3) == ".fm";
}

bool has_extension(const std::string& name, std::string_view extension) {
  // Looks at the last dot only: "a.sqlite" matches, "a.sqlite-wal" does not, and ".sqlite" counts
  // as a name without an extension.
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         std::string_view(name).substr(dot + 1) == extension;
}

Result<void> store_flag(AppState& state, std::string_view key, bool enabled) {
  auto db = state.catalog.lock();
  // Stored as the words overview compares with; another spelling would read there as the flag's
  // default.
  return catalog::set_setting(*db, key, enabled ? "on" : "off");
}

// The caller holds the catalogue lock, so a folder setting it has just changed is listed before
// another command can alter it.
CommandResult listing(qv::sqlite::Connection& db, const Env& env) {
  Result<SavesFolder> listed = list(db, env);
  if (!listed) return std::move(listed).error();
  return Json(*listed);
}

}  // namespace

SaveCommands::SaveCommands(std::shared_ptr<CatalogService> rest, Env env,
                           userdata::CareerReader career)
    : CatalogServiceForward(std::move(rest)), env_(std::move(env)), career_(std::move(career)) {}

CommandResult SaveCommands::overview(AppState& state) {
  // Held for the whole reply, so the snapshots, the active id and the settings come from one state
  // of the catalogue.
  auto db = state.catalog.lock();
  Result<Json> out = capture([&]() -> Result<Json> {
    // Latest game date first; snapshots of the same date go by the most recent import.
    auto stmt = db->prepare("SELECT * FROM snapshots ORDER BY game_date DESC, imported_at DESC");
    std::vector<catalog::SnapshotInfo> snapshots;
    while (stmt.step()) {
      Result<catalog::SnapshotInfo> info = catalog::row_to_info(stmt);
      if (!info) return std::move(info).error();
      snapshots.push_back(std::move(*info));
    }
    Result<std::optional<std::string>> active_id = catalog::active_id(*db);
    if (!active_id) return std::move(active_id).error();

    // Points into the snapshots vector, which must not grow from here on. An active id that
    // matches no row leaves it null, and the reply then shows no active save, career or followed
    // file.
    const catalog::SnapshotInfo* active = nullptr;
    if (*active_id) {
      for (const catalog::SnapshotInfo& info : snapshots) {
        if (info.id == **active_id) {
          active = &info;
          break;
        }
      }
    }
    Json following = nullptr;
    if (active && active->source_path) {
      if (std::optional<std::string> name = file_name(*active->source_path)) {
        // A file name on disk may hold bytes that are not UTF-8, which the JSON library refuses to
        // write by default.
        following = qv::utf8::decode_lossy(*name);
      }
    }
    Json career = nullptr;
    if (active && active->career_id) {
      Result<std::optional<userdata::Career>> read = career_(*db, *active->career_id);
      if (!read) return std::move(read).error();
      // A career id whose career is not found leaves the null in place; only a failed read is an
      // error.
      if (*read) career = **read;
    }
    bool importing =
        state.job.with([](const std::optional<JobHandle>& job) { return job.has_value(); });
    Result<std::optional<std::string>> auto_reload = catalog::setting(*db, AUTO_RELOAD);
    if (!auto_reload) return std::move(auto_reload).error();
    Result<std::optional<std::string>> open_last = catalog::setting(*db, OPEN_LAST_SAVE);
    if (!open_last) return std::move(open_last).error();

    Json reply = Json::object();
    reply["active"] = active ? catalog::to_json(*active) : Json(nullptr);
    reply["career"] = std::move(career);
    reply["snapshots"] = Json::array();
    for (const catalog::SnapshotInfo& info : snapshots)
      reply["snapshots"].push_back(catalog::to_json(info));
    reply["importing"] = importing;
    // The defaults differ when nothing is stored: auto reload is on unless "off" was saved,
    // opening the last save is off unless "on" was.
    reply["autoReload"] = *auto_reload != std::optional<std::string>("off");
    reply["openLastSave"] = *open_last == std::optional<std::string>("on");
    reply["following"] = std::move(following);
    return reply;
  });
  return out;
}

CommandResult SaveCommands::snapshot_storage(AppState& state) {
  std::error_code error;
  // A folder that cannot be opened, a missing one included, is an error and not a count of zero.
  fs::directory_iterator it(state.paths.snapshots, error);
  if (error) return AppError(error);
  uint64_t count = 0;
  uint64_t bytes = 0;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;  // an entry that cannot be read ends nothing but itself
    std::string name = it->path().filename().native();
    if (!has_extension(name, "sqlite")) continue;
    // Counted before its size is read, so a file whose size cannot be had still counts, with no
    // bytes added.
    ++count;
    struct stat meta {};
    // lstat measures a link itself, not the file it leads to.
    if (::lstat(it->path().c_str(), &meta) == 0) bytes += static_cast<uint64_t>(meta.st_size);
  }
  Json reply = Json::object();
  reply["count"] = count;
  reply["bytes"] = bytes;
  return reply;
}

std::optional<fs::path> SaveCommands::dialog_start(AppState& state) const {
  // The lock ends with this function, so the dialog the caller opens next does not block other
  // catalogue users.
  auto db = state.catalog.lock();
  return existing(folder(*db, env_));
}

CommandResult SaveCommands::choose_and_import(AppHandle& app, AppState& state,
                                              DialogFacility& dialog) {
  std::optional<fs::path> start = dialog_start(state);
  OpenFileRequest request{"Load saved game", {{"Football Manager save", {"fm"}}}, start};
  Result<std::optional<fs::path>> chosen =
      ask([&] { return dialog.open_file(request); }, "The file chooser closed unexpectedly");
  if (!chosen) return std::move(chosen).error();
  // Closing the chooser without a choice is a normal outcome: null, and no import.
  if (!*chosen) return Json(nullptr);
  return start_import(app, **chosen);
}

CommandResult SaveCommands::select_snapshot(AppState& state, const std::string& id) {
  {
    auto db = state.catalog.lock();
    Result<std::optional<catalog::SnapshotInfo>> found = catalog::find_by_id(*db, id);
    if (!found) return std::move(found).error();
    // Checked before the id is stored, so the active setting is not pointed at a snapshot the
    // catalogue lacks.
    if (!*found) return unknown_snapshot();
    Result<void> set = catalog::set_active(*db, id);
    if (!set) return std::move(set).error();
  }
  // Comes after the new id is stored and the lock released. An earlier return skips it, so a
  // failed switch leaves the open snapshot as it was.
  state.reset_active();
  return Json(nullptr);
}

CommandResult SaveCommands::close_save(AppState& state) {
  {
    auto db = state.catalog.lock();
    Result<void> cleared = catalog::clear_active(*db);
    if (!cleared) return std::move(cleared).error();
  }
  // As in select_snapshot, the open snapshot is dropped only once the catalogue no longer names
  // it.
  state.reset_active();
  return Json(nullptr);
}

CommandResult SaveCommands::reload_snapshot(AppHandle& app, AppState& state,
                                            const std::string& id) {
  // The lambda confines the lock to the lookup, leaving the file check and the import start
  // outside it.
  Result<std::optional<catalog::SnapshotInfo>> found = [&] {
    auto db = state.catalog.lock();
    return catalog::find_by_id(*db, id);
  }();
  if (!found) return std::move(found).error();
  if (!*found) return unknown_snapshot();
  const std::optional<std::string>& source = (*found)->source_path;
  // A snapshot without a recorded path and one whose file has moved get the same answer, and no
  // import is started.
  if (!source || !regular_file(*source)) {
    return AppError::coded("MISSING",
                           "That save isn't where it was last loaded from. Choose it again.");
  }
  return start_import(app, *source);
}

CommandResult SaveCommands::set_auto_reload(AppState& state, bool enabled) {
  Result<void> stored = store_flag(state, AUTO_RELOAD, enabled);
  if (!stored) return std::move(stored).error();
  return Json(nullptr);
}

CommandResult SaveCommands::set_open_last_save(AppState& state, bool enabled) {
  Result<void> stored = store_flag(state, OPEN_LAST_SAVE, enabled);
  if (!stored) return std::move(stored).error();
  return Json(nullptr);
}

CommandResult SaveCommands::saves_folder(AppState& state) {
  auto db = state.catalog.lock();
  return listing(*db, env_);
}

CommandResult SaveCommands::choose_saves_folder(AppHandle&, AppState& state,
                                                DialogFacility& dialog) {
  std::optional<fs::path> start = dialog_start(state);
  OpenFolderRequest request{"Choose your saves folder", start};
  Result<std::optional<fs::path>> chosen =
      ask([&] { return dialog.open_folder(request); }, "The folder chooser closed unexpectedly");
  if (!chosen) return std::move(chosen).error();
  if (!*chosen) return Json(nullptr);

  // Taken only now, after the dialog, which may stay open for as long as the user likes.
  auto db = state.catalog.lock();
  // Tested before storing, so a folder that cannot be read leaves the earlier setting untouched.
  if (!names_folder(**chosen)) {
    return AppError::coded("INVALID_SETTING", "That folder cannot be read");
  }
  Result<void> stored = catalog::set_setting(*db, SETTING, display_text(**chosen));
  if (!stored) return std::move(stored).error();
  return listing(*db, env_);
}

CommandResult SaveCommands::reset_saves_folder(AppState& state) {
  auto db = state.catalog.lock();
  Result<void> deleted = capture([&] {
    // Removes the row instead of storing a blank, so the folder lookup sees no choice at all.
    // Deleting a row that isn't there also succeeds.
    auto stmt = db->prepare("DELETE FROM settings WHERE key = ?1");
    stmt.bind(1, SETTING);
    stmt.step();
  });
  if (!deleted) return std::move(deleted).error();
  return listing(*db, env_);
}

CommandResult SaveCommands::import_from_folder(AppHandle& app, AppState& state,
                                               const std::string& name, std::optional<bool> cloud) {
  fs::path save;
  {
    auto db = state.catalog.lock();
    std::optional<fs::path> dir =
        cloud.value_or(false) ? cloud_folder(*db, env_) : folder(*db, env_);
    if (!dir) return AppError::coded("MISSING", "No saves folder");
    save = *dir / name;
    // The name is judged before the disk is touched. That matters because joining an absolute name
    // such as "/x.fm" would replace the folder altogether; the slash check turns it away.
    if (!plain_save_name(name) || !regular_file(save)) {
      return AppError::coded("MISSING", "That save is no longer in the folder");
    }
  }
  return start_import(app, save);
}

void plug_commands(Services& services, Env env) {
  // The catalogue service already in place is moved into the wrapper, so it must be plugged in
  // before this call.
  services.catalog = std::make_shared<SaveCommands>(std::move(services.catalog), std::move(env));
}

}  // namespace qv::host::saves
