// The smoke test of the page the executable embeds (the page's build), in the
// real window with the fakes answering the examples of testing/ipc/: it loads
// under its policy without a violation, the bundle and the stylesheet that
// index.html names come through the scheme (the policy on the index only), the
// injected global reaches the host, and the page draws its start screen.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/core/app_config.hpp"
#include "host/core/dispatcher.hpp"
#include "host/core/serve.hpp"
#include "host/core/services/fakes/fake_services.hpp"
#include "host/core/test_support.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/shell/window_harness.hpp"

namespace qv::host::assets {
const AssetTable& embedded_page();
}

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* RECORD_VIOLATIONS = R"(
  window.__violations = [];
  document.addEventListener('securitypolicyviolation',
      (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));)";

TEST(EmbeddedPageSmoke, ThePageLoadsReachesTheHostAndShowsTheStartScreen) {
  if (!qv::testing::display_available()) GTEST_SKIP() << "no display";
  const auto data = qv::host::test::fresh_test_root("qv-smoke-");

  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing/ipc");
  auto fakes = qv::host::fakes::make_fake_services();
  for (const auto& row : fixtures->table()) {
    const auto* spec = qv::host::find_command(row.name);
    auto example = fixtures->example(row.name);
    if (spec != nullptr && example) fakes.log->reply(spec->command, example->reply);
  }
  const auto overview = fixtures->example("overview");
  ASSERT_TRUE(overview);

  auto runtime = std::make_unique<qv::host::TaskRuntime>(4);
  std::unique_ptr<qv::host::Dispatcher> dispatcher;
  qv::testing::WindowHarness::Options options;
  options.page = &qv::host::assets::embedded_page();
  options.data_folder = data;
  options.init_script = RECORD_VIOLATIONS;
  qv::testing::WindowHarness window(options, [&](qv::host::gtk::GtkAppHandle& app) {
    qv::testing::manage_app_state(app, data);
    dispatcher = std::make_unique<qv::host::Dispatcher>(app, fakes.services, *runtime);
    return dispatcher.get();
  });

  // The root gets content once the bundle has run and the first replies came.
  EXPECT_EQ(window.eval(R"(
      const root = document.getElementById('root');
      for (let i = 0; i < 200 && !(root && root.childElementCount > 0); i++)
        await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 500));
      return root.childElementCount > 0;)"),
            true);
  EXPECT_EQ(window.eval("return window.__violations;"), Json::array());

  // What index.html names came through the scheme (the page's policy lets it
  // fetch nothing itself): the stylesheet's rules are there and the module
  // ran; the scheme's answers are serve()'s, checked on the same table.
  auto named = window.eval(R"(
      const script = document.querySelector('script[type=module][src]').getAttribute('src');
      const sheet = document.querySelector('link[rel=stylesheet][href]');
      return {script, sheet: sheet.getAttribute('href'), rules: sheet.sheet.cssRules.length};)");
  ASSERT_TRUE(named);
  SCOPED_TRACE(named->dump());
  EXPECT_GT((*named)["rules"], 0);
  const auto& table = qv::host::assets::embedded_page();
  auto index = qv::host::assets::serve(table, "/", qv::config::POLICY);
  EXPECT_EQ(index.status, 200);
  EXPECT_TRUE(index.header("Content-Security-Policy"));
  for (const std::string& path :
       {(*named)["script"].get<std::string>(), (*named)["sheet"].get<std::string>()}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(path.starts_with("/assets/"));
    auto asset = qv::host::assets::serve(table, path, qv::config::POLICY);
    EXPECT_EQ(asset.status, 200);
    EXPECT_FALSE(asset.header("Content-Security-Policy"));
    EXPECT_TRUE(asset.header("Content-Type")
                    ->starts_with(path.ends_with(".js") ? "text/javascript" : "text/css"));
  }

  EXPECT_EQ(window.eval("return await __QUORVANE_BRIDGE__.invoke('overview', {});"),
            Json(overview->reply));
  EXPECT_EQ(window.eval("return await __QUORVANE_BRIDGE__.appVersion();"), "1.5.3");
  EXPECT_FALSE(fakes.log->calls_of(qv::host::Command::overview).empty());

  // With no save loaded the page shows its start screen.
  qv::host::Json empty = overview->reply;
  for (auto& [key, value] : empty.items()) {
    if (value.is_object()) value = nullptr;
  }
  fakes.log->reply(qv::host::Command::overview, empty);
  webkit_web_view_reload(window.view());
  window.pump_for(300ms);
  EXPECT_EQ(window.eval(R"(
      const has = () => document.body.innerText.includes('Load saved game') &&
                        document.body.innerText.includes('on this computer');
      for (let i = 0; i < 200 && !has(); i++) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 500));
      return has();)"),
            true);
  EXPECT_TRUE(std::filesystem::exists(qv::testing::screenshot(window, "smoke-start-screen.png")));
  runtime.reset();
}

}  // namespace
