// The start screen's and the settings dialog's commands around imports: the
// saves folders and their listing, loading a save by dialog or by name,
// selecting, closing and reloading snapshots, the two on/off preferences,
// the overview and the snapshot storage. Served in front of the catalog
// area's other commands.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "host/core/environment.hpp"
#include "host/core/services/services.hpp"
#include "host/userdata/career.hpp"

namespace qv::host::saves {

class SaveCommands : public CatalogServiceForward {
 public:
  // `env` gives HOME; `career` reads the active snapshot's career.
  SaveCommands(std::shared_ptr<CatalogService> rest, Env env,
               userdata::CareerReader career = userdata::career);

  CommandResult overview(AppState& state) override;
  CommandResult snapshot_storage(AppState& state) override;
  CommandResult choose_and_import(AppHandle& app, AppState& state, DialogFacility& dialog) override;
  CommandResult select_snapshot(AppState& state, const std::string& id) override;
  CommandResult close_save(AppState& state) override;
  CommandResult reload_snapshot(AppHandle& app, AppState& state, const std::string& id) override;
  CommandResult set_auto_reload(AppState& state, bool enabled) override;
  CommandResult set_open_last_save(AppState& state, bool enabled) override;
  CommandResult saves_folder(AppState& state) override;
  CommandResult choose_saves_folder(AppHandle& app, AppState& state,
                                    DialogFacility& dialog) override;
  CommandResult reset_saves_folder(AppState& state) override;
  CommandResult import_from_folder(AppHandle& app, AppState& state, const std::string& name,
                                   std::optional<bool> cloud) override;

 private:
  // Where the dialogs start: the saves folder in use, when it exists.
  std::optional<std::filesystem::path> dialog_start(AppState& state) const;

  Env env_;
  userdata::CareerReader career_;
};

// Serves these commands in front of services.catalog.
void plug_commands(Services& services, Env env = process_env());

}  // namespace qv::host::saves
