#include "host/shell/services/executable.hpp"

#include "host/shell/setup_standins.hpp"

namespace qv::host {

Services executable_services() {
  return standin_services();
}

setup::Services executable_setup_services() {
  return setup::standin_services();
}

}  // namespace qv::host
