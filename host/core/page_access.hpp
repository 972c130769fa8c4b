// What the page may ask of the shell besides the host's commands. The shell's
// own operations are named here, and one fixed grant table decides which of
// them the page may call: the main window, a page served from the embedded
// assets, and only the four operations the page uses (listen to an event,
// stop listening, read the version, set the window's theme). Nothing adds a
// grant at run time. Every other operation, whether a dialog, the updater,
// the window's size or closing it, or quitting, is refused with
// "Command <name> not allowed by ACL" and runs nothing. The host's commands
// are not in the table: they go to the dispatcher as they are.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/dispatcher.hpp"

namespace qv::host::page {

// The operations the page's global calls, by their names.
inline constexpr std::string_view LISTEN = "event.listen";
inline constexpr std::string_view UNLISTEN = "event.unlisten";
inline constexpr std::string_view APP_VERSION = "app.version";
inline constexpr std::string_view SET_THEME = "window.set_theme";

enum class Operation { listen, unlisten, app_version, set_theme };

// Who calls: the label of the calling window and whether its page is the
// application's own (served under quorvane://app/).
struct Caller {
  std::string_view window_label;
  bool local_page = false;
};

enum class Access {
  command,  // one of the host's commands: the dispatcher's
  served,   // a granted shell operation
  refused,  // a shell operation without a grant, or any call from a foreign page
  unknown,  // neither a command nor a shell operation
};

struct Resolution {
  Access access = Access::unknown;
  std::optional<Operation> operation;  // with served
};

Resolution resolve(std::string_view name, const Caller& caller);

// Every shell operation's name, granted or not.
std::span<const std::string_view> operation_names();

// "Command <name> not allowed by ACL".
std::string not_allowed_text(std::string_view name);

// The answer as the page's global reads it: {"ok": <reply>} or
// {"error": <the error object or the plain text>}.
std::string answer_envelope(const Answer& answer);

}  // namespace qv::host::page
