/*
 * Finds the saves folder in use and lists the saves in it. The setting is checked against the disk
 * on each call, so a chosen folder that vanishes gives way to the default one and counts again
 * once it is back. The listing scans the saves folder, then the cloud folder if that applies,
 * marks files that a snapshot was imported from, and sorts both together, newest first.
 */
#include "host/saves/saves.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "host/base/first_column_texts.hpp"
#include "host/catalog/catalog.hpp"
#include "host/core/platform_paths.hpp"
#include "host/saves/path_rules.hpp"

namespace qv::host::saves {

namespace fs = std::filesystem;

namespace {

// The chosen folder, when the setting names one that exists.
std::optional<fs::path> custom_folder(const std::optional<std::string>& setting) {
  if (setting && names_folder(*setting)) return fs::path(*setting);
  return std::nullopt;
}

// A failed read counts as no setting here. The listing reads the setting itself beforehand, so
// there the failure is reported.
std::optional<std::string> setting_or_none(qv::sqlite::Connection& catalog) {
  Result<std::optional<std::string>> value = catalog::setting(catalog, SETTING);
  return value ? *value : std::nullopt;
}

// The text after the last dot, when the name has one that is not its first
// character.
bool fm_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         name.compare(dot + 1, std::string::npos, "fm") == 0;
}

int64_t epoch_seconds(fs::file_time_type time) {
  // The file clock may have another epoch than the system clock, so the time is converted before
  // its seconds are counted. Times before 1970 become 0: -5 gives 0.
  auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

// Appends to `out`, so two folders can share one list. A folder that can't be opened adds nothing
// and is no error.
void scan(const fs::path& dir, bool cloud, const std::vector<std::string>& known,
          std::vector<FolderSave>& out) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::directory_entry& entry = *it;
    std::error_code entry_error;
    // Looks at the entry itself without following links, so a link to a save is left out, as are
    // folders named like one.
    fs::file_status status = fs::symlink_status(entry.path(), entry_error);
    if (entry_error || !fs::is_regular_file(status)) continue;
    std::string raw_name = entry.path().filename().native();
    if (!fm_extension(raw_name)) continue;
    // A file can vanish between the directory read and these calls; it is then skipped and the
    // rest still listed.
    fs::file_time_type time = fs::last_write_time(entry.path(), entry_error);
    if (entry_error) continue;
    uintmax_t size = fs::file_size(entry.path(), entry_error);
    if (entry_error) continue;
    // Built from the raw name, not the display text, in which invalid bytes are replaced and would
    // no longer match the stored path.
    std::string joined = (dir / raw_name).native();
    bool loaded = std::any_of(known.begin(), known.end(),
                              [&](const std::string& path) { return same_path(path, joined); });
    out.push_back({display_text(raw_name), epoch_seconds(time), size, loaded, cloud});
  }
}

}  // namespace

bool names_folder(const fs::path& path) {
  std::error_code error;
  // With the error code passed, a missing or unreadable path doesn't throw; its status is simply
  // not a directory.
  return fs::is_directory(fs::status(path, error));
}

std::optional<fs::path> folder(qv::sqlite::Connection& catalog, const Env& env) {
  if (std::optional<fs::path> chosen = custom_folder(setting_or_none(catalog))) return chosen;
  std::optional<std::string> home = platform_paths::home(env);
  if (!home) return std::nullopt;
  return platform_paths::saves_folder(*home);
}

std::optional<fs::path> cloud_folder(qv::sqlite::Connection& catalog, const Env& env) {
  if (custom_folder(setting_or_none(catalog))) return std::nullopt;
  std::optional<std::string> home = platform_paths::home(env);
  if (!home) return std::nullopt;
  fs::path cloud = platform_paths::cloud_saves_folder(*home);
  if (!names_folder(cloud)) return std::nullopt;
  return cloud;
}

Result<SavesFolder> list(qv::sqlite::Connection& catalog, const Env& env) {
  Result<std::optional<std::string>> setting = catalog::setting(catalog, SETTING);
  if (!setting) return std::move(setting).error();
  SavesFolder out;
  out.custom = custom_folder(*setting).has_value();

  std::optional<fs::path> saves_dir = folder(catalog, env);
  // Without a chosen folder and HOME the listing stays empty, with no path, and the snapshots
  // aren't read.
  if (!saves_dir) return out;

  Result<std::vector<std::string>> known = capture([&] {
    auto stmt =
        catalog.prepare("SELECT DISTINCT source_path FROM snapshots WHERE source_path IS NOT NULL");
    return first_column_texts(stmt);
  });
  if (!known) return std::move(known).error();

  // The saves folder is scanned first; the stable sort keeps it ahead of the cloud folder when
  // time and name are equal.
  scan(*saves_dir, false, *known, out.saves);
  if (std::optional<fs::path> cloud = cloud_folder(catalog, env))
    scan(*cloud, true, *known, out.saves);

  std::stable_sort(out.saves.begin(), out.saves.end(),
                   [](const FolderSave& a, const FolderSave& b) {
                     if (a.modified != b.modified) return a.modified > b.modified;
                     // std::string compares as unsigned bytes, the shorter first on a prefix.
                     return a.name < b.name;
                   });

  // The path is given even if the folder is missing, so that it can still be shown; `exists` tells
  // the two cases apart.
  out.path = shorten_home(display_text(*saves_dir), platform_paths::home(env));
  out.exists = names_folder(*saves_dir);
  return out;
}

void to_json(nlohmann::ordered_json& out, const FolderSave& save) {
  out = nlohmann::ordered_json{{"name", save.name},
                               {"modified", save.modified},
                               {"bytes", save.bytes},
                               {"loaded", save.loaded},
                               {"cloud", save.cloud}};
}

void to_json(nlohmann::ordered_json& out, const SavesFolder& folder) {
  out = nlohmann::ordered_json::object();
  // A missing path is written as null, so the key is present either way.
  out["path"] =
      folder.path ? nlohmann::ordered_json(*folder.path) : nlohmann::ordered_json(nullptr);
  out["custom"] = folder.custom;
  out["exists"] = folder.exists;
  out["saves"] = folder.saves;
}

}  // namespace qv::host::saves
