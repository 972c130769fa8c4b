// The window after its web process ends, on the test page: the page loads
// again with the restart mark, a second end within a minute shows the
// stopped message whose Reload loads the page again, an end of the message
// itself asks in a dialog; events emitted meanwhile reach the new page, which
// is handed the running import's last event when it listens.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/core/test_support.hpp"
#include "host/gtk/page_recovery.hpp"
#include "testing/shell/window_harness.hpp"

namespace qv::host::assets {
const AssetTable& test_page();
}

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using qv::testing::WindowHarness;

// The web processes this test program started (WebKit names them so).
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && comm.starts_with("WebKitWebProces") && state != 'Z') {
      found.push_back(pid);
    }
  }
  ::closedir(proc);
  return found;
}

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qv::testing::display_available()) GTEST_SKIP() << "no display";
    data_ = qv::host::test::fresh_test_root("qv-recovery-");
    WindowHarness::Options options;
    options.page = &qv::host::assets::test_page();
    options.data_folder = data_;
    window_ = std::make_unique<WindowHarness>(options);
  }
  void TearDown() override {
    window_.reset();
    std::filesystem::remove_all(data_);
  }

  // Ends the view's web process as a crash would.
  void end_web_process() {
    const auto pids = web_processes();
    ASSERT_FALSE(pids.empty()) << "no web process";
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
  }
  // Waits until the view shows `uri` with a live page in it.
  bool shows(const std::string& uri) {
    return window_->pump_until(
        [&] {
          return window_->eval("return [location.href, document.readyState];", 2s) ==
                 Json{uri, "complete"};
        },
        20s);
  }

  std::filesystem::path data_;
  std::unique_ptr<WindowHarness> window_;
};

const std::string PAGE = "quorvane://app/";
const std::string RESTARTED = "quorvane://app/?restarted=1";
const std::string STOPPED = "quorvane://app/?stopped=1";

TEST_F(Recovery, AnEndReloadsThePageAndASecondWithinAMinuteShowsTheMessage) {
  ASSERT_EQ(window_->eval("window.before = true; return typeof __QUORVANE_BRIDGE__;"), "object");
  end_web_process();
  ASSERT_TRUE(shows(RESTARTED));
  EXPECT_EQ(window_->eval("return [typeof window.before, typeof __QUORVANE_BRIDGE__];"),
            (Json{"undefined", "object"}));

  end_web_process();
  ASSERT_TRUE(shows(STOPPED));
  EXPECT_EQ(window_->eval(R"(return {
      heading: document.querySelector("h1")?.textContent,
      button: document.querySelector("form button")?.textContent,
      scripts: document.scripts.length };)"),
            (Json{{"heading", "The view stopped again"}, {"button", "Reload"}, {"scripts", 0}}));
  qv::testing::screenshot(*window_, "window-view-stopped.png");

  // Reload: the page again, and a later end shows the message, not a loop.
  window_->eval("document.querySelector('form button').click(); return true;", 2s);
  ASSERT_TRUE(shows(RESTARTED));
  EXPECT_EQ(window_->eval("return typeof __QUORVANE_BRIDGE__;"), "object");
  end_web_process();
  ASSERT_TRUE(shows(STOPPED));

  // The message's own end: a dialog, whose Reload loads the page.
  end_web_process();
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(window_->pump_until(
      [&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* it = tops; it != nullptr; it = it->next) {
          if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
            dialog = GTK_WIDGET(it->data);
          }
        }
        g_list_free(tops);
        return dialog != nullptr;
      },
      20s));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(shows(RESTARTED));
  EXPECT_EQ(window_->eval("return typeof __QUORVANE_BRIDGE__;"), "object");
}

const std::string LISTEN = R"(
    window.heard = [];
    await __QUORVANE_BRIDGE__.listen('import', (p) => heard.push(p));
    return true;)";

TEST_F(Recovery, TheNewPageHearsTheImportGoOnAndIsHandedItsLastEventAtOnce) {
  ASSERT_EQ(window_->eval(LISTEN), true);
  const Json first{{"state", "running"}, {"phase", "reading"}, {"n", 1}};
  window_->app().emit("import", first);
  ASSERT_TRUE(window_->pump_until([&] { return window_->eval("return heard;") == Json{first}; }));

  end_web_process();
  // While no page listens, the import goes on.
  const Json second{{"state", "running"}, {"phase", "writing"}, {"n", 2}};
  window_->app().emit("import", second);
  ASSERT_TRUE(shows(RESTARTED));
  ASSERT_EQ(window_->eval(LISTEN), true);
  EXPECT_TRUE(window_->pump_until([&] { return window_->eval("return heard;") == Json{second}; }));
  const Json third{{"state", "running"}, {"phase", "writing"}, {"n", 3}};
  window_->app().emit("import", third);
  EXPECT_TRUE(window_->pump_until([&] {
    return window_->eval("return heard;") == Json{second, third};
  }));
}

TEST_F(Recovery, AnImportsEndThatNoPageHeardIsHandedOnceToTheNextPage) {
  ASSERT_EQ(window_->eval(LISTEN), true);
  end_web_process();
  const Json ended{{"state", "failed"}, {"n", 4}};
  window_->app().emit("import", ended);
  ASSERT_TRUE(shows(RESTARTED));
  ASSERT_EQ(window_->eval(LISTEN), true);
  EXPECT_TRUE(window_->pump_until([&] { return window_->eval("return heard;") == Json{ended}; }));
  // Heard once: a later listener is not handed it again.
  ASSERT_EQ(window_->eval("await __QUORVANE_BRIDGE__.listen('import', () => {}); return true;"),
            true);
  window_->pump_for(500ms);
  EXPECT_EQ(window_->eval("return heard;"), Json{ended});
}

}  // namespace
