// The commands of the snapshot catalog and the import pipeline: the catalog's
// overview and settings, snapshot selection, imports and the saves folder.
#pragma once

#include <optional>
#include <string>

#include "host/shell/services/records.hpp"

namespace qv::host {

// The interface holds no data: state, dialogs and the application handle arrive with each call.
// Only methods that are passed an AppHandle can emit events or post main-thread work through their
// arguments.
class CatalogService {
 public:
  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~CatalogService() = default;
  virtual CommandResult overview(AppState& state) = 0;
  virtual CommandResult choose_and_import(AppHandle& app, AppState& state,
                                          DialogFacility& dialog) = 0;
  virtual CommandResult cancel_import(AppState& state) = 0;
  virtual CommandResult select_snapshot(AppState& state, const std::string& id) = 0;
  virtual CommandResult set_auto_reload(AppState& state, bool enabled) = 0;
  virtual CommandResult set_open_last_save(AppState& state, bool enabled) = 0;
  virtual CommandResult close_save(AppState& state) = 0;
  // In the saves test, the command of this name replies with a job id, and an unchanged save
  // finishes as a duplicate with the same snapshot id.
  virtual CommandResult reload_snapshot(AppHandle& app, AppState& state, const std::string& id) = 0;
  virtual CommandResult ui_settings(AppState& state) = 0;
  virtual CommandResult set_ui_settings(AppHandle& app, AppState& state,
                                        const UiSettings& settings) = 0;
  virtual CommandResult saves_folder(AppState& state) = 0;
  virtual CommandResult choose_saves_folder(AppHandle& app, AppState& state,
                                            DialogFacility& dialog) = 0;
  virtual CommandResult reset_saves_folder(AppState& state) = 0;
  // An empty cloud is distinct from false, so an implementation can tell an omitted value from a
  // refusal.
  virtual CommandResult import_from_folder(AppHandle& app, AppState& state, const std::string& name,
                                           std::optional<bool> cloud) = 0;
  virtual CommandResult snapshot_storage(AppState& state) = 0;
};

}  // namespace qv::host
