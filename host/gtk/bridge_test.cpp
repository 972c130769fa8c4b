// The page bridge in the real window, on the test page with fake services:
// commands and their two rejection forms, completion order, the shell
// operations and their refusals, the theme as the page's prefers-color-scheme
// sees it, events from another thread, a foreign page, the native dialogs and
// the image clipboard.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/core/dispatcher.hpp"
#include "host/core/services/fakes/fake_services.hpp"
#include "host/core/test_support.hpp"
#include "host/gtk/image_clipboard.hpp"
#include "host/gtk/native_dialogs.hpp"
#include "testing/shell/window_harness.hpp"

namespace qv::host::assets {
// Opens a real GTK window on a page, puts a dispatcher over fake services behind it and checks
// what each side sees of the other. The fixture's open() builds runtime, window and dispatcher in
// that order, and page scripts then run through eval. A command called in the page goes through
// the dispatcher to fakes_, whose log both supplies the reply and records the call. The test's
// thread is also the GTK main thread, so calls that block are made on a second thread while
// pump_until turns the loop. Replies and GTK settings that a test depends on are set before
// open().
const AssetTable& test_page();
}

namespace {

using namespace std::chrono_literals;
using qv::host::AppError;
using qv::host::Command;
using Json = nlohmann::json;  // what the page answers
using qv::testing::WindowHarness;

// Runs a shell command and answers its standard output.
std::string command_output(const std::string& command) {
  // Stays empty when the pipe can't be opened, and the exit status is dropped, so a failed command
  // shows up only as output that doesn't match.
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // The count from fread decides how much is appended, so zero bytes inside a picture are kept.
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qv::testing::display_available()) GTEST_SKIP() << "no display";
    data_ = qv::host::test::fresh_test_root("qv-bridge-");
  }
  void TearDown() override {
    runtime_.reset();  // its jobs end while the handle they use is there
    window_.reset();
    // The harness was given a raw pointer to the dispatcher, so the dispatcher is freed only after
    // the window.
    dispatcher_.reset();
    // GTK's settings are the process's: give the next test the system's.
    GtkSettings* settings = gtk_settings_get_default();
    // A value set with g_object_set would otherwise outlive the window and turn the next test's
    // page dark.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    gtk_settings_reset_property(settings, "gtk-theme-name");
    std::filesystem::remove_all(data_);
  }

  // Opens the test page with the fake services behind the bridge.
  WindowHarness& open(std::string url = "") {
    // Made before the window, because the callback below passes *runtime_ to the dispatcher while
    // the window is still being constructed.
    runtime_ = std::make_unique<qv::host::TaskRuntime>(4);
    WindowHarness::Options options;
    options.page = &qv::host::assets::test_page();
    options.data_folder = data_;
    options.url = std::move(url);
    // The handle comes with the window; the dispatcher needs it first.
    window_ = std::make_unique<WindowHarness>(options, [this](qv::host::gtk::GtkAppHandle& app) {
      qv::testing::manage_app_state(app, data_);
      dispatcher_ = std::make_unique<qv::host::Dispatcher>(app, fakes_.services, *runtime_);
      return dispatcher_.get();
    });
    return *window_;
  }

  // Calls the global's invoke and answers {"ok": reply} or {"error": rejection}.
  Json invoke(const std::string& name, const std::string& args_script) {
    // The name is quoted as a JSON string, but args_script is pasted in as JavaScript, so a test
    // can pass an object or a Uint8Array. Catching the rejection turns it into a value: a plain
    // text and a {code, message} object both come back unchanged under "error".
    auto answer =
        window_->eval("try { return {ok: await __QUORVANE_BRIDGE__.invoke(" + Json(name).dump() +
                      ", " + args_script + ")}; } catch (e) { return {error: e}; }");
    // A script that gives no answer becomes a text that matches no expected reply, so the
    // comparison fails instead of reading an empty optional.
    return answer ? *answer : Json("no answer");
  }

  // Waits in the page until the media query gives `dark`; what it gives then.
  bool page_is_dark(bool expected) {
    // Polls up to 100 times, 50 ms apart, so about 5 s at most. The result is what the query says
    // at the end, not whether the wait succeeded: page_is_dark(false) returning true means the
    // page stayed dark.
    auto answer = window_->eval(
        "const q = matchMedia('(prefers-color-scheme: dark)');"
        "for (let i = 0; i < 100 && q.matches !== " +
        std::string(expected ? "true" : "false") +
        "; i++) await new Promise((r) => setTimeout(r, 50));"
        "return q.matches;");
    return answer && *answer == true;
  }

  std::filesystem::path data_;
  qv::host::fakes::FakeServices fakes_ = qv::host::fakes::make_fake_services();
  // Left to themselves, members are destroyed in reverse order, the window before the runtime.
  // TearDown resets these three by hand because the runtime's jobs must end first.
  std::unique_ptr<qv::host::TaskRuntime> runtime_;
  std::unique_ptr<qv::host::Dispatcher> dispatcher_;
  std::unique_ptr<WindowHarness> window_;
};

TEST_F(Bridge, ThePageSeesADarkGtkThemeAndThePreferDarkSetting) {
  // The system's choice as the window opens: a dark theme variant.
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
  open();
  EXPECT_TRUE(page_is_dark(true));
  EXPECT_EQ(window_->eval("return await __QUORVANE_BRIDGE__.setTheme('light');"), nullptr);
  EXPECT_FALSE(page_is_dark(false));
  // Null withdraws the page's own choice, so the dark GTK theme that is still set shows through
  // again.
  EXPECT_EQ(window_->eval("return await __QUORVANE_BRIDGE__.setTheme(null);"), nullptr);
  EXPECT_TRUE(page_is_dark(true));
  // The same order as in TearDown, since open() is about to replace all three objects.
  runtime_.reset();
  window_.reset();

  // With the theme name back at the system's, only the prefer-dark setting can make the second
  // page dark.
  gtk_settings_reset_property(gtk_settings_get_default(), "gtk-theme-name");
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  open();
  EXPECT_TRUE(page_is_dark(true));
}

TEST_F(Bridge, TheThemeIsSetDarkThenLightThenBackToTheSystem) {
  open();
  EXPECT_FALSE(page_is_dark(false));  // the light system of the test's X server
  // Null comes twice on purpose. After 'light' it leaves the page light, which a call that did
  // nothing would also do; after 'dark' the page has to change back.
  for (auto [theme, dark] : {std::pair{"'dark'", true},
                             {"'light'", false},
                             {"null", false},
                             {"'dark'", true},
                             {"null", false}}) {
    SCOPED_TRACE(theme);
    EXPECT_EQ(
        window_->eval(std::string("return await __QUORVANE_BRIDGE__.setTheme(") + theme + ");"),
        nullptr);
    EXPECT_EQ(page_is_dark(dark), dark);
  }
  // Calls the command by its name with a value outside the accepted three; the rejection is a
  // plain text that names the argument.
  EXPECT_EQ(invoke("window.set_theme", "{theme: 'purple'}")["error"],
            "invalid args `theme` for command `window.set_theme`: expected \"light\", \"dark\" or "
            "null");
}

TEST_F(Bridge, CommandsResolveWithTheReplyOrRejectInBothForms) {
  fakes_.log->reply(Command::overview, Json{{"snapshot", nullptr}, {"note", "from the fake"}});
  // A coded error reaches the page as an object with code and message, while the unknown command
  // and the bad arguments below are rejected with a plain text.
  fakes_.log->fail(Command::select_snapshot, AppError::coded("NOT_FOUND", "Unknown snapshot"));
  open();
  EXPECT_EQ(window_->eval("return typeof __QUORVANE_BRIDGE__;"), "object");
  EXPECT_EQ(invoke("overview", "{}"),
            (Json{{"ok", {{"snapshot", nullptr}, {"note", "from the fake"}}}}));
  EXPECT_EQ(invoke("select_snapshot", "{id: 'no-such-id'}"),
            (Json{{"error", {{"code", "NOT_FOUND"}, {"message", "Unknown snapshot"}}}}));
  // Command names are matched by case: "overview" was answered just above, "Overview" doesn't
  // exist.
  EXPECT_EQ(invoke("Overview", "{}"), (Json{{"error", "Command Overview not found"}}));
  EXPECT_EQ(invoke("get_player", "{}"),
            (Json{{"error",
                   "invalid args `uid` for command `get_player`: command get_player missing "
                   "required key uid"}}));
  // A byte array has no keys to look up, so this gets a different message from the missing key
  // above.
  EXPECT_EQ(invoke("get_player", "new Uint8Array([1, 2, 3])"),
            (Json{{"error",
                   "invalid args `uid` for command `get_player`: command get_player expected a "
                   "value for key uid but the IPC call used a bytes payload"}}));
  // The arguments reached the fake decoded.
  auto selected = fakes_.log->calls_of(Command::select_snapshot);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].args_json(), (Json{{"id", "no-such-id"}}));
}

TEST_F(Bridge, AnswersArriveInCompletionOrder) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  // Holds its thread until the test sets released. The predicate is checked under the lock, so a
  // release that comes before the wait begins is not missed.
  fakes_.log->handle(Command::overview, [&](const qv::host::fakes::FakeCall&) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return released; });
    return qv::host::CommandResult(qv::host::Json("held"));
  });
  fakes_.log->reply(Command::nations, Json("at once"));
  open();
  // The script returns without awaiting either promise. Awaiting 'overview' here would never end,
  // because its reply is released only further down.
  ASSERT_EQ(window_->eval(R"(
      window.order = [];
      const bridge = __QUORVANE_BRIDGE__;
      bridge.invoke('overview', {}).then((reply) => order.push(['overview', reply]));
      bridge.invoke('nations', {}).then((reply) => order.push(['nations', reply]));
      return true;)"),
            true);
  // Compares the whole array on each poll, so replies pushed in the wrong order never match and
  // the wait runs out after 10 s.
  auto order_is = [&](const Json& expected) {
    return window_->pump_until([&] { return window_->eval("return order;") == expected; }, 10s);
  };
  // Must hold while 'overview' is still blocked: the later call overtakes the earlier one.
  EXPECT_TRUE(order_is(Json::parse(R"([["nations", "at once"]])")));
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(order_is(Json::parse(R"([["nations", "at once"], ["overview", "held"]])")));
}

// Many calls at once, answered from the dispatcher's threads with large
// replies, as a card's opening sends them: every one resolves with its reply.
TEST_F(Bridge, ABurstOfCallsIsAnsweredWhole) {
  const std::string filler(40000, 'x');
  fakes_.log->reply(Command::overview, Json{{"filler", filler}});
  open();
  const auto answered = window_->eval(R"(
      const bridge = __QUORVANE_BRIDGE__;
      let whole = 0;
      for (let round = 0; round < 6; round++) {
        const replies = await Promise.all(
            Array.from({length: 150}, () => bridge.invoke('overview', {})));
        whole += replies.filter((r) => r.filler.length === 40000).length;
        await new Promise((r) => setTimeout(r, 20));
      }
      return whole;)");
  // Six rounds of 150 calls make 900, and each round carries 6,000,000 characters of filler. A
  // reply cut short isn't counted, and a single rejected call makes Promise.all throw, so no count
  // is returned at all.
  EXPECT_EQ(answered, Json(900));
}

TEST_F(Bridge, ShellOperationsOutsideTheGrantsAreRefusedAndRunNothing) {
  open();
  // The size before the calls. They ask for 10 by 10, so a window.set_size that ran despite the
  // refusal would show in the comparison below.
  int width = 0, height = 0;
  gtk_window_get_size(window_->window(), &width, &height);
  for (const char* name : {"dialog.open", "dialog.message", "updater.check", "window.close",
                           "window.set_size", "window.hide", "app.quit"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(invoke(name, "{width: 10, height: 10}"),
              (Json{{"error", std::string("Command ") + name + " not allowed by ACL"}}));
  }
  // Gives an operation that was queued for the main thread in spite of the refusal time to run
  // before the window is looked at.
  window_->pump_for(300ms);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_->window())));
  int after_width = 0, after_height = 0;
  gtk_window_get_size(window_->window(), &after_width, &after_height);
  EXPECT_EQ(after_width, width);
  EXPECT_EQ(after_height, height);
  EXPECT_EQ(fakes_.log->count(), 0u);
  EXPECT_EQ(window_->eval("return await __QUORVANE_BRIDGE__.appVersion();"), "1.5.3");
}

TEST_F(Bridge, EventsFromAnotherThreadArriveInOrderAndUnlistenStopsOneListener) {
  open();
  ASSERT_EQ(window_->eval(R"(
      window.first = []; window.second = [];
      const bridge = __QUORVANE_BRIDGE__;
      window.firstId = await bridge.listen('import', (p) => first.push(p));
      await bridge.listen('import', (p) => second.push(p));
      return true;)"),
            true);
  // Characters that would end or break a string literal or a script element if the payload were
  // pasted into script text without escaping.
  const std::string awkward = "quote \" backslash \\ </script> line\u2028separator";
  // The thread is joined before the loop turns again, so all 500 events are queued first. This
  // works because emit only posts its work and doesn't wait for the main thread.
  std::thread([&] {
    for (int i = 0; i < 500; ++i) {
      EXPECT_TRUE(window_->app().emit("import", qv::host::Json{{"n", i}, {"text", awkward}}));
    }
  }).join();
  EXPECT_TRUE(
      window_->pump_until([&] { return window_->eval("return second.length;") == 500; }, 60s));
  auto first = window_->eval("return first;");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 500u);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ((*first)[i], (Json{{"n", i}, {"text", awkward}})) << i;
  }

  EXPECT_EQ(window_->eval("await __QUORVANE_BRIDGE__.unlisten('import', firstId); return true;"),
            true);
  // Numbers 500 to 509 bring the second listener to 510. Waiting for that shows the events did
  // arrive, so the first listener's 500 is not just an early reading.
  std::thread([&] {
    for (int i = 500; i < 510; ++i) window_->app().emit("import", qv::host::Json{{"n", i}});
  }).join();
  EXPECT_TRUE(
      window_->pump_until([&] { return window_->eval("return second.length;") == 510; }, 10s));
  EXPECT_EQ(window_->eval("return first.length;"), 500);
}

// A loopback HTTP server that answers every request with one small page.
class PageServer {
 public:
  PageServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    // The port was left at 0, so the system picked a free one at bind; getsockname reads back
    // which, and url() needs it.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Serves one client at a time and ends when accept fails, which is how the destructor stops
      // it.
      for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        const std::string body = "<!doctype html><title>elsewhere</title><p>elsewhere</p>";
        // The length header is computed from the body, so the two can't disagree when the text
        // changes.
        const std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  // The shutdown wakes a thread blocked in accept; closing the descriptor alone need not. The join
  // must come before thread_ is destroyed, since destroying a joinable thread ends the process.
  ~PageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Bridge, APageFromElsewhereHasNoBridgeAndItsMessagesAreRefused) {
  PageServer server;
  open(server.url());
  EXPECT_EQ(window_->uri(), server.url());
  EXPECT_EQ(window_->eval("return typeof __QUORVANE_BRIDGE__;"), "undefined");
  // Goes past the absent global and posts straight to the message handler. Two results are
  // accepted: the handler isn't there, or it refuses with the rejection as JSON in the error's
  // message.
  auto raw = window_->eval(R"(
      const channel = window.webkit && window.webkit.messageHandlers &&
                      window.webkit.messageHandlers.quorvane;
      if (!channel) return 'no channel';
      try { await channel.postMessage({name: 'overview', args: '{}'}); return 'answered'; }
      catch (e) { return JSON.parse(e.message); })");
  ASSERT_TRUE(raw);
  if (*raw != "no channel") {
    EXPECT_EQ(*raw, (Json{{"error", "Command overview not allowed by ACL"}}));
  }
  EXPECT_EQ(fakes_.log->count(), 0u);
}

TEST_F(Bridge, AScreenshotAfterARoundTripShowsTheReply) {
  fakes_.log->reply(Command::overview, Json{{"greeting", "Reply from the host"}});
  open();
  EXPECT_EQ(window_->eval(R"(
      const reply = await __QUORVANE_BRIDGE__.invoke('overview', {});
      const root = document.getElementById('root');
      root.style.cssText = 'width: auto; color: white; font: 48px sans-serif; padding: 40px';
      root.textContent = reply.greeting;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100)));
      return root.textContent;)"),
            "Reply from the host");
  // The script has already waited for an animation frame; this lets the window itself draw the
  // text before the picture is taken.
  window_->pump_for(500ms);
  EXPECT_GT(std::filesystem::file_size(qv::testing::screenshot(*window_, "bridge-round-trip.png")),
            0u);
}

// The bytes xclip reads back from the clipboard, with the main loop turning
// so that the window can answer it.
std::string clipboard_png(WindowHarness& window) {
  std::string out;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    // xclip asks the window that owns the selection, and that window answers from the main loop,
    // so this can't run on the test's thread. The 10 s timeout ends it within the 20 s the loop is
    // turned, so the join isn't left waiting.
    out = command_output("timeout 10 xclip -selection clipboard -t image/png -o 2>/dev/null");
    done = true;
  });
  window.pump_until([&] { return done.load(); }, 20s);
  reader.join();
  return out;
}

TEST_F(Bridge, TheClipboardHoldsThePngBytesUnchanged) {
  open();
  qv::host::gtk::GtkImageClipboard clipboard(window_->app());
  const std::vector<uint8_t> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> png = signature;
  // The multiplier is odd, so the low byte goes through all 256 values, zero included; for
  // example, i = 37 gives 259, stored as 3. With the signature the data is 3008 bytes long.
  for (int i = 0; i < 3000; ++i) png.push_back(static_cast<uint8_t>(i * 7));  // never decoded

  auto put = [&](const std::vector<uint8_t>& bytes) {
    qv::host::ClipboardOutcome outcome{};
    std::atomic<bool> done = false;
    // Called from a second thread while this one turns the loop, so a put that waits for the main
    // thread can finish. The outcome is read only after the join.
    std::thread caller([&] {
      outcome = clipboard.put_png(bytes).outcome;
      done = true;
    });
    window_->pump_until([&] { return done.load(); }, 10s);
    caller.join();
    return outcome;
  };
  EXPECT_EQ(put(png), qv::host::ClipboardOutcome::done);
  EXPECT_EQ(clipboard_png(*window_), std::string(png.begin(), png.end()));
  // The signature alone is enough: the eight bytes are accepted with nothing after them.
  EXPECT_EQ(put(signature), qv::host::ClipboardOutcome::done);
  EXPECT_EQ(clipboard_png(*window_), std::string(signature.begin(), signature.end()));
  // Nine bytes that start like a JPEG, longer than the PNG signature, so it is the content that is
  // refused. The next case has the right start but is too short.
  EXPECT_EQ(put({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0}),
            qv::host::ClipboardOutcome::not_a_picture);
  EXPECT_EQ(put({0x89, 0x50}), qv::host::ClipboardOutcome::not_a_picture);
  // Neither refused put touched the clipboard, which still holds the last accepted bytes.
  EXPECT_EQ(clipboard_png(*window_), std::string(signature.begin(), signature.end()));
}

// The file chooser window GTK shows for a panel of that title, once visible.
GtkFileChooserDialog* shown_chooser(const std::string& title) {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* window = static_cast<GtkWindow*>(w->data);
    // A window may have no title, and comparing a std::string with a null pointer is undefined,
    // hence the null check before the comparison.
    const char* window_title = gtk_window_get_title(window);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        window_title != nullptr && title == window_title)
      found = GTK_FILE_CHOOSER_DIALOG(window);
  }
  // Frees only the list; the windows in it still belong to GTK.
  g_list_free(windows);
  return found;
}

// The panel is answered from inside, as its buttons answer it: keys sent
// from outside race its widgets appearing and can leave it open for good.
TEST_F(Bridge, TheOpenFilePanelAnswersCancelledAndTheChosenPath) {
  open();
  qv::host::gtk::GtkDialogFacility dialogs(window_->app());
  const auto save = data_ / "career.fm";
  std::ofstream(save) << "save";
  // Shows the panel and acts on it every 200 ms until it has answered: an
  // accept before the folder has loaded is ignored by the panel. A panel
  // still open after 30 s is cancelled, so the caller always returns.
  auto ask = [&](const std::function<void(GtkFileChooserDialog*)>& act) {
    qv::host::DialogAnswer answer;
    std::atomic<bool> done = false;
    // run_dialog blocks until the panel is answered, and the panel needs the main loop, so the
    // call gets its own thread. The answer is read after the join.
    std::thread caller([&] {
      answer = qv::host::run_dialog(*runtime_, [&] {
        return dialogs.open_file({"Choose a save", {{"Saves", {"fm"}}}, data_});
      });
      done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    // A false result means 200 ms passed without an answer, so the panel is looked up again and
    // acted on once more. If it isn't visible yet, the loop just goes round.
    while (!window_->pump_until([&] { return done.load(); }, 200ms)) {
      GtkFileChooserDialog* chooser = shown_chooser("Choose a save");
      if (chooser == nullptr) continue;
      if (std::chrono::steady_clock::now() < give_up) {
        act(chooser);
      } else {
        ADD_FAILURE() << "the panel did not answer";
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      }
    }
    caller.join();
    return answer;
  };
  auto cancelled = ask([](GtkFileChooserDialog* chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  EXPECT_EQ(cancelled.kind, qv::host::DialogAnswer::Kind::cancelled);

  auto chosen = ask([&](GtkFileChooserDialog* chooser) {
    // The selection is repeated with every accept, because an attempt made before the folder had
    // loaded left nothing chosen.
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), save.c_str());
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(chosen.kind, qv::host::DialogAnswer::Kind::path);
  EXPECT_EQ(chosen.path, save);

  // Once the loop has ended a dialog is not shown and answers failed.
  window_->app().close_loop();
  // Called directly on the main thread with nobody turning the loop, so the failed answer has to
  // come without it.
  EXPECT_EQ(qv::host::run_dialog(*runtime_,
                                 [&] {
                                   return dialogs.open_folder({"Folder", {}});
                                 })
                .kind,
            qv::host::DialogAnswer::Kind::failed);
}

}  // namespace
