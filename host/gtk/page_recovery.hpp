// What the window does when its web process ends (a crash in the renderer,
// the memory limit): the host and its work go on, and the page loads again
// with the restart mark in its address, so that it comes back on the host's
// active save and says once that the view was restarted. An end within a
// minute of the one before shows the stopped message with a Reload button
// instead, so that a page that keeps ending does not loop; should the message
// itself end, a native dialog offers the same. Every end is one line on
// standard error with its reason.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host::gtk {

// The query the page reads to know that it was loaded again after an end.
inline constexpr std::string_view RESTARTED_QUERY = "restarted=1";

enum class Recovery {
  reload,   // load the page again
  message,  // show the stopped message with its Reload button
  dialog,   // the message itself ended: ask in a native dialog
};

// The step for an end at `now`, after the last end at `last` (if any), while
// the stopped message shows or not.
Recovery recovery_step(std::optional<std::chrono::steady_clock::time_point> last,
                       std::chrono::steady_clock::time_point now, bool message_shown);

// The page's address with the restart mark.
std::string restarted_url(std::string_view page_url);

// The stopped message: a page of its own, no script, whose Reload button loads
// `page_url` with the restart mark.
std::string stopped_page(std::string_view page_url);

// Watches `view`, which shows the page at `page_url`, for the rest of its life.
void watch_web_process(WebKitWebView* view, std::string page_url);

}  // namespace qv::host::gtk
