// What every update and problem-report function is given: one value with the
// site, the key, the machine's architecture name, the trust store and the
// size caps. The executables pass the compiled-in values; tests pass their
// own, with a loopback server as the site.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::host::updates {

struct Settings {
  // The maker's site host ("quorvane.example"); empty: a build without a site.
  std::string site_host;
  // The version list's address ("https://<site host>/latest.json").
  std::string feed_url;
  // The built-in release manifest's address ("https://<site host>/update.json").
  std::string updater_endpoint;
  // The Base64 of the minisign public-key file; empty: no self-update.
  std::string pubkey;
  // The build's architecture name, the key of a link or an archive ("x86_64").
  std::string arch;
  // A CA file for the HTTPS client; none: the system's trust store.
  std::optional<std::filesystem::path> ca_file;
  uint64_t max_manifest_bytes = 65536;
  // Well above a release's size.
  uint64_t max_archive_bytes = uint64_t{512} << 20;
  uint64_t max_unpacked_bytes = uint64_t{2} << 30;
  // The installation's root folder; none: found from the running program.
  std::optional<std::filesystem::path> install_root;

  bool has_site() const { return !site_host.empty(); }
  bool can_self_update() const { return has_site() && !pubkey.empty(); }
};

// The build's architecture name.
std::string build_arch();

// The compiled-in settings.
Settings built_in_settings();

// Test builds only: the site host, the key and a CA file taken from
// QUORVANE_TEST_SITE_HOST, QUORVANE_TEST_UPDATER_PUBKEY and
// QUORVANE_TEST_CA_FILE when set, so that a window test can run the whole
// road against a loopback server.
Settings with_test_site(Settings settings);

}  // namespace qv::host::updates
