// The inserts of the per-player pass: the players and player_details
// statements, and the batch of finished rows between them. A batch of
// BATCH_ROWS rows goes in through the two prepared statements, players
// first, and a row whose five detail values are all NULL gets no
// player_details row. Nothing here catches an error.
//
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/sqlite.hpp"
#include "importer/rows/row_layout.hpp"

struct sqlite3;
struct sqlite3_stmt;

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

// A prepared insert whose texts are bound without a copy: the values it is
// given must stay in place until run() returns. Errors are SqliteError with
// SQLite's message, as the connection's own statements raise them.
class RowInsert {
 public:
  RowInsert(sqlite::Connection& db, const std::string& sql);
  ~RowInsert();
  RowInsert(const RowInsert&) = delete;
  RowInsert& operator=(const RowInsert&) = delete;

  // As bind_value, the text by reference.
  void bind(int index, const json::Value& value);
  // Steps the insert to its end and makes it ready for the next row.
  void run();
  // Lets go of every bound value, before their storage is reused.
  void clear();

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Rows are built by the caller and inserted by a thread of the batch's own,
// so building the next rows overlaps SQLite's work on the last ones. Until
// flush() returns, nothing else may use the connection. The inserts run in
// the same order as in one thread: each batch's players rows, then its
// detail rows.
class RowBatch {
 public:
  explicit RowBatch(sqlite::Connection& db);
  // Stops the inserter; rows not flushed may be left out.
  ~RowBatch();
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  // The slot the next row is built in, every value NULL. An insert that
  // failed meanwhile is raised here or by a later call.
  PlayerRow& next_row();
  // Files the row of the last next_row.
  void add_row();
  // Files `row` as next_row and add_row would, without a copy: `row` takes
  // the values of an older row in exchange, for the caller to clear.
  void file_row(PlayerRow& row);
  // Runs `task` on the inserter once every row filed so far is in and
  // before any later one; it may use the connection. What it throws ends
  // the batch like a failed insert.
  void after_filed(std::function<void()> task);
  // Waits until every filed row is in and every task has run, then raises
  // the error of an insert or task that failed, if any.
  void flush();

 private:
  // Rows pass to the inserter a chunk at a time; a batch is a whole number
  // of chunks. The ring holds more than a batch, so the pass can file a
  // whole group of rows at once and the inserter has them to work on while
  // the next group is decoded and filled: with room for 2,000 rows it ran
  // dry between groups, a fifth of the pass at 300,000 players.
  static constexpr size_t CHUNK_ROWS = 125;
  static constexpr size_t CHUNKS = 48;
  static_assert(CHUNK_ROWS * CHUNKS > BATCH_ROWS);
  static_assert(BATCH_ROWS % CHUNK_ROWS == 0);
  struct Chunk {
    std::array<PlayerRow, CHUNK_ROWS> rows;
    size_t count = 0;  // set when handed over
  };
  // uid, then the detail values, of one filed row.
  using DetailRow = std::array<json::Value, DETAIL_COUNT + 1>;

  // The slot of the next row, once the inserter is done with its chunk.
  PlayerRow& free_slot();
  // Passes the chunk being filled to the inserter; raises its failure, if any.
  void hand_over();
  void insert_loop();
  void insert_chunk(Chunk& chunk);
  void insert_details();

  RowInsert players_;
  RowInsert details_;
  std::vector<std::unique_ptr<Chunk>> ring_;
  size_t filling_ = 0;  // the caller's rows in the chunk not yet handed over

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t handed_ = 0;    // chunks handed to the inserter (written by the caller)
  size_t inserted_ = 0;  // chunks the inserter is done with
  // Tasks, each with the number of chunks to be in before it runs.
  std::deque<std::pair<size_t, std::function<void()>>> tasks_;
  bool flush_wanted_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;

  // The inserter's own: rows of the current batch and their detail values.
  size_t batch_rows_ = 0;
  std::vector<DetailRow> details_rows_;
  size_t details_used_ = 0;

  std::thread inserter_;  // last, so it starts once everything above exists
};

}  // namespace qv::importer::rows
