/*
 * Decides whether the web view paints with the GPU or in software, and carries that decision out.
 * The render nodes are scanned into a sorted list, and the environment and that list together give
 * a choice with its reason. The first call to process_rendering makes the choice and keeps it for
 * the life of the process. A software choice takes effect in two places, an environment variable
 * set in that first call and the settings of a view, so the call has to come before any web
 * process starts.
 */
#include "host/gtk/rendering.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

namespace qv::host::gtk {
namespace {

// Kernel drivers whose render nodes have no GPU behind them.
constexpr std::array<std::string_view, 2> NO_GPU_DRIVERS = {"vgem", "vkms"};
// Mesa's software drivers, as GALLIUM_DRIVER names them.
constexpr std::array<std::string_view, 3> SOFTWARE_DRIVERS = {"llvmpipe", "softpipe", "swrast"};

// Unset, empty, "0" and "false" are off. The comparison is exact, so "no" or "False" counts as on.
bool on(const std::optional<std::string>& value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

bool listed(auto list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::vector<RenderNode> render_nodes(const std::filesystem::path& dev,
                                     const std::filesystem::path& sys) {
  std::vector<RenderNode> nodes;
  std::error_code error;
  // With an error code passed in, a folder that can't be opened gives no entries instead of an
  // exception; the empty list then leads to software.
  for (const auto& entry : std::filesystem::directory_iterator(dev, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("renderD")) continue;
    RenderNode node;
    node.name = name;
    node.usable = ::access(entry.path().c_str(), R_OK | W_OK) == 0;
    std::error_code link_error;
    // The link's last component is the driver's name: a target ending in "drivers/i915" gives
    // "i915". A failed read leaves the name empty, which choose_rendering doesn't count as a
    // driver without a GPU.
    const auto driver = std::filesystem::read_symlink(sys / name / "device" / "driver", link_error);
    if (!link_error) node.driver = driver.filename().string();
    nodes.push_back(std::move(node));
  }
  // Directory order is unspecified; sorting by name gives callers a stable list.
  std::sort(nodes.begin(), nodes.end(),
            [](const RenderNode& a, const RenderNode& b) { return a.name < b.name; });
  return nodes;
}

RenderingChoice choose_rendering(const Env& env, const std::vector<RenderNode>& nodes) {
  RenderingChoice choice;
  const std::string variable(RENDERING_VARIABLE);
  const auto override_value = env(RENDERING_VARIABLE);
  // The override is tested before the Mesa variables and the nodes, so it wins over both.
  if (override_value && *override_value == "software") {
    choice.software = true;
    choice.reason = variable + "=software";
    return choice;
  }
  if (override_value && *override_value == "hardware") {
    choice.reason = variable + "=hardware";
    return choice;
  }
  // An unknown value such as "fast" is kept for the notice, and the automatic choice below still
  // runs.
  if (override_value && !override_value->empty() && *override_value != "auto") {
    choice.ignored_override = *override_value;
  }

  if (on(env("LIBGL_ALWAYS_SOFTWARE"))) {
    choice.software = true;
    choice.reason = "LIBGL_ALWAYS_SOFTWARE is set";
    return choice;
  }
  if (const auto gallium = env("GALLIUM_DRIVER"); gallium && listed(SOFTWARE_DRIVERS, *gallium)) {
    choice.software = true;
    choice.reason = "GALLIUM_DRIVER is " + *gallium;
    return choice;
  }
  // One suitable node is enough: a vgem node beside a usable i915 node still gives hardware.
  const bool gpu = std::any_of(nodes.begin(), nodes.end(), [](const RenderNode& node) {
    return node.usable && !listed(NO_GPU_DRIVERS, node.driver);
  });
  if (!gpu) {
    choice.software = true;
    choice.reason = "no usable GPU render node, only software GL";
    return choice;
  }
  choice.reason = "a GPU render node is usable";
  return choice;
}

const RenderingChoice& process_rendering() {
  // A local static is initialised once, even when first calls coincide, so the variable is set at
  // most once.
  static const RenderingChoice choice = [] {
    RenderingChoice made = choose_rendering(process_env(), render_nodes());
    // Only where unset: the user's own setting for WebKit stands.
    if (made.software) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    return made;
  }();
  return choice;
}

void apply_rendering(WebKitSettings* settings, const RenderingChoice& choice) {
  if (choice.software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

std::string rendering_notice(const RenderingChoice& choice) {
  const std::string variable(RENDERING_VARIABLE);
  std::string text;
  // Both lines can appear together, for example with the override "fast" on a machine without a
  // GPU.
  if (!choice.ignored_override.empty()) {
    text += "quorvane: " + variable + " is auto, software or hardware; \"" +
            choice.ignored_override + "\" is ignored\n";
  }
  if (choice.software) {
    text += "quorvane: the page is drawn in software (" + choice.reason + "); " + variable +
            "=hardware uses the GPU path\n";
  }
  return text;
}

}  // namespace qv::host::gtk
