/*
 * Supplies the two lookups behind Env: one asks the C library on each call, the other searches a
 * map it owns. Both hand back a copy.
 */
#include "host/core/environment.hpp"

#include <cstdlib>

namespace qv::host {

Env process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a null-terminated name, which a string_view does not guarantee.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

Env env_from(std::map<std::string, std::string> variables) {
  return [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace qv::host
