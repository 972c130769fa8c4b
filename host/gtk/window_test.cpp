// The shell window in process, on the test page with the real policy: what
// the policy lets through and what it blocks, the navigation policy, the
// page's storage across a restart, and the application icon.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "host/core/test_support.hpp"
#include "host/gtk/app_icon.hpp"
#include "testing/shell/window_harness.hpp"

namespace qv::host::assets {
const AssetTable& test_page();
}

namespace {

using qv::testing::WindowHarness;
using namespace std::chrono_literals;

// Gives each test its own fresh data folder and removes it afterwards. Windows opened within one
// test share that folder, which the storage test relies on.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qv::testing::display_available()) GTEST_SKIP() << "no display";
    data_ = qv::host::test::fresh_test_root("qv-window-");
  }
  void TearDown() override { std::filesystem::remove_all(data_); }
  // The options hold a pointer to the page, so a page passed in must outlive the window made from
  // it.
  WindowHarness open(const qv::host::assets::AssetTable& page = qv::host::assets::test_page()) {
    WindowHarness::Options options;
    options.page = &page;
    options.data_folder = data_;
    return WindowHarness(options);
  }
  std::filesystem::path data_;
};

// A loopback HTTP listener that only counts the connections it accepts.
class Listener {
 public:
  Listener() {
    // Non-blocking, so that accept fails at once when no connection is waiting; the loop in
    // accepted() ends on that failure.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    // The address was bound with port 0, which lets the kernel pick a free port; getsockname then
    // tells which one it was.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // Takes and closes the connections waiting since the last call, so a second call counts only
  // newer ones.
  int accepted() {
    int count = 0;
    for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(client);
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(Window, ThePolicyAllowsStyleAttributesModulesAndDataImagesAndBlocksInlineScript) {
  WindowHarness window = open();
  EXPECT_EQ(window.uri(), "quorvane://app/");
  EXPECT_EQ(window.eval("return getComputedStyle(document.getElementById('root')).width;"),
            "123px");
  EXPECT_EQ(window.eval("return window.moduleRan === true;"), true);
  // The script is added from inside the page, as injected markup would be. The 300 ms leave time
  // for the violation event to arrive before both results are read.
  auto inline_script = window.eval(R"(
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true;';
      document.body.append(script);
      await new Promise((r) => setTimeout(r, 300));
      return {ran: window.inlineRan === true, violations: window.violations || []};)");
  ASSERT_TRUE(inline_script);
  EXPECT_EQ((*inline_script)["ran"], false);
  EXPECT_FALSE((*inline_script)["violations"].empty());
  // The promise settles on error as well as on load, so a blocked image gives a plain mismatch and
  // not a hanging test.
  EXPECT_EQ(window.eval(R"(
      const img = new Image();
      img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
      return await new Promise((r) => { img.onload = () => r('load'); img.onerror = () => r('error'); });)"),
            "load");
}

TEST_F(Window, RequestsToALoopbackServerAreBlockedAndReachNothing) {
  Listener server;
  WindowHarness window = open();
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(window.eval("const img = new Image(); img.src = '" + origin + R"(/x.png';
      return await new Promise((r) => { img.onload = () => r('load'); img.onerror = () => r('error'); });)"),
            "error");
  EXPECT_EQ(window.eval("try { await fetch('" + origin +
                        "/data'); return 'fetched'; } catch (e) { return 'blocked'; }"),
            "blocked");
  // A failed load alone doesn't prove that nothing was sent. Pumping on gives a late connection
  // time to show up, and the count of 0 then shows that the requests never reached the socket.
  window.pump_for(300ms);
  EXPECT_EQ(server.accepted(), 0);
}

// The page's script hash list is replaced by a single entry, and the module must run all the same:
// its permission may not depend on that list.
TEST_F(Window, AWrongHashListStillRunsTheModuleScript) {
  static const std::string_view wrong[] = {"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
  // Declared before the window, so it is destroyed after it.
  const auto page = qv::host::assets::test_page().with_script_hashes(wrong);
  WindowHarness window = open(page);
  EXPECT_EQ(window.eval("return window.moduleRan === true;"), true);
}

// Shown top-level windows (WebKit keeps hidden helper windows of its own).
int visible_windows() {
  int count = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    // The type check leaves out popup windows such as menus and tooltips, which GTK lists here
    // too.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      ++count;
    }
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(toplevels);
  return count;
}

TEST_F(Window, NavigationAwayAndNewWindowsLeaveTheViewWhereItWas) {
  WindowHarness window = open();
  // Three ways out of the page: a web address, a local file, and the application's own scheme with
  // another host.
  for (const std::string target :
       {"https://example.invalid/", "file:///etc/passwd", "quorvane://other/"}) {
    SCOPED_TRACE(target);
    // The script returns before the navigation is decided, so the loop is pumped before the
    // address is compared. The module's flag then shows that the page itself is still loaded.
    window.eval("location.href = '" + target + "'; return true;");
    window.pump_for(500ms);
    EXPECT_EQ(window.uri(), "quorvane://app/");
    EXPECT_EQ(window.eval("return window.moduleRan === true;"), true);
  }
  EXPECT_EQ(window.eval("return window.open('quorvane://app/') === null;"), true);
  window.pump_for(300ms);
  EXPECT_EQ(visible_windows(), 1);
}

TEST_F(Window, BrowserStorageSurvivesARestartOnTheSameDataFolder) {
  {
    // The inner block destroys the first window before the second opens, so the value can't come
    // from a view that is still alive.
    WindowHarness window = open();
    EXPECT_EQ(
        window.eval("localStorage.setItem('kept', 'yes'); return localStorage.getItem('kept');"),
        "yes");
    // Leaves WebKit time to write the item to disk before the window goes.
    window.pump_for(1500ms);
  }
  WindowHarness again = open();
  EXPECT_EQ(again.eval("return localStorage.getItem('kept');"), "yes");
  EXPECT_TRUE(std::filesystem::exists(data_ / "website-data"));
}

// _NET_WM_ICON's sizes, each followed by a comma: the default is one 32 by
// 32 picture; the lens comes in every size up to what the X server takes.
constexpr std::string_view DEFAULT_ICON = "Icon (32 x 32),";
constexpr std::string_view LENS =
    "Icon (16 x 16),Icon (32 x 32),Icon (48 x 48),Icon (64 x 64),Icon (128 x 128),";
// The default must match exactly, while the lens list needs only to begin as expected: a further
// "Icon (256 x 256)," at its end still matches.
bool icon_matches(const std::string& sizes, std::string_view expected) {
  return expected == DEFAULT_ICON ? sizes == expected : sizes.starts_with(expected);
}

// Reads the icon sizes back from the X server through xprop. Two matches on separate lines become
// "Icon (16 x 16),Icon (32 x 32),". If the property is missing or the command can't be started the
// result is empty, which matches neither expected list.
std::string net_wm_icon(unsigned long xid) {
  std::string command = "xprop -id " + std::to_string(xid) +
                        " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\\n' ','";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(Window, TheApplicationIconFollowsTheChoice) {
  WindowHarness window = open();
  // Polls for up to five seconds, since the property changes on the X server some time after the
  // call returns.
  auto icon_is = [&](std::string_view expected) {
    return window.pump_until([&] { return icon_matches(net_wm_icon(window.xid()), expected); }, 5s);
  };
  using qv::host::gtk::apply_app_icon;
  EXPECT_TRUE(icon_is(DEFAULT_ICON));
  apply_app_icon(window.app(), "lens");
  EXPECT_TRUE(icon_is(LENS));
  // Choosing the same icon again must leave it in place.
  apply_app_icon(window.app(), "lens");
  EXPECT_TRUE(icon_is(LENS));
  apply_app_icon(window.app(), "gem");
  EXPECT_TRUE(icon_is(DEFAULT_ICON));
  // Back to the lens first, so that the default seen next is the effect of "Lens": names are
  // case-sensitive, and an unknown one gives the default icon.
  apply_app_icon(window.app(), "lens");
  apply_app_icon(window.app(), "Lens");
  EXPECT_TRUE(icon_is(DEFAULT_ICON));

  // From another thread the change is posted and arrives on the main thread.
  std::thread([&] { apply_app_icon(window.app(), "lens"); }).join();
  // The join shows only that the call returned; the posted change is carried out while this wait
  // pumps the loop.
  EXPECT_TRUE(icon_is(LENS));

  // Once the loop has ended the change is dropped without error.
  window.app().close_loop();
  std::thread([&] { apply_app_icon(window.app(), "gem"); }).join();
  EXPECT_FALSE(window.app().post_to_main([] {}));
  // Gives a change that was wrongly queued the chance to run; the lens must still be there
  // afterwards.
  window.pump_for(300ms);
  EXPECT_TRUE(icon_matches(net_wm_icon(window.xid()), LENS));
}

TEST_F(Window, RunOnMainWaitsForTheMainThreadAndIsRefusedOnceTheLoopHasEnded) {
  WindowHarness window = open();
  std::atomic<bool> ran_on_main = false, answered = false, result = false;
  std::thread caller([&] {
    result = window.app().run_on_main([&] { ran_on_main = window.app().on_main_thread(); });
    answered = true;
  });
  // The caller is blocked until the main thread has run its function, so the loop is pumped before
  // the join. Joining first would leave both threads waiting for each other.
  window.pump_until([&] { return answered.load(); });
  caller.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(ran_on_main);

  window.app().close_loop();
  bool refused = true;
  // Joined without pumping: the refusal has to come back by itself, because a call that still
  // waited for the main thread would hang here.
  std::thread([&] { refused = !window.app().run_on_main([] {}); }).join();
  EXPECT_TRUE(refused);
}

}  // namespace
