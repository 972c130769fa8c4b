// The GTK side of the application handle. Work for the main thread goes
// through one queue drained from the GLib main context; once the loop has
// ended (close_loop) the handle refuses new work, and work still queued is
// dropped, releasing whoever waits for it. The main window is held here so
// that the application icon can reach it.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "host/shell/app_handle.hpp"
#include "host/shell/managed_state.hpp"

namespace qv::host::gtk {

class GtkAppHandle final : public AppHandle {
 public:
  // Call on the thread that will run the GTK main loop.
  GtkAppHandle();
  ~GtkAppHandle() override;

  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  bool post_to_main(std::function<void()> work) override;
  bool run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  void restart() override;
  std::string version() const override;
  Expected<std::filesystem::path, std::string> resources_folder() const override;
  StateStore& state() override { return state_; }

  // From then on nothing more runs on the main thread; queued work is dropped.
  void close_loop();

  // The main window (main thread only); null before it is created.
  GtkWindow* main_window() const { return window_; }
  void set_main_window(GtkWindow* window) { window_ = window; }

 private:
  static gboolean drain(gpointer self);

  std::thread::id main_thread_;
  StateStore state_;
  GtkWindow* window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  bool drain_scheduled_ = false;
};

}  // namespace qv::host::gtk
