// The commands of the snapshot catalog and the import pipeline: the catalog's
// overview and settings, snapshot selection, imports and the saves folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/core/services/records.hpp"

namespace qv::host {

// The commands are all pure virtual, so a class must supply every one before it can be created.
// State, app handle and dialogs arrive with the calls instead of being held here, and each command
// answers with a CommandResult. A command added here also needs a forwarder in
// CatalogServiceForward, or the classes derived from that one stay abstract until they define it
// themselves.
class CatalogService {
 public:
  // Virtual so that deleting an implementation through this type runs its own destructor.
  virtual ~CatalogService() = default;
  virtual CommandResult overview(AppState& state) = 0;
  virtual CommandResult choose_and_import(AppHandle& app, AppState& state,
                                          DialogFacility& dialog) = 0;
  virtual CommandResult cancel_import(AppState& state) = 0;
  virtual CommandResult select_snapshot(AppState& state, const std::string& id) = 0;
  virtual CommandResult set_auto_reload(AppState& state, bool enabled) = 0;
  virtual CommandResult set_open_last_save(AppState& state, bool enabled) = 0;
  virtual CommandResult close_save(AppState& state) = 0;
  virtual CommandResult reload_snapshot(AppHandle& app, AppState& state, const std::string& id) = 0;
  virtual CommandResult ui_settings(AppState& state) = 0;
  virtual CommandResult set_ui_settings(AppHandle& app, AppState& state,
                                        const UiSettings& settings) = 0;
  virtual CommandResult saves_folder(AppState& state) = 0;
  virtual CommandResult choose_saves_folder(AppHandle& app, AppState& state,
                                            DialogFacility& dialog) = 0;
  virtual CommandResult reset_saves_folder(AppState& state) = 0;
  // cloud has three states: true, false and not given. An implementation has to handle the last
  // one itself.
  virtual CommandResult import_from_folder(AppHandle& app, AppState& state, const std::string& name,
                                           std::optional<bool> cloud) = 0;
  virtual CommandResult snapshot_storage(AppState& state) = 0;
};

// Serves every command by handing it to `rest`: an area that serves some of
// the catalog's commands derives from it and overrides only those.
class CatalogServiceForward : public CatalogService {
 public:
  // rest must not be null, since every forwarder calls through it unchecked. It may itself be a
  // forwarder, so several areas can be stacked, each taking the commands it overrides and passing
  // on the others.
  explicit CatalogServiceForward(std::shared_ptr<CatalogService> rest) : rest_(std::move(rest)) {}

  // Calls travel one way: when rest_ runs one of its own commands internally, that call does not
  // come back to an override in the class derived from this one.
  CommandResult overview(AppState& state) override { return rest_->overview(state); }
  CommandResult choose_and_import(AppHandle& app, AppState& state,
                                  DialogFacility& dialog) override {
    return rest_->choose_and_import(app, state, dialog);
  }
  CommandResult cancel_import(AppState& state) override { return rest_->cancel_import(state); }
  CommandResult select_snapshot(AppState& state, const std::string& id) override {
    return rest_->select_snapshot(state, id);
  }
  CommandResult set_auto_reload(AppState& state, bool enabled) override {
    return rest_->set_auto_reload(state, enabled);
  }
  CommandResult set_open_last_save(AppState& state, bool enabled) override {
    return rest_->set_open_last_save(state, enabled);
  }
  CommandResult close_save(AppState& state) override { return rest_->close_save(state); }
  CommandResult reload_snapshot(AppHandle& app, AppState& state, const std::string& id) override {
    return rest_->reload_snapshot(app, state, id);
  }
  CommandResult ui_settings(AppState& state) override { return rest_->ui_settings(state); }
  CommandResult set_ui_settings(AppHandle& app, AppState& state,
                                const UiSettings& settings) override {
    return rest_->set_ui_settings(app, state, settings);
  }
  CommandResult saves_folder(AppState& state) override { return rest_->saves_folder(state); }
  CommandResult choose_saves_folder(AppHandle& app, AppState& state,
                                    DialogFacility& dialog) override {
    return rest_->choose_saves_folder(app, state, dialog);
  }
  CommandResult reset_saves_folder(AppState& state) override {
    return rest_->reset_saves_folder(state);
  }
  // An absent cloud value is passed on as absent, not turned into false.
  CommandResult import_from_folder(AppHandle& app, AppState& state, const std::string& name,
                                   std::optional<bool> cloud) override {
    return rest_->import_from_folder(app, state, name, cloud);
  }
  CommandResult snapshot_storage(AppState& state) override {
    return rest_->snapshot_storage(state);
  }

 private:
  // Private, so a derived class reaches the next service through the base version of a method, for
  // example CatalogServiceForward::overview(state). The shared pointer keeps that service alive at
  // least as long as this object.
  std::shared_ptr<CatalogService> rest_;
};

}  // namespace qv::host
