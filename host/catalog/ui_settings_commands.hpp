// The commands ui_settings and set_ui_settings, served by the catalog in
// front of whatever serves the catalog area's other commands (their own
// subsystems, or the dispatcher's stand-ins until those exist).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "host/catalog/ui_settings.hpp"
#include "host/core/services/services.hpp"

namespace qv::host::catalog {

// Puts the application icon named by appIcon on the application ("lens"),
// or restores the application's own icon (anything else); returns at once.
using IconSetter = std::function<void(AppHandle& app, std::string_view app_icon)>;

class UiSettingsCommands : public CatalogServiceForward {
 public:
  UiSettingsCommands(std::shared_ptr<CatalogService> rest, IconSetter apply_icon,
                     StatKeyLookup stat_known = no_stat_keys);

  // The twenty settings, read under the catalog lock.
  CommandResult ui_settings(AppState& state) override;
  // Checks and writes the settings, prunes every source save to the new
  // snapshotsKept under the catalog lock, then deletes the pruned files and
  // sets the icon. Replies null.
  CommandResult set_ui_settings(AppHandle& app, AppState& state,
                                const UiSettings& settings) override;

 private:
  IconSetter apply_icon_;
  StatKeyLookup stat_known_;
};

// Serves the two commands in front of services.catalog.
void plug_commands(Services& services, IconSetter apply_icon,
                   StatKeyLookup stat_known = no_stat_keys);

}  // namespace qv::host::catalog
