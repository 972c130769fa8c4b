#include "host/gtk/gtk_app_handle.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "host/core/app_config.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/setup.hpp"
#include "host/gtk/page_bridge.hpp"

namespace qv::host::gtk {

GtkAppHandle::GtkAppHandle() : main_thread_(std::this_thread::get_id()) {}

GtkAppHandle::~GtkAppHandle() {
  close_loop();
}

bool GtkAppHandle::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!has_bridge_) return false;
  // Written here, on the emitter's thread, so that the queue keeps the order
  // of emission; the page parses the text.
  return post_to_main([this, event = std::string(event), text = write_json(payload)] {
    if (bridge_ != nullptr) bridge_->deliver(event, text);
  });
}

void GtkAppHandle::set_page_bridge(PageBridge* bridge) {
  bridge_ = bridge;
  has_bridge_ = bridge != nullptr;
}

bool GtkAppHandle::post_to_main(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(work));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    // Always a source on the default context: g_main_context_invoke would run
    // the drain on the calling thread whenever that thread can acquire the
    // context (the main thread between two iterations).
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkAppHandle::drain, this, nullptr);
  }
  return true;
}

gboolean GtkAppHandle::drain(gpointer data) {
  auto* self = static_cast<GtkAppHandle*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    self->drain_scheduled_ = false;
    if (self->closed_) return G_SOURCE_REMOVE;
    batch.swap(self->queue_);
  }
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

bool GtkAppHandle::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return true;
  }
  // The promise is kept by the queued work: dropping the work unqueued (the
  // loop ended) answers false, so the waiter never hangs.
  struct Done {
    std::promise<bool> promise;
    bool set = false;
    ~Done() {
      if (!set) promise.set_value(false);
    }
  };
  auto done = std::make_shared<Done>();
  std::future<bool> ran = done->promise.get_future();
  bool posted = post_to_main([done, work = std::move(work)]() mutable {
    work();
    done->set = true;
    done->promise.set_value(true);
  });
  done.reset();
  if (!posted) return false;
  return ran.get();
}

bool GtkAppHandle::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

namespace {

// The NUL-separated list of a /proc file (the program's arguments or its
// starting environment), each entry kept.
std::vector<std::string> proc_list(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> out;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Asks the session bus to release the application's unique name, or to give
// it back (flags: do not queue); true when the bus did.
bool call_bus_for_name(GApplication* application, const char* method) {
  if (application == nullptr || !g_application_get_is_registered(application) ||
      g_application_get_is_remote(application))
    return false;
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const char* name = g_application_get_application_id(application);
  if (bus == nullptr || name == nullptr) return false;
  const bool release = std::string_view(method) == "ReleaseName";
  GVariant* arguments = release ? g_variant_new("(s)", name) : g_variant_new("(su)", name, 4u);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  g_variant_unref(reply);
  return outcome == 1;  // released; primary owner
}

}  // namespace

std::optional<std::string> GtkAppHandle::restart(const std::filesystem::path& program) {
  // The same process becomes the new version, with the arguments and the
  // environment it was started with.
  std::vector<std::string> args = proc_list("/proc/self/cmdline");
  std::vector<std::string> env = proc_list("/proc/self/environ");
  if (args.empty()) return std::string("the program's arguments can't be read");
  if (::access(program.c_str(), X_OK) != 0)
    return std::string("the new version couldn't be started: ") + std::strerror(errno);
  setup::before_exit(*this);
  // The new version asks for the application's unique name as it starts.
  // The bus would free it only once it notices that exec closed our
  // connection, which may come after that request (the new version would
  // then hand over to a running instance that is gone and end); so the name
  // is released first, and taken back if the program can't be started.
  GApplication* application = application_.load();
  const bool released = call_bus_for_name(application, "ReleaseName");
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  ::execve(program.c_str(), argv.data(), envp.data());
  const int failure = errno;
  if (released) (void)call_bus_for_name(application, "RequestName");
  return std::string("the new version couldn't be started: ") + std::strerror(failure);
}

std::string GtkAppHandle::version() const {
  return std::string(qv::config::VERSION);
}

Expected<std::filesystem::path, std::string> GtkAppHandle::resources_folder() const {
  auto executable = platform_paths::current_executable();
  if (!executable) return executable.error();
  return platform_paths::resources_folder_for(*executable);
}

void GtkAppHandle::close_loop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  // Destroyed outside the lock: a dropped run_on_main answers its waiter here.
}

}  // namespace qv::host::gtk
