// The page's bridge to the host (web/BRIDGE.md). A user script, injected at
// document start into the top frame of quorvane://app/ pages only, defines the
// one global __QUORVANE_BRIDGE__; its calls reach the host through one script
// message handler with reply. A call names a host command or one of the
// shell's operations (page_access.hpp) and carries its arguments as JSON text,
// which the dispatcher parses once, or as raw bytes when the page gave an
// ArrayBuffer or typed array. The answer comes back as an envelope that the
// user script turns into a resolved or rejected promise; answers are finished
// on the main thread in the order the commands complete. A message from a page
// not served under quorvane://app/ is refused.
//
// Events: the application handle queues each emitted event for the main
// thread, where the bridge hands its JSON text to the page's listeners of that
// name by calling a function with the event name and the text as arguments;
// no payload is ever spliced into script.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>

#include "host/core/dispatcher.hpp"
#include "host/gtk/gtk_app_handle.hpp"
#include "host/gtk/window_theme.hpp"

namespace qv::host::gtk {

class PageBridge {
 public:
  // `dispatcher` may be null: every command then answers "not found".
  PageBridge(GtkAppHandle& app, Dispatcher* dispatcher);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the user script and the message handler; before the view exists.
  void install(WebKitUserContentManager* manager);
  // The view the bridge serves; the bridge becomes the handle's event sink.
  void attach(WebKitWebView* view);

  // Main thread: hands the event to the page's listeners of that name;
  // false when none listens.
  bool deliver(const std::string& event, const std::string& payload_json);

 private:
  struct Message;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  bool local_page() const;
  std::string window_label() const;

  GtkAppHandle& app_;
  Dispatcher* dispatcher_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WindowTheme theme_;
  int next_listener_ = 1;
  std::map<std::string, std::set<int>> listeners_;
};

}  // namespace qv::host::gtk
