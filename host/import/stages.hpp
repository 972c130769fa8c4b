// The three steps of an import that other subsystems own, called by the
// pipeline after its own work: the career assignment inside the commit
// transaction, then the player history and last season's statistics once the
// catalog has committed. The executable plugs in the owners' own
// (userdata::plug_stages, stats::carry_last_season); the stand-ins, for the
// pipeline's own tests, assign no career, record no history and carry
// nothing over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::import {

struct Stages {
  // userdata::assign: inside the open commit transaction on `catalog`,
  // attaches the new row `snapshot_id` to a career from the worker's summary
  // and sets its career_id. An error rolls the whole commit back.
  std::function<Result<void>(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                             const nlohmann::ordered_json& summary,
                             const std::filesystem::path& snapshot_file,
                             const std::filesystem::path& snapshots_folder)>
      assign;
  // history::record: the number of player changes recorded, none for none.
  std::function<Result<std::optional<int64_t>>(qv::sqlite::Connection& catalog,
                                               const std::string& snapshot_id,
                                               const std::filesystem::path& snapshot_file)>
      history;
  // stats::carry_last_season: the number of players whose ended seasons were
  // carried over from the previous snapshot of the same career.
  std::function<Result<int64_t>(const std::filesystem::path& snapshot_file,
                                const std::optional<std::filesystem::path>& previous_file)>
      carry_last_season;
};

// career_id stays NULL, history records none, nothing is carried over.
Stages standin_stages();

}  // namespace qv::host::import
