// One career as the start screen shows it beside the active snapshot (the
// overview's "career"): id, name, manager and club names, and whether the
// user has confirmed it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::userdata {

struct Career {
  std::string id;
  std::string name;
  std::optional<std::string> manager_name;
  std::optional<std::string> club_name;
  bool confirmed = false;
};

// The career of that id; nothing when no row has it.
Result<std::optional<Career>> career(qv::sqlite::Connection& catalog, const std::string& id);

using CareerReader =
    std::function<Result<std::optional<Career>>(qv::sqlite::Connection&, const std::string&)>;

void to_json(nlohmann::ordered_json& out, const Career& career);

}  // namespace qv::host::userdata
