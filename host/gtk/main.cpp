// The host executable: the window shell with the embedded page, the setup
// hook's services and the command dispatcher, each area served by its own
// implementation or, until it lands, its stand-in (services/executable.hpp).
#include <string_view>

#include "host/app/executable.hpp"
#include "host/core/dispatcher.hpp"
#include "host/gtk/app_icon.hpp"
#include "host/gtk/gtk_app_handle.hpp"
#include "host/gtk/shell.hpp"
#include "host/updates/install.hpp"
#include "host/updates/settings.hpp"
#include "quorvane/app_config_values.hpp"

int main(int argc, char** argv) {
  qv::host::updates::Settings update_settings = qv::host::updates::built_in_settings();
#ifdef QV_AUTOMATION
  // Test builds: the site, the key and a CA file may come from the
  // environment, so the window can be tested against a loopback server.
  update_settings = qv::host::updates::with_test_site(std::move(update_settings));
#endif
  qv::host::gtk::ShellOptions options;
  // What an update left beside this installation: the tree it replaced, or
  // the staging folder of an install that was cut off. Only the instance
  // that holds the application's name clears them: a second launch must not
  // remove the staging folder of an install that the running one is making.
  options.on_primary_start = [root = update_settings.install_root] {
    if (auto installed = qv::host::updates::installable_root(root))
      qv::host::updates::remove_leftovers(*installed);
  };
  options.page = &qv::host::assets::embedded_page();
  options.services = qv::host::executable_setup_services();
  options.make_dispatcher = [update_settings](qv::host::AppHandle& app) {
    auto icon = [](qv::host::AppHandle& handle, std::string_view choice) {
      // The window's dispatcher runs on the shell's own handle.
      if (auto* gtk_handle = dynamic_cast<qv::host::gtk::GtkAppHandle*>(&handle)) {
        qv::host::gtk::apply_app_icon(*gtk_handle, choice);
      }
    };
    return std::make_unique<qv::host::Dispatcher>(
        app, qv::host::executable_services(icon, update_settings));
  };
#ifdef QV_DEV_SERVER
  options.dev_url = std::string(qv::config::DEV_URL);
#endif
#ifndef NDEBUG
  options.developer_tools = true;
#endif
#ifdef QV_AUTOMATION
  // Test builds: `--automation` lets WebKit's WebDriver drive the window.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
#endif
  return qv::host::gtk::run_shell(argc, argv, std::move(options));
}
