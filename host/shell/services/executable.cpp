#include "host/shell/services/executable.hpp"

#include "host/catalog/setup_services.hpp"
#include "host/catalog/ui_settings_commands.hpp"
#include "host/import/commands.hpp"
#include "host/saves/commands.hpp"
#include "host/saves/watcher.hpp"
#include "host/shell/setup_standins.hpp"

namespace qv::host {

Services executable_services(AppIconSetter apply_app_icon) {
  Services services = standin_services();
  // Moving hands the icon setter over, so nothing after this line may use it.
  catalog::plug_commands(services, std::move(apply_app_icon));
  import::plug_commands(services);
  saves::plug_commands(services);
  return services;
}

setup::Services executable_setup_services() {
  setup::Services services = setup::standin_services();
  catalog::plug_setup(services);
  import::plug_setup(services);
  watcher::plug_setup(services);
  return services;
}

}  // namespace qv::host
