// The inserts of the per-player pass: the players and player_details
// statements, and the batch of finished rows between them. A batch of
// BATCH_ROWS rows goes in through the two prepared statements, players
// first, and a row whose five detail values are all NULL gets no
// player_details row. Nothing here catches an error.
//
// Rows are built in one reused slot and their players row goes in as soon
// as the row is filed; only the detail values wait for the batch's end.
// The statements run in the same order as inserting whole batches, while
// the slot and its values stay in cache.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/sqlite.hpp"
#include "importer/rows/row_layout.hpp"

namespace qv::importer::rows {

inline constexpr size_t BATCH_ROWS = 5000;

inline constexpr size_t DETAIL_COUNT = DETAIL_COLUMNS.size();
inline constexpr size_t KEEP_COUNT = PLAYER_COLUMNS.size() - DETAIL_COUNT;

// Positions of the players columns, in row order.
extern const std::array<size_t, KEEP_COUNT> KEEP;
// uid, then the positions of DETAIL_COLUMNS in their order.
extern const std::array<size_t, DETAIL_COUNT + 1> DETAILS;

std::string insert_players_sql();
std::string insert_details_sql();

// One value bound to a statement parameter (from 1); a boolean binds as
// 0 or 1, a list or a map is a TypeError.
void bind_value(sqlite::Statement& stmt, int index, const json::Value& value);

class RowBatch {
 public:
  explicit RowBatch(sqlite::Connection& db);

  // The slot the next row is built in, every value NULL.
  PlayerRow& next_row();
  // Files the row of the last next_row; a full batch goes in at once.
  void add_row();
  // Inserts the rows filed so far; nothing when there are none.
  void flush();

 private:
  // uid, then the detail values, of one filed row.
  using DetailRow = std::array<json::Value, DETAIL_COUNT + 1>;

  sqlite::Statement players_;
  sqlite::Statement details_;
  PlayerRow row_;
  // Rows filed since the last flush; the first `details_used_` slots of
  // `details_rows_` hold those that have detail values.
  size_t used_ = 0;
  std::vector<DetailRow> details_rows_;
  size_t details_used_ = 0;
};

}  // namespace qv::importer::rows
