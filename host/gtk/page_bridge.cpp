/*
 * Joins the page's script and the host: USER_SCRIPT gives the page its calls, and PageBridge
 * answers them and sends events back. A message goes from on_message to receive, which resolves
 * its name and either answers a shell operation on the spot or gives a command to the dispatcher,
 * with a Resolver that brings the answer back to the main thread. Events go through deliver and
 * call_listeners, and reach the page when listeners_ holds an id for them. The last import event
 * is kept for a listener that registers late. install and attach are both needed before the page
 * loads.
 */
#include "host/gtk/page_bridge.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "host/core/page_access.hpp"
#include "host/gtk/main_window.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::gtk {
namespace {

// The same name stands in the script as handlers.quorvane and in install as the detail of the
// signal, so the three must change together.
constexpr const char* HANDLER = "quorvane";

// The global of web/BRIDGE.md. It keeps its own reference to the channel, so
// that a page script replacing window.webkit changes nothing, and the
// listeners' handlers stay in the page: the host knows only their ids.
// With `timed` (automation only), each call's moments on the page's clock go
// to a list the test driver reads, joined to the host's own line by `seq`.
constexpr const char* USER_SCRIPT = R"JS(((timed) => {
  "use strict";
  if (window.top !== window || "__QUORVANE_BRIDGE__" in globalThis) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quorvane;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify, own = Object.prototype.hasOwnProperty;
  const clock = () => performance.timeOrigin + performance.now();
  const calls = timed ? [] : null;
  let seq = 0;
  const call = (name, args) => {
    const moments = timed ? { seq: ++seq, name: String(name), called: clock() } : null;
    if (moments) {
      calls.push(moments);
      if (calls.length > 400) calls.splice(0, calls.length - 400);
    }
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
          ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { name: String(name), bytes: Array.from(bytes) };
    } else {
      let text;
      try { text = stringify(args === undefined ? {} : args); } catch (e) { return Promise.reject(String(e)); }
      message = { name: String(name), args: text === undefined ? "null" : text };
    }
    if (moments) message.seq = moments.seq;
    const posted = post(message);
    if (moments) moments.posted = clock();
    // The host's answer comes back as the text of the reply's error (see
    // PendingReply); anything else is WebKit's own failure.
    return posted.then(() => {
      throw "The host answered without its envelope";
    }, (failure) => {
      if (moments) moments.answered = clock();
      let envelope = null;
      try { envelope = parse(failure && failure.message); } catch (e) { /* not ours */ }
      if (moments) moments.parsed = clock();
      if (envelope === null || typeof envelope !== "object") throw String(failure);
      if (own.call(envelope, "ok")) return envelope.ok;
      throw envelope.error;
    });
  };
  const listeners = new Map();
  const bridge = Object.freeze({
    invoke: (command, args) => call(command, args),
    listen: (event, handler) => call("event.listen", { event: String(event) }).then((id) => {
      if (!listeners.has(String(event))) listeners.set(String(event), new Map());
      listeners.get(String(event)).set(id, handler);
      return id;
    }),
    unlisten: (event, id) => {
      const named = listeners.get(String(event));
      if (named) named.delete(id);
      return call("event.unlisten", { event: String(event), id }).then(() => undefined);
    },
    appVersion: () => call("app.version", {}),
    setTheme: (theme) => call("window.set_theme", { theme: theme === undefined ? null : theme })
        .then(() => undefined),
  });
  const deliver = (event, text) => {
    const named = listeners.get(event);
    if (!named || named.size === 0) return 0;
    const payload = parse(text);
    for (const handler of [...named.values()]) {
      try { handler(payload); } catch (e) { setTimeout(() => { throw e; }); }
    }
    return named.size;
  };
  Object.defineProperty(globalThis, "__QUORVANE_BRIDGE__", { value: bridge });
  Object.defineProperty(globalThis, "__QUORVANE_DELIVER__", { value: deliver });
  if (timed) Object.defineProperty(globalThis, "__QUORVANE_CALLS__", { value: calls });
}))JS";

// The body of a function whose parameters, event and payload, come from call_listeners. It gives
// the number of handlers called, 0 when there are none, or -1 when the script's global is absent
// from the document.
constexpr const char* DELIVER_SCRIPT =
    "return typeof __QUORVANE_DELIVER__ === 'function' ? __QUORVANE_DELIVER__(event, payload) "
    ": -1;";

// One page message waiting for its answer; answered once, on the main thread.
// The envelope goes back as the reply's error text, never as a JavaScript
// value: WebKit serialises a returned value in a context of its own, which it
// drops and makes anew when idle, and a value made in any other context (or
// in one it has since dropped) corrupts its heap. Plain text needs no context.
class PendingReply {
 public:
  // Takes a reference because a command may answer long after the signal handler that brought the
  // reply has returned.
  explicit PendingReply(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }
  // A copy would drop the same reference a second time, so receive shares one object through a
  // shared_ptr.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Answer& answer) {
    webkit_script_message_reply_return_error_message(reply_,
                                                     page::answer_envelope(answer).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
};

// One command call's moments on the host's steady clock, with the wall
// clock's at its receipt so that a reader can join them to the page's.
struct CallTimes {
  std::string name;
  uint64_t seq = 0;
  std::chrono::steady_clock::time_point received;
  std::chrono::system_clock::time_point received_wall;
  std::chrono::steady_clock::time_point resolved;
  BodyTimes body;

  // One line on standard error once the answer has gone to the page.
  void log(const Answer& answer) const {
    using Ms = std::chrono::duration<double, std::milli>;
    const auto answered = std::chrono::steady_clock::now();
    // Moments are written as milliseconds since receipt: an answer resolved 12 ms after the
    // message came in is 12.
    const auto at = [&](std::chrono::steady_clock::time_point t) {
      return Ms(t - received).count();
    };
    const auto* reply = std::get_if<Reply>(&answer);
    // Bodies that began before this call are another call's (a rejection
    // before the body, or an inline answer on another thread).
    const bool own_body = body.began >= received && body.ended <= resolved;
    // Body times judged to be another call's are written as null, so that a reader can't take them
    // for this call's. A rejection has no reply and counts 0 bytes.
    Json line = {
        {"seq", seq},
        {"name", name},
        {"receivedWall", std::chrono::duration<double, std::milli>(
                             received_wall.time_since_epoch()).count()},
        {"bodyBegan", own_body ? Json(at(body.began)) : Json()},
        {"bodyEnded", own_body ? Json(at(body.ended)) : Json()},
        {"resolved", at(resolved)},
        {"answered", at(answered)},
        {"replyBytes", reply ? reply->json.size() : 0},
    };
    std::fprintf(stderr, "quorvane call timings: %s\n", write_json(line).c_str());
  }
};

// A Rejection carries JSON, so the plain text is wrapped as a JSON string.
Answer refusal(std::string text) {
  return Rejection{Json(std::move(text))};
}

// A Reply carries JSON text, so an operation without a result sends the word null and not an empty
// text.
Answer served(Json value) {
  return Reply{write_json(value)};
}

// A shell operation's arguments: the JSON object the global sends.
std::optional<Json> operation_args(const Json& message) {
  // The script sends args as JSON text inside the message, so it needs a parse of its own after
  // the message's.
  if (!message.contains("args") || !message["args"].is_string()) return std::nullopt;
  // The false turns exceptions off: bad JSON gives a discarded value, which is refused just as an
  // array, a string or a number is.
  Json args = Json::parse(message["args"].get<std::string>(), nullptr, false);
  if (args.is_discarded() || !args.is_object()) return std::nullopt;
  return args;
}

std::string invalid_args_text(std::string_view key, std::string_view name,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(name) +
         "`: " + std::string(reason);
}

}  // namespace

PageBridge::PageBridge(GtkAppHandle& app, Dispatcher* dispatcher, bool timings)
    : app_(app), dispatcher_(dispatcher), timings_(timings) {}

// The app handle forgets the bridge first, so that it has no pointer to one being destroyed. The
// manager may outlive the bridge, so the handler that install connected with this as its data must
// go; attach's handlers are on the view, which owns the bridge.
PageBridge::~PageBridge() {
  app_.set_page_bridge(nullptr);
  // Null when install was not called.
  if (manager_ != nullptr) {
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_object_unref(manager_);
  }
}

void PageBridge::install(WebKitUserContentManager* manager) {
  // Held for the destructor, which needs the manager to disconnect from it.
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  const std::string allowed = std::string(PAGE_URL) + "*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  // USER_SCRIPT is a function expression; this tail calls it, with true when the calls are to be
  // timed.
  const std::string script_text =
      std::string(USER_SCRIPT) + (timings_ ? "(true);" : "(false);");
  // Injected at document start, so that the global exists before the page's own scripts run, and
  // only in a top frame whose address matches the allow list.
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, HANDLER, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::quorvane",
                   G_CALLBACK(&PageBridge::on_message), this);
}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(&PageBridge::on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageBridge::on_terminated), this);
  // Comes after view_ is set, since call_listeners sends nothing without a view.
  app_.set_page_bridge(this);
}

void PageBridge::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  // The page and its listeners are gone; events wait for the next page.
  static_cast<PageBridge*>(self)->listeners_.clear();
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->listeners_.clear();
}

// Read afresh for each message, since the view may have moved to another address. A view without
// an address counts as not local.
bool PageBridge::local_page() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && navigation_allowed(uri);
}

std::string PageBridge::window_label() const {
  GtkWidget* top = view_ ? gtk_widget_get_toplevel(GTK_WIDGET(view_)) : nullptr;
  // gtk_widget_get_toplevel gives the topmost ancestor even when that isn't a window, so without
  // the check a view outside a window would report some other widget's name as its label.
  return top && gtk_widget_is_toplevel(top) ? gtk_widget_get_name(top) : "";
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->receive(value, reply);
  // TRUE tells WebKit that the message is handled, though the answer may come later; receive has
  // taken its own reference to the reply by then.
  return TRUE;
}

void PageBridge::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  const auto received = std::chrono::steady_clock::now();
  const auto received_wall = std::chrono::system_clock::now();
  auto pending = std::make_shared<PendingReply>(reply);

  // A value that is no object, or that doesn't parse, leaves the name empty, and page::resolve
  // judges the empty name as it does other names.
  Json message;
  if (jsc_value_is_object(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) message = Json::parse(text, nullptr, false);
    g_free(text);
  }
  std::string name;
  if (message.is_object() && message.contains("name") && message["name"].is_string()) {
    name = message["name"].get<std::string>();
  }

  // The decision rests on the window's label and the page's address as well as the name, and these
  // two come from the view and not from the message.
  const page::Resolution resolution =
      page::resolve(name, page::Caller{window_label(), local_page()});
  switch (resolution.access) {
    case page::Access::refused:
      pending->answer(refusal(page::not_allowed_text(name)));
      return;
    case page::Access::unknown:
      pending->answer(refusal(command_not_found_text(name)));
      return;
    case page::Access::command:
      break;
    case page::Access::served: {
      auto args = operation_args(message);
      if (!args) {
        pending->answer(refusal(invalid_args_text("args", name, "expected a JSON object")));
        return;
      }
      switch (*resolution.operation) {
        case page::Operation::listen: {
          if (!args->contains("event") || !(*args)["event"].is_string()) {
            pending->answer(refusal(invalid_args_text("event", name, "expected a string")));
            return;
          }
          // The counter isn't set back when listeners_ is cleared, so a late unlisten from an old
          // document can't remove a listener of the new one.
          const int id = next_listener_++;
          const std::string event = (*args)["event"].get<std::string>();
          listeners_[event].insert(id);
          pending->answer(served(id));
          // After the answer, which the page's listener is registered on.
          if (event == import::IMPORT_EVENT) hand_last_import();
          return;
        }
        case page::Operation::unlisten: {
          // Arguments that don't fit, or an id that is already gone, change nothing, and the
          // answer is null all the same. Removing the last id leaves an empty set, which
          // call_listeners treats as no listener.
          if (args->contains("event") && (*args)["event"].is_string() && args->contains("id") &&
              (*args)["id"].is_number_integer()) {
            auto named = listeners_.find((*args)["event"].get<std::string>());
            if (named != listeners_.end()) named->second.erase((*args)["id"].get<int>());
          }
          pending->answer(served(nullptr));
          return;
        }
        case page::Operation::app_version:
          pending->answer(served(app_.version()));
          return;
        case page::Operation::set_theme: {
          std::optional<Theme> theme;
          // A missing theme and a null one both choose the system's. A value of another type, or a
          // name that theme_from_name doesn't know, leaves theme empty and is refused.
          const Json choice = args->value("theme", Json());
          if (choice.is_null()) theme = Theme::system;
          if (choice.is_string()) theme = theme_from_name(choice.get<std::string>());
          if (!theme) {
            pending->answer(
                refusal(invalid_args_text("theme", name, "expected \"light\", \"dark\" or null")));
            return;
          }
          theme_.set(*theme);
          pending->answer(served(nullptr));
          return;
        }
      }
      return;
    }
  }

  // Without a dispatcher there is nothing to run a command, so it is refused in the same words as
  // an unknown one.
  if (dispatcher_ == nullptr) {
    pending->answer(refusal(command_not_found_text(name)));
    return;
  }
  Payload payload;
  // The script turns a buffer into an array of numbers. An element that is no unsigned number
  // becomes 0 rather than being dropped, so that later bytes keep their places: 7, "x", 9 gives 7,
  // 0, 9.
  if (message.contains("bytes") && message["bytes"].is_array()) {
    std::vector<uint8_t> bytes;
    bytes.reserve(message["bytes"].size());
    for (const Json& byte : message["bytes"]) {
      bytes.push_back(byte.is_number_unsigned() ? static_cast<uint8_t>(byte.get<unsigned>()) : 0);
    }
    payload = Payload::raw_bytes(std::move(bytes));
  } else if (message.contains("args") && message["args"].is_string()) {
    payload = Payload::text(message["args"].get<std::string>());
  } else {
    // With neither form present the command gets a JSON null as its payload.
    payload = Payload::text("null");
  }
  // Answered on whichever thread the command completes; finished on the main
  // thread, in completion order (the handle's queue keeps it).
  GtkAppHandle* app = &app_;
  // Stays null when timings are off, which the resolver's functions test before they use it.
  std::shared_ptr<CallTimes> times;
  if (timings_) {
    times = std::make_shared<CallTimes>();
    times->name = name;
    if (message.contains("seq") && message["seq"].is_number_unsigned()) {
      times->seq = message["seq"].get<uint64_t>();
    }
    times->received = received;
    times->received_wall = received_wall;
  }
  // Holds what it needs by value and not the bridge, since a command may complete after the view
  // and its bridge are gone. The app handle is a plain pointer and must outlive the commands.
  Resolver resolver([app, pending, times](Answer answer) {
    // Both are taken before the hop to the main thread, so time spent in that thread's queue shows
    // as the gap between resolved and answered.
    if (times) {
      times->resolved = std::chrono::steady_clock::now();
      times->body = last_body_times();
    }
    auto finish = [pending, times](const Answer& given) {
      pending->answer(given);
      if (times) times->log(given);
    };
    // Already on the main thread, so the reply is given at once and doesn't wait for a later turn
    // of the loop.
    if (app->on_main_thread()) {
      finish(answer);
      return;
    }
    app->post_to_main([finish, answer = std::move(answer)] { finish(answer); });
  });
  dispatcher_->handle(Call{name, std::move(payload), std::move(resolver)});
}

// An import event is stored before it is sent, so that it is there for a later listen even when
// nobody hears it now. A true result means that the script was started in the page, not that a
// handler ran.
bool PageBridge::deliver(const std::string& event, const std::string& payload_json) {
  // 0 marks an event that isn't an import's. The counter is raised before it is used, so the first
  // import event has 1.
  uint64_t import_seq = 0;
  if (event == import::IMPORT_EVENT) {
    const Json payload = Json::parse(payload_json, nullptr, false);
    // A payload that doesn't parse is no object, and so counts as not running.
    const bool running = payload.is_object() && payload.value("state", "") == "running";
    import_seq = ++import_seq_;
    last_import_ = LastImport{payload_json, running, false, import_seq};
  }
  return call_listeners(event, payload_json, import_seq);
}

// An event of a running import is sent again on each new listen, whether taken or not; one that
// isn't running is sent only until it has been heard. If event 5 ends an import while nobody
// listens, the first listen sends it, its completion sets taken, and a listen after that sends
// nothing. call_listeners reaches all of the page's handlers for the event, not just the new one.
void PageBridge::hand_last_import() {
  if (last_import_ && (last_import_->running || !last_import_->taken)) {
    call_listeners(std::string(import::IMPORT_EVENT), last_import_->payload, last_import_->seq);
  }
}

bool PageBridge::call_listeners(const std::string& event, const std::string& payload_json,
                                uint64_t import_seq) {
  auto named = listeners_.find(event);
  // Without a registered id no script is run in the page at all.
  if (view_ == nullptr || named == listeners_.end() || named->second.empty()) return false;
  GVariantBuilder args;
  // The keys become the function's parameter names, so they must match those used in
  // DELIVER_SCRIPT. The payload travels as a string that the page parses, and is not pasted into
  // the script's text.
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // What the completion callback needs, on the heap because that callback runs after this function
  // has returned. The weak pointer lets it find out whether the bridge still exists.
  struct Delivery {
    std::weak_ptr<PageBridge*> bridge;
    std::string event;
    uint64_t import_seq;
  };
  auto* delivery = new Delivery{alive_, event, import_seq};
  // The length -1 means that the script ends at its NUL. The null world name stands for the page's
  // own script world, where USER_SCRIPT defined its globals. The dictionary is a floating variant,
  // which this call takes over.
  webkit_web_view_call_async_javascript_function(
      view_, DELIVER_SCRIPT, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Delivery> delivered(static_cast<Delivery*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // A failed call leaves taken false, so the next listen for the import event sends it
        // again.
        if (value == nullptr) {
          std::fprintf(stderr, "quorvane: the page did not take the event %s: %s\n",
                       delivered->event.c_str(), error ? error->message : "no answer");
        } else {
          // The page's listeners ran: that import event needs no handing on.
          const bool heard = jsc_value_is_number(value) && jsc_value_to_int32(value) > 0;
          // Null once the bridge is gone; the result is then released without touching
          // last_import_.
          auto bridge = delivered->bridge.lock();
          if (heard && bridge && delivered->import_seq != 0) {
            auto& last = (*bridge)->last_import_;
            // A newer event may have been stored while this one was on its way: when 4 completes
            // and 5 is stored, 5 must stay not taken.
            if (last && last->seq == delivered->import_seq) last->taken = true;
          }
          g_object_unref(value);
        }
        g_clear_error(&error);
      },
      delivery);
  return true;
}

}  // namespace qv::host::gtk
