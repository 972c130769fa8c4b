/*
 * Fills the setup hook's service slots with the catalog's own operations. The lambdas capture
 * nothing and work on the connection passed to them, so they hold no state that could outlive a
 * catalog.
 */
#include "host/catalog/setup_services.hpp"

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/catalog/ui_settings.hpp"

namespace qv::host::catalog {

void plug_into(setup::Services& services) {
  services.catalog_open = [](const std::filesystem::path& file) { return open(file); };
  services.catalog_setting = [](qv::sqlite::Connection& db, std::string_view key) {
    return setting(db, key);
  };
  services.catalog_clear_active = [](qv::sqlite::Connection& db) { return clear_active(db); };
  // Reads the UI settings as a whole and hands on just the icon; a failed read passes its error
  // along.
  services.ui_app_icon = [](qv::sqlite::Connection& db) -> Result<std::string> {
    Result<UiSettings> settings = ui_settings(db);
    if (!settings) return std::move(settings).error();
    return std::move(settings->app_icon);
  };
  services.snapshot_files = [](qv::sqlite::Connection& db) { return snapshot_files(db); };
  services.catalog_reads = reads();
}

}  // namespace qv::host::catalog
