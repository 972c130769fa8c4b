// The rendering choice from the environment and the render nodes, the steps
// after a web process's end, and the stopped message's form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "host/core/test_support.hpp"
#include "host/gtk/page_recovery.hpp"
#include "host/gtk/rendering.hpp"

namespace {

using qv::host::env_from;
using qv::host::gtk::RenderNode;

const RenderNode GPU{"renderD128", "i915", true};
const RenderNode LOCKED_GPU{"renderD128", "amdgpu", false};
// Marked usable, so only its driver name can rule it out.
const RenderNode VGEM{"renderD129", "vgem", true};

// Runs each row through choose_rendering and compares the decision and its reason. No real
// variable or device is consulted, so the result is the same on a machine with or without a GPU.
TEST(Rendering, TheChoiceFollowsTheNodesAndTheVariables) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<RenderNode> nodes;
    bool software;
    const char* reason;
  };
  // Rows that force a path are given nodes that would lead to the other one: the hardware override
  // has no node, and the software settings have a usable GPU. If a variable were no longer
  // honoured, the node check would turn the result round and the row would fail.
  const std::vector<Case> cases = {
      {"no render node at all", {}, {}, true, "no usable GPU render node"},
      {"a usable GPU", {}, {GPU}, false, "a GPU render node is usable"},
      {"a GPU this user may not open", {}, {LOCKED_GPU}, true, "no usable GPU render node"},
      {"only a virtual node", {}, {VGEM}, true, "no usable GPU render node"},
      {"a virtual node beside a GPU", {}, {VGEM, GPU}, false, "a GPU render node is usable"},
      {"Mesa told to draw in software",
       {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
       {GPU},
       true,
       "LIBGL_ALWAYS_SOFTWARE is set"},
      {"Mesa's switch off", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {GPU}, false, "a GPU"},
      {"a software Gallium driver",
       {{"GALLIUM_DRIVER", "llvmpipe"}},
       {GPU},
       true,
       "GALLIUM_DRIVER is llvmpipe"},
      {"a hardware Gallium driver", {{"GALLIUM_DRIVER", "zink"}}, {GPU}, false, "a GPU"},
      {"the override to hardware",
       {{"QUORVANE_RENDERING", "hardware"}},
       {},
       false,
       "QUORVANE_RENDERING=hardware"},
      {"the override to software",
       {{"QUORVANE_RENDERING", "software"}},
       {GPU},
       true,
       "QUORVANE_RENDERING=software"},
      {"the override to auto", {{"QUORVANE_RENDERING", "auto"}}, {}, true, "no usable GPU"},
      {"an override not understood", {{"QUORVANE_RENDERING", "fast"}}, {GPU}, false, "a GPU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto choice = qv::host::gtk::choose_rendering(env_from(c.env), c.nodes);
    EXPECT_EQ(choice.software, c.software);
    // The reason is searched for the row's text, so a row may give just its beginning, such as "a
    // GPU". The full reason is printed on failure.
    EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
  }
}

TEST(Rendering, TheNoticeSaysWhatWasChosenAndWhatWasIgnored) {
  using qv::host::gtk::rendering_notice;
  auto choose = [](std::map<std::string, std::string> env, std::vector<RenderNode> nodes) {
    return qv::host::gtk::choose_rendering(env_from(std::move(env)), nodes);
  };
  // Silence is expected in both of these cases: hardware chosen from the nodes, and hardware
  // forced by the override although there is no node.
  EXPECT_EQ(rendering_notice(choose({}, {GPU})), "");
  EXPECT_EQ(rendering_notice(choose({{"QUORVANE_RENDERING", "hardware"}}, {})), "");
  EXPECT_EQ(rendering_notice(choose({}, {})),
            "quorvane: the page is drawn in software (no usable GPU render node, only software "
            "GL); QUORVANE_RENDERING=hardware uses the GPU path\n");
  // The usable GPU keeps the choice on hardware, so the line about the ignored value stands alone.
  EXPECT_EQ(rendering_notice(choose({{"QUORVANE_RENDERING", "fast"}}, {GPU})),
            "quorvane: QUORVANE_RENDERING is auto, software or hardware; \"fast\" is ignored\n");
}

TEST(Rendering, RenderNodesAreReadWithTheirDrivers) {
  const auto root = qv::host::test::fresh_test_root("qv-rendering-");
  const auto dev = root / "dev", sys = root / "sys";
  std::filesystem::create_directories(dev);
  // Only renderD128 gets a device folder. The driver link of renderD129 can't be read, which is
  // why its driver is expected to be empty.
  std::filesystem::create_directories(sys / "renderD128" / "device");
  std::filesystem::create_directories(root / "drivers" / "i915");
  std::ofstream(dev / "renderD128").put('\0');
  std::ofstream(dev / "renderD129").put('\0');
  // Lacks the "renderD" prefix and must be skipped, so three files give two nodes.
  std::ofstream(dev / "card0").put('\0');
  std::filesystem::create_symlink(root / "drivers" / "i915",
                                  sys / "renderD128" / "device" / "driver");
  // Without write permission the check for reading and writing together fails for an ordinary
  // user, though reading alone would pass.
  std::filesystem::permissions(dev / "renderD129", std::filesystem::perms::owner_read);

  const auto nodes = qv::host::gtk::render_nodes(dev, sys);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].name, "renderD128");
  EXPECT_EQ(nodes[0].driver, "i915");
  EXPECT_TRUE(nodes[0].usable);
  EXPECT_EQ(nodes[1].name, "renderD129");
  EXPECT_EQ(nodes[1].driver, "");
  // Root may open anything.
  EXPECT_EQ(nodes[1].usable, ::geteuid() == 0);
  // A missing device folder has to give an empty list and not an exception.
  EXPECT_TRUE(qv::host::gtk::render_nodes(root / "none", sys).empty());
  std::filesystem::remove_all(root);
}

// Checks recovery_step against the time since the previous end and whether the message is already
// showing. Under a minute the message comes first and the dialog follows if the message was up;
// otherwise the page is reloaded.
TEST(PageRecovery, AnEndWithinAMinuteOfTheLastShowsTheMessageAndOneThenAsks) {
  using qv::host::gtk::Recovery;
  using namespace std::chrono_literals;
  // One fixed instant serves all rows, so each gap is exact. That matters at the limit: 59 seconds
  // still gives the message, while 60 seconds already gives a reload.
  const auto now = std::chrono::steady_clock::now();
  struct Case {
    std::optional<std::chrono::steady_clock::duration> since_last;
    bool message_shown;
    Recovery step;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, false, Recovery::reload},
           {2s, false, Recovery::message},
           {59s, false, Recovery::message},
           {60s, false, Recovery::reload},
           {10min, false, Recovery::reload},
           {2s, true, Recovery::dialog},
           {90s, true, Recovery::reload},
       }) {
    // Stays empty for the row with no earlier end, which must reload; the trace shows that row as
    // -1.
    std::optional<std::chrono::steady_clock::time_point> last;
    if (c.since_last) last = now - *c.since_last;
    SCOPED_TRACE(c.since_last
                     ? std::chrono::duration_cast<std::chrono::seconds>(*c.since_last).count()
                     : -1);
    EXPECT_EQ(qv::host::gtk::recovery_step(last, now, c.message_shown), c.step);
  }
}

// Examines the page as text: the form, its hidden field, the button and the policy must be there,
// and no script element may be. Reloading therefore works through a plain form submission.
TEST(PageRecovery, TheStoppedMessageReloadsThePageWithTheMarkAndRunsNoScript) {
  const std::string page = qv::host::gtk::stopped_page("quorvane://app/");
  EXPECT_NE(page.find(R"(<form method="get" action="quorvane://app/">)"), std::string::npos);
  EXPECT_NE(page.find(R"(<input type="hidden" name="restarted" value="1">)"), std::string::npos);
  EXPECT_NE(page.find(">Reload</button>"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // This is the address that submitting the form by GET also produces, so both ways of reloading
  // carry the same mark.
  EXPECT_EQ(qv::host::gtk::restarted_url("quorvane://app/"), "quorvane://app/?restarted=1");
  // An address is written as text into the attribute.
  EXPECT_NE(qv::host::gtk::stopped_page("http://x/\"><b>")
                .find("action=\"http://x/&quot;&gt;&lt;b&gt;\""),
            std::string::npos);
}

}  // namespace
