// The one window and its web view. The window follows the compiled-in
// configuration (title, 1440 by 900, at least 1024 by 640, no maximum,
// placed by the window manager, the default icon). The web view serves the
// embedded page under quorvane://app/ with its policy, keeps the page's
// browser storage in "website-data" inside the data folder, lets only
// quorvane://app/ load in any frame, refuses new windows, and keeps only
// editing items in its context menu (and Inspect where developer tools are on).
// It draws as the machine allows (rendering.hpp) and recovers from its web
// process's end (page_recovery.hpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/asset_table.hpp"
#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host {
class Dispatcher;
}

namespace qv::host::gtk {

inline constexpr std::string_view SCHEME = "quorvane";
inline constexpr std::string_view PAGE_URL = "quorvane://app/";

// Whether a navigation to `uri` may load in the view.
bool navigation_allowed(std::string_view uri);

GtkWindow* create_main_window(GtkApplication* application);

struct WebViewOptions {
  const assets::AssetTable* page = nullptr;
  std::string_view policy;
  std::filesystem::path data_folder;
  bool developer_tools = false;
  // Empty: the embedded page; else this address (the development server).
  std::string url;
  // Where the page bridge hands the page's commands (null: none answers).
  Dispatcher* dispatcher = nullptr;
  // Tests only: WebKit's WebDriver may drive this view (its context allows
  // automation, the view is controlled by it and is the session's one
  // browsing context; closing that context closes the window).
  bool automation = false;
};

// Creates the view inside `window` with the page bridge and starts loading
// the page. The WebKitWebContext and the bridge are the view's own and go
// with it.
WebKitWebView* create_web_view(GtkAppHandle& app, GtkWindow* window, const WebViewOptions& options);

}  // namespace qv::host::gtk
