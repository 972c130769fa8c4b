/*
 * Serves the settings dialog's read and save commands and carries out what a save implies.
 * UiSettingsCommands wraps the catalog service already in place and hands it to its base class. A
 * save stores the settings, prunes surplus snapshot rows, deletes their files and then applies the
 * icon, in that order.
 */
#include "host/catalog/ui_settings_commands.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/base/first_column_texts.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/core/state.hpp"

namespace qv::host::catalog {

namespace {

// Snapshot rows name files inside the snapshots folder; a name that would
// reach outside it is never deleted.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Prunes path by path because the kept count applies to each source, not to the catalog as a
// whole.
Result<std::vector<std::string>> prune_every_source(qv::sqlite::Connection& db, uint32_t kept) {
  Result<std::vector<std::string>> paths = capture([&] {
    auto stmt =
        db.prepare("SELECT DISTINCT source_path FROM snapshots WHERE source_path IS NOT NULL");
    return first_column_texts(stmt);
  });
  if (!paths) return paths;
  std::vector<std::string> files;
  for (const std::string& path : *paths) {
    Result<std::vector<std::string>> pruned = prune(db, path, kept);
    if (!pruned) return pruned;
    files.insert(files.end(), pruned->begin(), pruned->end());
  }
  return files;
}

}  // namespace

UiSettingsCommands::UiSettingsCommands(std::shared_ptr<CatalogService> rest, IconSetter apply_icon,
                                       StatKeyLookup stat_known)
    : CatalogServiceForward(std::move(rest)),
      apply_icon_(std::move(apply_icon)),
      stat_known_(std::move(stat_known)) {}

CommandResult UiSettingsCommands::ui_settings(AppState& state) {
  Result<UiSettings> settings = [&] {
    auto db = state.catalog.lock();
    return catalog::ui_settings(*db, stat_known_);
  }();
  if (!settings) return std::move(settings).error();
  return to_json(*settings);
}

CommandResult UiSettingsCommands::set_ui_settings(AppHandle& app, AppState& state,
                                                  const UiSettings& settings) {
  // The end of the lambda releases the catalog before files are deleted and the icon is set. The
  // count given to the pruning is 1 to 10, since the save has checked it.
  Result<std::vector<std::string>> pruned = [&]() -> Result<std::vector<std::string>> {
    auto db = state.catalog.lock();
    Result<void> written = catalog::set_ui_settings(*db, settings, stat_known_);
    if (!written) return std::move(written).error();
    return prune_every_source(*db, settings.snapshots_kept);
  }();
  if (!pruned) return std::move(pruned).error();

  // The rows are already gone, so a failed deletion leaves an unused file, not a row that names a
  // missing one.
  for (const std::string& file : *pruned) {
    if (!plain_file_name(file)) continue;
    std::error_code ignored;  // a file that cannot be deleted is left behind
    std::filesystem::remove(state.paths.snapshots / file, ignored);
  }
  if (apply_icon_) apply_icon_(app, settings.app_icon);
  return Json(nullptr);
}

// Call this once services.catalog is set: that service moves into the wrapper, which takes its
// place.
void plug_commands(Services& services, IconSetter apply_icon, StatKeyLookup stat_known) {
  services.catalog = std::make_shared<UiSettingsCommands>(
      std::move(services.catalog), std::move(apply_icon), std::move(stat_known));
}

}  // namespace qv::host::catalog
