// What the tests of the whole-search commands share: the search record with
// the paging its reader needs (which these commands ignore).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qv::host::query::test {

inline std::string with_paging(const std::string& query) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(query);
  if (!value.contains("offset")) value["offset"] = 0;
  if (!value.contains("limit")) value["limit"] = 50;
  return value.dump();
}

}  // namespace qv::host::query::test
