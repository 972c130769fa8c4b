// The in-process window harness: the real shell window and web view on an
// asset table of the test's choosing, driven from a GoogleTest program under
// Xvfb (run_window_test.sh). It runs script in the page and waits for its
// result by turning the GLib main loop on the test's thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/asset_table.hpp"
#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host {
class Dispatcher;
}

namespace qv::testing {

class WindowHarness {
 public:
  struct Options {
    const qv::host::assets::AssetTable* page = nullptr;
    std::string policy;  // empty: the configured policy
    std::filesystem::path data_folder;
    // Where the page's commands go (null: none answers).
    qv::host::Dispatcher* dispatcher = nullptr;
    // Another address instead of the embedded page, which the navigation
    // policy then lets load instead of quorvane://app/.
    std::string url;
    // Script run at document start in every frame of every page, before the
    // page's own (to record what happens while it loads).
    std::string init_script;
  };

  // Opens the window and waits until the page has loaded. `make_dispatcher`
  // gives the page bridge its dispatcher on the harness's own handle, before
  // the page loads (Options::dispatcher then counts for nothing).
  explicit WindowHarness(Options options,
                         const std::function<qv::host::Dispatcher*(qv::host::gtk::GtkAppHandle&)>&
                             make_dispatcher = nullptr);
  ~WindowHarness();
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;

  // Runs `body` as the body of an async function in the page and answers its
  // value as JSON; nothing when it threw or did not finish in time.
  std::optional<nlohmann::json> eval(const std::string& body,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Turns the main loop until `done` holds or the time is up; whether it held.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void pump_for(std::chrono::milliseconds time);

  std::string uri() const;
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  qv::host::gtk::GtkAppHandle& app() { return *app_; }
  // The X window's id, for xprop.
  unsigned long xid() const;

 private:
  std::unique_ptr<qv::host::gtk::GtkAppHandle> app_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// Whether a display can be opened (the harness's tests skip otherwise).
bool display_available();

// Registers an AppState over `data` (its folders and a fresh catalog) in the
// handle's managed state, as the application builder does.
void manage_app_state(qv::host::gtk::GtkAppHandle& app, const std::filesystem::path& data);

// A picture of the window in `name` under QV_TEST_OUTPUT (the temporary
// folder without it), taken while the main loop turns; its path.
std::filesystem::path screenshot(WindowHarness& window, const std::string& name);

}  // namespace qv::testing
