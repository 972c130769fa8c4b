/*
 * Answers each end of a view's web process with one of three steps: load the page again, show a
 * static stopped page, or ask in a native dialog. The termination handler takes the step from
 * recovery_step, a pure function of the last end's time and whether the stopped page shows, and
 * then carries it out. The load handler and the dialog's response clear the shown mark once the
 * view leaves the stopped page. All of them share one Watch record, which hangs on the view and is
 * freed with it.
 */
#include "host/gtk/page_recovery.hpp"

#include <cstdio>

namespace qv::host::gtk {
namespace {

// The comparison is strict: an end exactly 60 seconds after the previous one counts as a first end
// again.
constexpr auto REPEAT_WITHIN = std::chrono::minutes(1);

struct Watch {
  std::string page_url;
  // Empty until the first end, which therefore leads to a plain reload.
  std::optional<std::chrono::steady_clock::time_point> last_end;
  bool message_shown = false;
  // Non-null just while the dialog is open, so that ask() does not open a second one.
  GtkWidget* dialog = nullptr;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended by the application";
  }
  // The switch has no default, so a reason outside the three named values falls through to here.
  return "for a reason WebKit did not name";
}

// Works byte by byte, so UTF-8 text passes through unchanged. The single quote is left as it is,
// so the result belongs in element text or a double-quoted attribute.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void load_page(WebKitWebView* view, const Watch& watch) {
  webkit_web_view_load_uri(view, restarted_url(watch.page_url).c_str());
}

void on_dialog_response(GtkDialog* dialog, int response, gpointer view) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), "qv-page-recovery"));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (watch == nullptr) return;
  // The dialog is already destroyed; without this reset a later end would find a stale pointer and
  // ask() would return without asking.
  watch->dialog = nullptr;
  if (response == GTK_RESPONSE_CLOSE) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // gtk_widget_get_toplevel returns the topmost ancestor, which is no window when the view sits
    // in none, hence the check.
    if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
    return;
  }
  // Reload, and also a dialog closed without a choice: a dead view answers nothing.
  watch->message_shown = false;
  load_page(WEBKIT_WEB_VIEW(view), *watch);
}

void ask(WebKitWebView* view, Watch& watch) {
  if (watch.dialog != nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  watch.dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "Quorvane's view keeps stopping");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(watch.dialog),
      "The view stopped again while it showed why. Your saves, and a save that is loading, are "
      "not affected. Reload to try once more, or quit and start Quorvane again.");
  gtk_dialog_add_buttons(GTK_DIALOG(watch.dialog), "Quit", GTK_RESPONSE_CLOSE, "Reload",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(watch.dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect(watch.dialog, "response", G_CALLBACK(on_dialog_response), view);
  gtk_widget_show(watch.dialog);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const auto now = std::chrono::steady_clock::now();
  const Recovery step = recovery_step(watch->last_end, now, watch->message_shown);
  // Stored after the step is chosen: stored before, the difference would be zero and even a first
  // end would count as a repeat.
  watch->last_end = now;
  const char* action = step == Recovery::reload    ? "loading the page again"
                       : step == Recovery::message ? "the second end within a minute: showing "
                                                     "the message to reload"
                                                   : "its message ended too: asking in a dialog";
  std::fprintf(stderr, "quorvane: the page's web process ended (%s); %s\n", reason_text(reason),
               action);
  std::fflush(stderr);
  switch (step) {
    case Recovery::reload:
      watch->message_shown = false;
      load_page(view, *watch);
      return;
    case Recovery::message: {
      watch->message_shown = true;
      const std::string html = stopped_page(watch->page_url);
      // The query marks the stopped page's address, which is how on_load_changed tells this load
      // from one of the real page.
      const std::string at = watch->page_url + "?stopped=1";
      webkit_web_view_load_alternate_html(view, html.c_str(), at.c_str(), at.c_str());
      return;
    }
    case Recovery::dialog:
      ask(view, *watch);
      return;
  }
}

// A page load the user asked for (the message's Reload) ends the message.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  // By the commit the view's address is that of the page being shown, so it can be checked for the
  // mark.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && std::string_view(uri).find("?stopped=1") == std::string_view::npos) {
    // Without this, an end soon after the message's Reload would open the dialog instead of
    // showing the message again.
    watch->message_shown = false;
  }
}

}  // namespace

Recovery recovery_step(std::optional<std::chrono::steady_clock::time_point> last,
                       std::chrono::steady_clock::time_point now, bool message_shown) {
  // Ends at 0, 20 and 30 seconds give reload, message and dialog. Were the third to come at 95
  // seconds instead, 75 after the second, it would give reload, even with the message still
  // showing.
  const bool again = last && now - *last < REPEAT_WITHIN;
  if (!again) return Recovery::reload;
  return message_shown ? Recovery::dialog : Recovery::message;
}

std::string restarted_url(std::string_view page_url) {
  return std::string(page_url) + "?" + std::string(RESTARTED_QUERY);
}

std::string stopped_page(std::string_view page_url) {
  // The form's GET sends the restart mark as the page's query.
  const auto equals = RESTARTED_QUERY.find('=');
  // A GET form replaces any query in its action with its fields, so "restarted=1" is split into
  // the name "restarted" and the value "1" for a hidden input. Submitting it gives the same
  // address as restarted_url.
  const std::string mark_name(RESTARTED_QUERY.substr(0, equals));
  const std::string mark_value(RESTARTED_QUERY.substr(equals + 1));
  // The policy's default-src 'none' blocks scripts and outside resources but does not govern form
  // submission, so Reload works as a plain form. The inline style needs its own exception.
  return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>Quorvane</title>
<style>
  :root { color-scheme: light dark; --bg: #f4f5f1; --panel: #fff; --line: #dde1d6; --text: #17201b;
          --muted: #66716a; --accent: #1d6b45; --accent-ink: #fff; }
  @media (prefers-color-scheme: dark) {
    :root { --bg: #0f1412; --panel: #161d1a; --line: #2a3530; --text: #e8eee9; --muted: #8d9a93;
            --accent: #3fae73; --accent-ink: #07130d; }
  }
  html, body { height: 100%; margin: 0; }
  body { display: grid; place-items: center; background: var(--bg); color: var(--text);
         font: 14px/1.5 "DejaVu Sans", sans-serif; }
  main { max-width: 440px; padding: 28px 32px; background: var(--panel); border: 1px solid var(--line);
         border-radius: 8px; }
  h1 { margin: 0 0 8px; font-size: 18px; }
  p { margin: 0 0 20px; color: var(--muted); }
  button { font: inherit; font-weight: 600; padding: 7px 18px; border: 0; border-radius: 6px;
           background: var(--accent); color: var(--accent-ink); cursor: pointer; }
</style></head>
<body><main class="view-stopped" role="alert" aria-labelledby="stopped-title">
<h1 id="stopped-title">The view stopped again</h1>
<p>Quorvane's view stopped twice within a minute, so it was not restarted on its own. Your saves, and a save that is loading, are not affected.</p>
<form method="get" action=")" +
         escaped(page_url) + R"("><input type="hidden" name=")" + mark_name + R"(" value=")" +
         mark_value + R"(">
<button type="submit" autofocus>Reload</button></form>
</main></body></html>
)";
}

void watch_web_process(WebKitWebView* view, std::string page_url) {
  auto* watch = new Watch{std::move(page_url), std::nullopt, false, nullptr};
  // The view owns the record from here on. The key must match the one on_dialog_response looks up.
  // Call this once per view: setting the key again frees the earlier record while the earlier
  // handlers still hold it.
  g_object_set_data_full(G_OBJECT(view), "qv-page-recovery", watch,
                         [](gpointer p) { delete static_cast<Watch*>(p); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), watch);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
}

}  // namespace qv::host::gtk
