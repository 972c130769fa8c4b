/*
 * Opens a real GTK window with a WebKit view for a test and drives it from the thread that built
 * it. The constructor sets up GTK, the app handle, the window and the view in that order, then
 * turns the default GLib main loop until the load finishes. Script calls and timed waits go
 * through the same loop pump, since WebKit's answers arrive only as callbacks while that loop
 * turns. The free functions add application state to the handle and take pictures of the window.
 */
#include "testing/shell/window_harness.hpp"

#include <gdk/gdkx.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/state.hpp"

#include "host/gtk/main_window.hpp"
#include "host/gtk/rendering.hpp"
#include "quorvane/app_config_values.hpp"

namespace qv::testing {

// The static runs the set-up once per process and keeps its answer, so later calls are cheap.
// gtk_init_check reports a missing display as false, where gtk_init would end the program.
bool display_available() {
  static const bool available = [] {
    // As the shell does, before the tests' own threads: it sets what the web
    // processes inherit.
    qv::host::gtk::process_rendering();
    return gtk_init_check(nullptr, nullptr);
  }();
  return available;
}

WindowHarness::WindowHarness(
    Options options,
    const std::function<qv::host::Dispatcher*(qv::host::gtk::GtkAppHandle&)>& make_dispatcher) {
  // Called for its side effect: GTK must be initialised before a window is made.
  display_available();
  app_ = std::make_unique<qv::host::gtk::GtkAppHandle>();
  window_ = qv::host::gtk::create_main_window(nullptr);
  app_->set_main_window(window_);
  qv::host::gtk::WebViewOptions view;
  view.page = options.page;
  // Static, so the text outlives this constructor. Each new harness overwrites it.
  static std::string policy;
  policy = options.policy.empty() ? std::string(qv::config::POLICY) : options.policy;
  view.policy = policy;
  view.data_folder = options.data_folder;
  // The factory runs before the view exists, so the bridge has its dispatcher from the start. It
  // gets the handle that already holds the main window.
  view.dispatcher = make_dispatcher ? make_dispatcher(*app_) : options.dispatcher;
  view.url = options.url;
  view_ = qv::host::gtk::create_web_view(*app_, window_, view);
  if (!options.init_script.empty()) {
    // The load has only been asked for: the script reaches the page's first document.
    WebKitUserScript* script =
        webkit_user_script_new(options.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), script);
    // The content manager took its own reference in add_script, so this drops only ours.
    webkit_user_script_unref(script);
  }
  // Waits for the load to finish: script sent earlier could go to a web
  // process that the navigation then replaces.
  bool finished = false;
  gulong handler = g_signal_connect(
      view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
      }),
      &finished);
  pump_until([&] { return finished; }, std::chrono::seconds(60));
  // The handler writes through a pointer to the local `finished`, so it must be gone before the
  // constructor returns.
  g_signal_handler_disconnect(view_, handler);
  // Let the page's module scripts run.
  pump_for(std::chrono::milliseconds(200));
}

WindowHarness::~WindowHarness() {
  // The window goes first, then the loop turns for a while so that the work its destruction queued
  // can run while the handle still exists. app_ itself is freed after this body.
  gtk_widget_destroy(GTK_WIDGET(window_));
  pump_for(std::chrono::milliseconds(300));
  app_->close_loop();
}

// The condition is tested before the clock, so one that already holds gives true even with a zero
// timeout. The iteration does not block; the 2 ms sleep when nothing was ready keeps the wait from
// spinning.
bool WindowHarness::pump_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// The predicate itself ends the wait. The doubled limit is only slack: for 200 ms the predicate
// holds from 200 ms on, well before the limit of 400 ms.
void WindowHarness::pump_for(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, time * 2);
}

std::optional<nlohmann::json> WindowHarness::eval(const std::string& body,
                                                  std::chrono::milliseconds timeout) {
  // Lives on the heap because the callback may run after eval has timed out and returned.
  struct Pending {
    bool done = false;
    std::optional<nlohmann::json> value;
  };
  auto* pending = new Pending;
  webkit_web_view_call_async_javascript_function(
      view_, ("return JSON.stringify(await (async () => {" + body + "})()) ?? 'null';").c_str(), -1,
      nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          p->value = nlohmann::json::parse(text, nullptr, false);
          // With exceptions off, parse marks bad text as discarded; that becomes an empty
          // optional.
          if (p->value->is_discarded()) p->value.reset();
          g_free(text);
          g_object_unref(value);
        }
        if (error != nullptr) std::fprintf(stderr, "page script failed: %s\n", error->message);
        g_clear_error(&error);
        // Set last, on success and on failure alike, since pump_until stops on it and eval then
        // reads the value.
        p->done = true;
      },
      pending);
  bool finished = pump_until([&] { return pending->done; }, timeout);
  std::optional<nlohmann::json> out = pending->value;
  if (finished) delete pending;  // else the late callback still needs it
  return out;
}

// WebKit gives null while no address is set; that becomes an empty string.
std::string WindowHarness::uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

// Needs the X11 backend and a realised window, since the GDK window exists only from then on.
unsigned long WindowHarness::xid() const {
  return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window_)));
}

void manage_app_state(qv::host::gtk::GtkAppHandle& app, const std::filesystem::path& data) {
  auto paths = qv::host::Paths::under(data);
  std::filesystem::create_directories(paths.snapshots);
  std::filesystem::create_directories(paths.imports);
  auto catalog = qv::host::catalog::open(data / "catalog.sqlite");
  // A catalog that cannot be opened throws, so a test stops here and not at its first command.
  if (!catalog) throw std::runtime_error("catalog: " + catalog.error().text());
  app.state().manage(std::make_shared<qv::host::AppState>(std::move(paths), std::move(*catalog),
                                                          qv::host::catalog::reads()));
}

std::filesystem::path screenshot(WindowHarness& window, const std::string& name) {
  const char* out = std::getenv("QV_TEST_OUTPUT");
  const std::filesystem::path folder = out ? out : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder);
  const auto picture = folder / name;
  std::atomic<bool> taken = false;
  // The command blocks until the picture is written, so it runs on a thread of its own while this
  // one keeps turning the loop and the window can still paint.
  std::thread shot([&] {
    const std::string command =
        "import -window " + std::to_string(window.xid()) + " '" + picture.string() + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "no screenshot: %s\n", command.c_str());
    taken = true;
  });
  window.pump_until([&] { return taken.load(); }, std::chrono::seconds(30));
  // The thread uses locals by reference, so it must end before they go. A failed command is only
  // printed, and the path is returned either way.
  shot.join();
  return picture;
}

}  // namespace qv::testing
