/*
 * Builds a set of stages that ignore their arguments and succeed at once, so that an import can
 * pass through them without touching the catalog or a file.
 */
#include "host/import/stages.hpp"

namespace qv::host::import {

Stages standin_stages() {
  Stages s;
  s.assign = [](qv::sqlite::Connection&, const std::string&, const nlohmann::ordered_json&,
                const std::filesystem::path&,
                const std::filesystem::path&) -> Result<void> { return {}; };
  s.history = [](qv::sqlite::Connection&, const std::string&,
                 const std::filesystem::path&) -> Result<std::optional<int64_t>> {
    // An empty optional means success with no count, which differs from a count of 0.
    return std::optional<int64_t>();
  };
  s.carry_last_season = [](const std::filesystem::path&,
                           const std::optional<std::filesystem::path>&) -> Result<int64_t> {
    return int64_t{0};
  };
  return s;
}

}  // namespace qv::host::import
