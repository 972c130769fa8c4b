// The window shell: start-up on a GtkApplication. The self-test runs first,
// with no display; then the display opens and the application registers as
// the one instance (a second launch brings the running window forward and
// exits 0). The builder's steps, in order: the native dialog facility,
// PendingUpdate (empty), the image clipboard, the dispatcher (whose update
// service holds the self-update facility). On activation the window is
// created, the hook runs, and only then is the web view created and the page
// loaded. Closing the window or Ctrl+Q ends the loop with status 0; an
// update's restart replaces the process (GtkAppHandle::restart).
//
// Fatal stops are one line on standard error and a non-zero status:
// "error while running Quorvane: <reason>", "Failed to setup app: <text>".
#pragma once

#include <functional>
#include <memory>

#include "host/core/asset_table.hpp"
#include "host/core/setup.hpp"
#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host {
class Dispatcher;
}

namespace qv::host::gtk {

struct ShellOptions {
  const assets::AssetTable* page = nullptr;
  // The setup hook's services; the shell puts the real apply_app_icon in.
  setup::Services services;
  setup::Options setup_options;
  // Makes the command dispatcher, which the page bridge hands every call to.
  std::function<std::unique_ptr<Dispatcher>(AppHandle&)> make_dispatcher;
  // The development server's address instead of the embedded page (empty: off).
  std::string dev_url;
  bool developer_tools = false;
  // Tests only: WebKit's WebDriver may drive the window (main_window.hpp).
  bool automation = false;
  // Runs once this process holds the application's unique name, before the
  // window: a second launch, which hands over to the running instance, never
  // runs it.
  std::function<void()> on_primary_start;
};

// Runs the application to its end; the process's exit status.
int run_shell(int argc, char** argv, ShellOptions options);

}  // namespace qv::host::gtk
