// Reading the environment through a lookup, so that start-up and the paths can
// be tested without touching the process's own variables. A variable counts
// as set when it is present, even with an empty value.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host {

using Env = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment.
Env process_env();
// A fixed set of variables (tests).
Env env_from(std::map<std::string, std::string> variables);

}  // namespace qv::host
