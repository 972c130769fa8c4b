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
//
// A page that starts listening to "import" is handed the last import event
// at once when an import is still running, or when no page's listener has
// run on that event (the page was loading, or its web process had ended): a page
// loaded again mid-import shows the current progress, and one loaded after
// the import's end learns how it ended. When the web process ends, its
// listeners go with it.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/core/dispatcher.hpp"
#include "host/gtk/gtk_app_handle.hpp"
#include "host/gtk/window_theme.hpp"

namespace qv::host::gtk {

class PageBridge {
 public:
  // `dispatcher` may be null: every command then answers "not found".
  // With `timings`, each command call's moments go to standard error and the
  // page's own to a list its test driver reads (automation only).
  PageBridge(GtkAppHandle& app, Dispatcher* dispatcher, bool timings = false);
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
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  // Calls the page's listeners of `event`; whether any was there to call.
  // `import_seq` names the import event it carries (0: another event).
  bool call_listeners(const std::string& event, const std::string& payload_json,
                      uint64_t import_seq);
  // Hands the last import event to the page when it is still running or no
  // page's listener has run on it yet.
  void hand_last_import();
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  bool local_page() const;
  std::string window_label() const;

  GtkAppHandle& app_;
  Dispatcher* dispatcher_;
  bool timings_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WindowTheme theme_;
  int next_listener_ = 1;
  std::map<std::string, std::set<int>> listeners_;
  // The last import event, whether it was still running, and whether a
  // page's listener ran on it (the page answered so).
  struct LastImport {
    std::string payload;
    bool running = false;
    bool taken = false;
    uint64_t seq = 0;
  };
  std::optional<LastImport> last_import_;
  uint64_t import_seq_ = 0;
  // Answers that come back after the bridge has gone find it expired.
  std::shared_ptr<PageBridge*> alive_ = std::make_shared<PageBridge*>(this);
};

}  // namespace qv::host::gtk
