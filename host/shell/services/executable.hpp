// What the executables (the window and quorvane-command) serve: the one place
// where each serving area's implementation, and each step the setup hook
// calls, is plugged in. An area that has not landed yet is served by its
// stand-in; when it lands, its line here changes and every executable reaches
// its commands.
#pragma once

#include "host/shell/services/services.hpp"
#include "host/shell/setup.hpp"

namespace qv::host {

Services executable_services();
setup::Services executable_setup_services();

}  // namespace qv::host
