// The host executable: the window shell with the embedded page, the setup
// hook's stand-in services until their subsystems plug in, and the command
// dispatcher with its stand-ins.
#include "host/shell/dispatcher.hpp"
#include "host/shell/gtk/shell.hpp"
#include "host/shell/services/services.hpp"
#include "host/shell/setup_standins.hpp"
#include "quorvane/app_config_values.hpp"

int main(int argc, char** argv) {
  qv::host::gtk::ShellOptions options;
  options.page = &qv::host::assets::embedded_page();
  options.services = qv::host::setup::standin_services();
  options.make_dispatcher = [](qv::host::AppHandle& app) {
    return std::make_unique<qv::host::Dispatcher>(app, qv::host::standin_services());
  };
#ifdef QV_DEV_SERVER
  options.dev_url = std::string(qv::config::DEV_URL);
#endif
#ifndef NDEBUG
  options.developer_tools = true;
#endif
  return qv::host::gtk::run_shell(argc, argv, std::move(options));
}
