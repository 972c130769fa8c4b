/*
 * Takes the application from process start to exit status. run_shell settles the rendering choice,
 * gives the self-test its chance to end the run, opens the display, fills the managed state and
 * then registers and runs the GtkApplication. The startup and activate handlers receive the same
 * heap-allocated Shell through their data pointer; activation builds the window, runs the setup
 * hook and creates the web view. After the loop the handle is closed and detached before the exit
 * work runs, and the Shell is deliberately never freed.
 */
#include "host/gtk/shell.hpp"

#include <cstdio>
#include <iostream>

#include "host/core/app_config.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/services/types.hpp"
#include "host/core/state.hpp"
#include "host/gtk/app_icon.hpp"
#include "host/gtk/image_clipboard.hpp"
#include "host/gtk/main_window.hpp"
#include "host/gtk/native_dialogs.hpp"
#include "host/gtk/rendering.hpp"

namespace qv::host::gtk {
namespace {

struct Shell {
  ShellOptions options;
  GtkAppHandle app;
  std::unique_ptr<Dispatcher> dispatcher;
  std::shared_ptr<GtkDialogFacility> dialogs;
  // Null until the first activation, which is how on_activate tells a first launch from a later
  // one.
  GtkWindow* window = nullptr;
  // The exit status the setup hook asked for; run_shell reads it after the loop.
  int status = 0;
};

// Ends the process at once: _Exit runs no destructors or exit handlers, so it can be called from
// inside a GTK callback with other threads still running.
[[noreturn]] void fatal(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window != nullptr) {  // a second launch: bring the window forward
    gtk_window_present(shell->window);
    return;
  }
  // The handle learns of the window before the hook runs, so the hook can already reach it through
  // the handle.
  shell->window = create_main_window(application);
  shell->app.set_main_window(shell->window);

  auto outcome = setup::run(shell->app, shell->options.services, shell->options.setup_options);
  if (!outcome) fatal("Failed to setup app: " + outcome.error());
  if (outcome->exit_status) {
    // g_application_quit takes no status, so the value is left here for run_shell to return.
    shell->status = *outcome->exit_status;
    g_application_quit(G_APPLICATION(application));
    return;
  }

  WebViewOptions view;
  view.page = shell->options.page;
  view.policy = qv::config::POLICY;
  if (auto state = shell->app.state().try_get<AppState>()) view.data_folder = state->paths.data;
  view.developer_tools = shell->options.developer_tools;
  view.url = shell->options.dev_url;
  // Borrowed: the Shell keeps ownership. It is null when no make_dispatcher was given.
  view.dispatcher = shell->dispatcher.get();
  view.automation = shell->options.automation;
  create_web_view(shell->app, shell->window, view);
  gtk_window_present(shell->window);
}

void on_quit(GSimpleAction*, GVariant*, gpointer application) {
  g_application_quit(G_APPLICATION(application));
}

void on_startup(GtkApplication* application, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->options.on_primary_start) shell->options.on_primary_start();
  // No menu bar; Ctrl+Q quits.
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
  // The action map holds its own reference, so the local one is dropped.
  g_object_unref(quit);
  const char* accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(application, "app.quit", accels);
}

}  // namespace

int run_shell(int argc, char** argv, ShellOptions options) {
  // Before any other thread or web process: the choice sets what they inherit.
  const RenderingChoice& rendering = process_rendering();
  // On the heap because the signal handlers and the icon callback keep pointers into it, and it
  // has to outlast this function.
  auto shell = std::make_unique<Shell>();
  shell->options = std::move(options);
  GtkAppHandle& app = shell->app;
  shell->options.services.apply_app_icon = [&app](AppHandle&, std::string_view choice) {
    apply_app_icon(app, choice);
  };

  // The self-test needs no window and runs without a display.
  if (auto status =
          setup::self_test_step(app, shell->options.services, shell->options.setup_options)) {
    // Returning here leaves GTK untouched, so no display is required on this path.
    return *status;
  }

  // Unlike gtk_init, this reports failure instead of ending the process, which leaves room for the
  // message below.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    fatal(std::string("error while running Quorvane: cannot open display: ") +
          (display ? display : ""));
  }
  if (const std::string notice = rendering_notice(rendering); !notice.empty()) {
    std::fputs(notice.c_str(), stderr);
  }

  // The builder's steps, in their order.
  shell->dialogs = std::make_shared<GtkDialogFacility>(app);
  app.state().manage<DialogFacility>(shell->dialogs);
  app.state().manage(std::make_shared<PendingUpdate>());
  // The image clipboard, which copy_image reaches through the managed state.
  app.state().manage<ImageClipboard>(std::make_shared<GtkImageClipboard>(app));
  // Made after the facilities above are managed, so its construction can already find them in the
  // state.
  if (shell->options.make_dispatcher) shell->dispatcher = shell->options.make_dispatcher(app);

  const std::string identifier(qv::config::IDENTIFIER);
  GtkApplication* application =
      gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_set_application_name(std::string(qv::config::NAME).c_str());
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), shell.get());
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), shell.get());

  GError* error = nullptr;
  // Registering emits startup in the primary instance, so both handlers must be connected by now.
  // Doing it before the run also gives access to the error text.
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::string reason = error ? error->message : "the application could not register";
    g_clear_error(&error);
    fatal("error while running Quorvane: " + reason);
  }
  app.set_application(G_APPLICATION(application));
  int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  app.close_loop();
  app.set_application(nullptr);
  setup::before_exit(app);
  shell->dialogs->close_all();
  // A failure from the loop itself takes precedence; the hook's status counts only when the loop
  // ended with 0.
  if (status == 0) status = shell->status;
  g_object_unref(application);
  // Tasks may still hold the handle: the shell lives to the process's end.
  (void)shell.release();
  return status;
}

}  // namespace qv::host::gtk
