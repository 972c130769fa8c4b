// What the executables (the window and quorvane-command) serve: the one place
// where each serving area's implementation, and each step the setup hook
// calls, is plugged in. An area that has not landed yet is served by its
// stand-in; when it lands, its line here changes and every executable reaches
// its commands.
#pragma once

#include <functional>
#include <string_view>

#include "host/core/services/services.hpp"
#include "host/core/setup.hpp"
#include "host/updates/settings.hpp"

namespace qv::host {

// Puts the application icon that the UI settings name on the application;
// the window passes its own, quorvane-command (no window) one that does nothing.
using AppIconSetter = std::function<void(AppHandle& app, std::string_view app_icon)>;

// `update_settings`: the compiled-in site and key unless a test build gives its own.
Services executable_services(AppIconSetter apply_app_icon,
                             updates::Settings update_settings = updates::built_in_settings());
setup::Services executable_setup_services();

}  // namespace qv::host
