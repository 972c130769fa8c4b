// The GTK side of the application handle. Work for the main thread goes
// through one queue drained from the GLib main context; once the loop has
// ended (close_loop) the handle refuses new work, and work still queued is
// dropped, releasing whoever waits for it. The main window is held here so
// that the application icon can reach it, and the page's bridge so that
// events emitted from any thread reach the page, in order, on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "host/core/app_handle.hpp"
#include "host/core/managed_state.hpp"

namespace qv::host::gtk {

class PageBridge;

class GtkAppHandle final : public AppHandle {
 public:
  // Call on the thread that will run the GTK main loop.
  GtkAppHandle();
  ~GtkAppHandle() override;

  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool post_to_main(std::function<void()> work) override;
  bool run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  std::optional<std::string> restart(const std::filesystem::path& program) override;
  std::string version() const override;
  Expected<std::filesystem::path, std::string> resources_folder() const override;
  StateStore& state() override { return state_; }

  // From then on nothing more runs on the main thread; queued work is dropped.
  void close_loop();

  // The main window (main thread only); null before it is created.
  GtkWindow* main_window() const { return window_; }
  void set_main_window(GtkWindow* window) { window_ = window; }
  // The page's bridge, which delivers emitted events (main thread); null
  // while no page is shown.
  void set_page_bridge(PageBridge* bridge);
  // The registered application, whose unique name the restart hands over to
  // the new program; null when there is none.
  void set_application(GApplication* application) { application_ = application; }

 private:
  static gboolean drain(gpointer self);

  std::thread::id main_thread_;
  StateStore state_;
  GtkWindow* window_ = nullptr;
  PageBridge* bridge_ = nullptr;  // main thread only
  std::atomic<bool> has_bridge_ = false;
  std::atomic<GApplication*> application_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  bool drain_scheduled_ = false;
};

}  // namespace qv::host::gtk
