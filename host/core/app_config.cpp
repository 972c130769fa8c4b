/*
 * Assembles the updater settings from the compiled-in constants and wraps the embedded icon arrays
 * in spans that copy nothing.
 */
#include "host/core/app_config.hpp"

#include <cstddef>

namespace qv::config {

nlohmann::ordered_json updater_settings() {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  settings["endpoints"] = nlohmann::ordered_json::array();
  // An empty endpoint must leave the array empty, not add a blank address.
  if (!UPDATER_ENDPOINT.empty()) settings["endpoints"].push_back(std::string(UPDATER_ENDPOINT));
  settings["pubkey"] = std::string(UPDATER_PUBKEY);
  return settings;
}

}  // namespace qv::config

namespace qv::host::icons {

// Defined by the sources that png_embed generates.
extern const uint8_t DEFAULT_WINDOW_ICON_RGBA[];
// The arrays are declared without a length, so the spans take theirs from these constants.
extern const size_t DEFAULT_WINDOW_ICON_RGBA_SIZE;
extern const uint8_t LENS_ICON_PNG[];
extern const size_t LENS_ICON_PNG_SIZE;

std::span<const uint8_t> default_window_icon_rgba() {
  return {DEFAULT_WINDOW_ICON_RGBA, DEFAULT_WINDOW_ICON_RGBA_SIZE};
}

std::span<const uint8_t> lens_icon_png() {
  return {LENS_ICON_PNG, LENS_ICON_PNG_SIZE};
}

}  // namespace qv::host::icons
