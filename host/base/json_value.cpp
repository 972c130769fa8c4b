/*
 * Parses with exceptions off: malformed text yields a discarded value, returned here as an empty
 * optional.
 */
#include "host/base/json_value.hpp"

namespace qv::host {

std::optional<nlohmann::ordered_json> parse_json_value(std::string text) {
  auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace qv::host
