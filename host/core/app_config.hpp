// The compiled-in application configuration: the constants CMake generates
// from config/app.json (identity, version, window, content-security policy,
// site host and updater key, package information) and the icons compiled
// into the host. Immutable; read from any thread without locking.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvane/app_config_values.hpp"

namespace qv::config {

// The main window has no maximum size.
inline constexpr bool WINDOW_HAS_MAXIMUM = false;
// A build without a site host has no update feed, download links or problem report.
inline constexpr bool HAS_SITE = !SITE_HOST.empty();

// The self-update facility's settings: {"endpoints": [the built-in updater
// endpoint, none without a site host], "pubkey": the updater public key}.
nlohmann::ordered_json updater_settings();

}  // namespace qv::config

namespace qv::host::icons {

inline constexpr int DEFAULT_ICON_WIDTH = 32;
inline constexpr int DEFAULT_ICON_HEIGHT = 32;

// The default window icon: 32 by 32 RGBA, rows from the top (4,096 bytes).
std::span<const uint8_t> default_window_icon_rgba();
// The "lens" application icon: a 512 by 512 RGBA PNG, undecoded.
std::span<const uint8_t> lens_icon_png();

}  // namespace qv::host::icons
