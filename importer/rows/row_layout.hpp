// The layout of one player row: 102 values in PLAYER_COLUMNS order, the 97
// columns of players with the five player_details columns among them and
// the fifteen familiarity columns last. Every step of the pass addresses the
// row by these positions, worked out at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "common/json.hpp"
#include "importer/snapshot/schema.hpp"

namespace qv::importer::rows {

// The column lists are the snapshot schema's.
using qv::importer::DETAIL_COLUMNS;
using qv::importer::INTEREST_COL;
using qv::importer::PLAYER_COLUMNS;
using qv::importer::PLAYER_TABLE_COLUMNS;
using qv::importer::POSITION_KEYS;

// Position of a column; an unknown name fails to compile where it is constant.
consteval size_t col(std::string_view name) {
  for (size_t i = 0; i < PLAYER_COLUMNS.size(); ++i)
    if (PLAYER_COLUMNS[i] == name) return i;
  throw std::logic_error("no such player column");
}

static_assert(col("pos_gk") == 87 && col("season_apps") == 81 && col("team_type") == 78);

// One player's row: null, integer, real or text values by position.
using PlayerRow = std::array<json::Value, PLAYER_COLUMNS.size()>;

}  // namespace qv::importer::rows
