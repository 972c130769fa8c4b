/*
 * Sorts a call from the page into one of four outcomes and builds the JSON envelope for its
 * answer. resolve() looks at the caller's origin first, then at whether the name is a shell
 * operation, and only then at the grants or the host's commands. Both tables are fixed at compile
 * time, so a change of access means a change to them here.
 */
#include "host/core/page_access.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qv::host::page {
namespace {

// The shell's operations, by facility. Only the four of GRANTS are served.
constexpr std::string_view OPERATIONS[] = {
    // application
    "app.name",
    "app.version",
    "app.shell_version",
    "app.identifier",
    "app.bundle_type",
    "app.listen",
    "app.unlisten",
    "app.supports_multiple_windows",
    "app.quit",
    "app.exit",
    "app.restart",
    // events
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // images
    "image.new",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
    // menus
    "menu.new",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.popup",
    "menu.create_default",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.set_accelerator",
    "menu.set_as_windows_menu",
    "menu.set_as_help_menu",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    // paths
    "path.resolve_directory",
    "path.resolve",
    "path.normalize",
    "path.join",
    "path.dirname",
    "path.extname",
    "path.basename",
    "path.is_absolute",
    // resources
    "resources.close",
    // tray
    "tray.new",
    "tray.get",
    "tray.remove",
    "tray.set_icon",
    "tray.set_menu",
    "tray.set_tooltip",
    "tray.set_title",
    "tray.set_visible",
    "tray.set_temp_dir_path",
    "tray.set_icon_as_template",
    "tray.set_show_menu_on_left_click",
    // web views
    "webview.list",
    "webview.position",
    "webview.size",
    "webview.toggle_devtools",
    "webview.close",
    "webview.set_size",
    "webview.set_position",
    "webview.navigate",
    // windows
    "window.list",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.is_fullscreen",
    "window.is_minimized",
    "window.is_maximized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.title",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.available_monitors",
    "window.cursor_position",
    "window.theme",
    "window.internal_toggle_maximize",
    "window.set_theme",
    "window.close",
    "window.destroy",
    "window.hide",
    "window.show",
    "window.minimize",
    "window.maximize",
    "window.unmaximize",
    "window.set_size",
    "window.set_min_size",
    "window.set_max_size",
    "window.set_position",
    "window.set_title",
    "window.set_fullscreen",
    "window.set_focus",
    "window.set_decorations",
    "window.set_always_on_top",
    "window.set_icon",
    "window.start_dragging",
    "window.request_user_attention",
    // the native-dialog facility
    "dialog.open",
    "dialog.save",
    "dialog.message",
    "dialog.ask",
    "dialog.confirm",
    // the self-update facility
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.download_and_install",
    // the process and the rest of the platform
    "process.exit",
    "process.restart",
    "clipboard.read_text",
    "clipboard.write_text",
    "clipboard.read_image",
    "clipboard.write_image",
    "shell.open",
    "fs.read_file",
    "fs.write_file",
    "http.fetch",
    "notification.notify",
};

// One grant, for a local page only: the window labels (glob patterns) it
// follows; no web view is named.
struct Grant {
  // Compared for equality with the requested name; only the window labels are patterns.
  std::string_view operation;
  Operation served;
  // The size is part of the type. If it is raised, a grant that fills fewer places gets empty
  // patterns for the rest, and an empty pattern matches only an empty label.
  std::array<std::string_view, 1> windows;
};

// An operation granted here must also stand in OPERATIONS. resolve() tests that list first, so a
// grant for a name absent from it would not be reached.
constexpr Grant GRANTS[] = {
    {LISTEN, Operation::listen, {"main"}},
    {UNLISTEN, Operation::unlisten, {"main"}},
    {APP_VERSION, Operation::app_version, {"main"}},
    {SET_THEME, Operation::set_theme, {"main"}},
};

// fnmatch needs null-terminated strings, which a string_view does not promise, hence the copies.
// With flags 0 a "*" also matches slashes and a leading period; a pattern without wildcards, such
// as "main", matches only that exact label.
bool matches(std::string_view pattern, std::string_view label) {
  return ::fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace

// The span views an array with static storage, so it stays valid as long as the program runs.
std::span<const std::string_view> operation_names() {
  return OPERATIONS;
}

// From a local page in window "main", "event.listen" is served with Operation::listen, and
// "dialog.open" is refused because it is listed but has no grant. "event.listen" from a local page
// in a window labelled "other" is refused as well, since no pattern matches. The operation is set
// only together with Access::served.
Resolution resolve(std::string_view name, const Caller& caller) {
  const bool operation =
      std::find(std::begin(OPERATIONS), std::end(OPERATIONS), name) != std::end(OPERATIONS);
  // A page of any other origin reaches nothing at all.
  if (!caller.local_page) return {Access::refused, std::nullopt};
  // Only names outside OPERATIONS are looked up as commands, so a command sharing a shell
  // operation's name would be hidden by it. The window label plays no part in this branch.
  if (!operation) return {find_command(name) ? Access::command : Access::unknown, std::nullopt};
  for (const Grant& grant : GRANTS) {
    if (grant.operation != name) continue;
    for (std::string_view window : grant.windows) {
      // A label that does not match does not end the search, so a later grant for the same
      // operation may still serve the call.
      if (matches(window, caller.window_label)) return {Access::served, grant.served};
    }
  }
  // Reached by listed operations with no grant and by granted ones called from another window; the
  // two are not told apart.
  return {Access::refused, std::nullopt};
}

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::string answer_envelope(const Answer& answer) {
  // The reply is already serialized and is spliced in without parsing, so it must be one complete
  // JSON value or the envelope is malformed: a json of 5 gives {"ok":5}.
  if (const auto* reply = std::get_if<Reply>(&answer)) return "{\"ok\":" + reply->json + "}";
  // Unlike a reply, the rejection's value still has to be serialized. std::get relies on Rejection
  // being the only other alternative; with a third one it could throw std::bad_variant_access.
  return "{\"error\":" + write_json(std::get<Rejection>(answer).value) + "}";
}

}  // namespace qv::host::page
