/*
 * Builds the main window and the WebKit view inside it, and decides what that view may load, open
 * and show in its menu. create_web_view sets up the web context, the page scheme, the PageBridge
 * and the signal handlers, and asks for the first load last. Page requests arrive in
 * on_scheme_request on the main thread, are looked up in a task and come back to the main thread
 * in finish. The scheme's context belongs to the web context, and the bridge and the allowed
 * prefix belong to the view; destroy callbacks free them.
 */
#include "host/gtk/main_window.hpp"

#include <memory>

#include "host/core/app_config.hpp"
#include "host/core/serve.hpp"
#include "host/core/task_runtime.hpp"
#include "host/gtk/app_icon.hpp"
#include "host/gtk/page_bridge.hpp"
#include "host/gtk/page_recovery.hpp"
#include "host/gtk/rendering.hpp"

namespace qv::host::gtk {
namespace {

// Given to WebKit along with the scheme and freed by its destroy callback. It owns the policy
// text; app and page are borrowed and must outlive the requests in flight.
struct SchemeContext {
  GtkAppHandle* app;
  const assets::AssetTable* page;
  std::string policy;
};

// Wraps the response in WebKit's objects and completes the request. The answer keeps the stream
// and the stream keeps the bytes, so the local references can all be dropped at the end.
void finish(WebKitURISchemeRequest* request, assets::Response response) {
  // The body moves to the heap because GBytes wraps its buffer without copying; the free function
  // deletes the vector once the last reader lets go.
  auto* body = new std::vector<uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

// On the main thread; the lookup and decompression run as a task, the answer
// is finished back on the main thread.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  // A std::string can't be built from a null pointer, so a missing path becomes the empty one.
  std::string path = webkit_uri_scheme_request_get_path(request)
                         ? webkit_uri_scheme_request_get_path(request)
                         : "";
  // The answer comes after this callback has returned, so the request needs a reference of its
  // own; finish drops it.
  g_object_ref(request);
  // The task gets copies of these three and not the SchemeContext, which WebKit may free with the
  // web context before the task has run.
  GtkAppHandle* app = context->app;
  const assets::AssetTable* page = context->page;
  std::string policy = context->policy;
  TaskRuntime::global().spawn([app, page, policy, path, request]() mutable {
    assets::Response response = assets::serve(*page, path, policy);
    app->post_to_main([request, response = std::move(response)]() mutable {
      finish(request, std::move(response));
    });
  });
}

// Returning TRUE tells WebKit that the decision was made here; FALSE leaves it to WebKit's default
// handling, which lets an allowed navigation go ahead. Kinds without a case, such as responses,
// take that default too.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer allowed_prefix) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const auto* prefix = static_cast<const std::string*>(allowed_prefix);
      if (uri != nullptr && std::string_view(uri).starts_with(*prefix)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Null refuses the new view if a request for a window gets as far as the create signal.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// A WebDriver session drives the one view there is; it never opens another.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

// Names the application to the new WebDriver session and answers the session's request for a view
// with the existing one, which travels as the signal's data.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(qv::config::NAME).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), view);
}

// Closing the window inside WebKit's own signal would free the view under it.
void on_automation_close(WebKitWebView*, gpointer window) {
  g_idle_add(
      [](gpointer w) {
        gtk_window_close(GTK_WINDOW(w));
        // The idle source runs once; kept, it would use the window again after it has closed.
        return G_SOURCE_REMOVE;
      },
      window);
}

// An allow list: an action not named here, including one that a newer WebKit adds, is taken out of
// the menu by on_context_menu.
bool editing_item(WebKitContextMenuAction action, bool developer_tools) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return developer_tools;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
  // The flag travels in the pointer's own value, so there is nothing to free.
  const bool developer_tools = GPOINTER_TO_INT(data) != 0;
  // Removing an item changes the menu's own list, so the walk goes over a shallow copy.
  // g_list_free then frees the copy's links and leaves the items alone.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (!editing_item(webkit_context_menu_item_get_stock_action(item), developer_tools)) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

}  // namespace

// Tests against the embedded page's address only. With a development address on_decide_policy uses
// its own prefix and lets that page load, but this still answers false for it, and
// PageBridge::local_page follows this answer.
bool navigation_allowed(std::string_view uri) {
  return uri.starts_with(PAGE_URL);
}

GtkWindow* create_main_window(GtkApplication* application) {
  // Without an application (the test harness) the window stands alone.
  GtkWidget* widget =
      application ? gtk_application_window_new(application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, std::string(qv::config::WINDOW_TITLE).c_str());
  // PageBridge::window_label reads this widget name back and gives it to page::resolve as the
  // caller's window, so a change here changes what the page's calls are judged by.
  gtk_widget_set_name(widget, std::string(qv::config::WINDOW_LABEL).c_str());
  gtk_window_set_role(window, std::string(qv::config::WINDOW_LABEL).c_str());
  gtk_window_set_default_size(window, qv::config::WINDOW_WIDTH, qv::config::WINDOW_HEIGHT);
  GdkGeometry hints{};
  hints.min_width = qv::config::WINDOW_MIN_WIDTH;
  hints.min_height = qv::config::WINDOW_MIN_HEIGHT;
  // Only the minimum-size flag is passed, so the zeros in the other fields of the hints set no
  // limit.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  GdkPixbuf* icon = default_icon();
  gtk_window_set_default_icon(icon);
  gtk_window_set_icon(window, icon);
  // The default icon and the window each keep a reference of their own, so the one from
  // default_icon can go.
  g_object_unref(icon);
  return window;
}

WebKitWebView* create_web_view(GtkAppHandle& app, GtkWindow* window,
                               const WebViewOptions& options) {
  std::filesystem::path site = options.data_folder / "website-data";
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", site.c_str(), "base-cache-directory",
                                      (site / "cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  auto* scheme = new SchemeContext{&app, options.page, std::string(options.policy)};
  // A string_view need not end in a NUL, so the C calls get a std::string.
  const std::string scheme_name(SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme_name.c_str(), on_scheme_request, scheme,
                                         [](gpointer p) { delete static_cast<SchemeContext*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure scheme gives its pages a secure context, which some web features demand; the CORS
  // mark lets scripts make cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_name.c_str());

  // The bridge first puts its script and message handler on the content manager, is attached once
  // there is a view, and is then stored as the view's data so that it's deleted with the view.
  auto* bridge = new PageBridge(app, options.dispatcher, options.automation);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge->install(content);
  if (options.automation) webkit_web_context_set_automation_allowed(context, TRUE);
  // These properties can be set only while the view is being constructed, hence g_object_new with
  // all of them at once.
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  if (options.automation) {
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    g_signal_connect(view, "close", G_CALLBACK(on_automation_close), window);
  }
  // The view holds its own references to the context and the content manager, so these are no
  // longer needed.
  g_object_unref(context);
  g_object_unref(content);
  bridge->attach(view);
  g_object_set_data_full(G_OBJECT(view), "qv-page-bridge", bridge,
                         [](gpointer p) { delete static_cast<PageBridge*>(p); });
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options.developer_tools);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  apply_rendering(settings, process_rendering());

  // The development server's page stands in for the embedded one, and only it.
  auto* allowed = new std::string(options.url.empty() ? std::string(PAGE_URL) : options.url);
  // on_decide_policy gets this string as its data for as long as the view emits signals, so the
  // string is owned by the view.
  g_object_set_data_full(G_OBJECT(view), "qv-allowed-prefix", allowed,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), allowed);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu),
                   GINT_TO_POINTER(options.developer_tools ? 1 : 0));

  const std::string page_url = options.url.empty() ? std::string(PAGE_URL) : options.url;
  // The watch and the handlers above are in place before the load below, so the first navigation
  // already passes through them.
  watch_web_process(view, page_url);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(GTK_WIDGET(window));
  webkit_web_view_load_uri(view, page_url.c_str());
  return view;
}

}  // namespace qv::host::gtk
