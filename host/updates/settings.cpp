/*
 * Assembles the settings value the update code is handed: compiled-in configuration plus an
 * architecture name fixed by the preprocessor, with environment values optionally laid over a copy
 * of it.
 */
#include "host/updates/settings.hpp"

#include <cstdlib>

#include "host/core/app_config.hpp"

namespace qv::host::updates {

// Chosen by the compile target, so a 32-bit x86 build on a 64-bit machine still answers i686.
std::string build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

Settings built_in_settings() {
  Settings settings;
  settings.site_host = std::string(config::SITE_HOST);
  settings.feed_url = std::string(config::FEED_URL);
  settings.updater_endpoint = std::string(config::UPDATER_ENDPOINT);
  settings.pubkey = std::string(config::UPDATER_PUBKEY);
  settings.arch = build_arch();
  return settings;
}

Settings with_test_site(Settings settings) {
  // An empty variable counts as unset. Both addresses are rebuilt along with the host, so all
  // three fields keep naming one site.
  if (const char* host = std::getenv("QUORVANE_TEST_SITE_HOST"); host && *host) {
    settings.site_host = host;
    settings.feed_url = "https://" + settings.site_host + "/latest.json";
    settings.updater_endpoint = "https://" + settings.site_host + "/update.json";
  }
  if (const char* key = std::getenv("QUORVANE_TEST_UPDATER_PUBKEY"); key && *key)
    settings.pubkey = key;
  if (const char* ca = std::getenv("QUORVANE_TEST_CA_FILE"); ca && *ca) settings.ca_file = ca;
  return settings;
}

}  // namespace qv::host::updates
