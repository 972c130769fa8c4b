// What the tests of the whole-search commands share: the search record with
// the paging its reader needs (which these commands ignore), and a command's
// example reply in testing/ipc/.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::host::query::test {

inline std::string with_paging(const std::string& query) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(query);
  if (!value.contains("offset")) value["offset"] = 0;
  if (!value.contains("limit")) value["limit"] = 50;
  return value.dump();
}

inline nlohmann::ordered_json example_reply(const std::string& command) {
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "testing/ipc/examples" / (command + ".json"));
  return nlohmann::ordered_json::parse(in)["reply"];
}

}  // namespace qv::host::query::test
