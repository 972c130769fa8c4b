// What the squad views' tests build their players from.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/base/roles_attributes.hpp"

namespace qv::host::squad::test {

// Every attribute at `value`, as attributes_json.
inline std::string flat_attributes(double value) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (std::string_view key : PLAYER_ATTRIBUTES) out[std::string(key)] = value;
  return out.dump();
}

}  // namespace qv::host::squad::test
