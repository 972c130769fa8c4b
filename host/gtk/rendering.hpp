// How the web view draws, chosen once at start from what the machine has.
// WebKit's default path draws the page with the GPU from worker threads; on a
// machine with only software GL (no usable render node, as under Xvfb or in a
// container) that path runs Mesa's software rasteriser from those threads and
// has crashed the web process there. On such a machine the view draws in
// software instead: no accelerated compositing (the hardware acceleration
// policy "never") and Skia's CPU painting (WEBKIT_SKIA_ENABLE_CPU_RENDERING,
// which the web processes read from the environment they inherit).
//
// QUORVANE_RENDERING overrides the choice: "software" always takes the
// software path, "hardware" always leaves WebKit's own defaults, "auto" (or
// unset) chooses. A variable the user set for WebKit is never replaced.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/environment.hpp"

namespace qv::host::gtk {

inline constexpr std::string_view RENDERING_VARIABLE = "QUORVANE_RENDERING";

// A DRM render node (/dev/dri/renderD*) as the machine shows it.
struct RenderNode {
  std::string name;     // "renderD128"
  std::string driver;   // the kernel driver's name, empty when unknown
  bool usable = false;  // this user may open it for reading and writing
};

struct RenderingChoice {
  bool software = false;
  // Why, in a few words ("no usable GPU render node", "QUORVANE_RENDERING=software").
  std::string reason;
  // A value of QUORVANE_RENDERING that was not understood (then ignored).
  std::string ignored_override;
};

// The render nodes under `dev` (/dev/dri), their drivers from `sys` (/sys/class/drm).
std::vector<RenderNode> render_nodes(const std::filesystem::path& dev = "/dev/dri",
                                     const std::filesystem::path& sys = "/sys/class/drm");

// The choice for this environment and these nodes.
RenderingChoice choose_rendering(const Env& env, const std::vector<RenderNode>& nodes);

// The process's choice: made on the first call from the process's environment
// and render nodes, which also sets the variables the web processes read (so
// call it before any web view or other thread exists); later calls answer it.
const RenderingChoice& process_rendering();

// Applies the choice to a view's settings.
void apply_rendering(WebKitSettings* settings, const RenderingChoice& choice);

// The one start-up line that says what was chosen; empty when WebKit's
// defaults stand and nothing was ignored.
std::string rendering_notice(const RenderingChoice& choice);

}  // namespace qv::host::gtk
