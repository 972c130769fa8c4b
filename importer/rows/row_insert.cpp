/*
 * Inserts finished player rows on a separate thread while the caller builds the next ones. Rows
 * sit in a ring of chunks: the caller fills one and hands it over by raising `handed_`, and the
 * inserter raises `inserted_` when that chunk may be reused. Players rows go in chunk by chunk,
 * while detail values are collected until the batch is full or a flush asks for them. The mutex
 * guards the counters, tasks and flags but not the rows, which belong to one side at a time. The
 * first error is kept and raised again in the caller.
 */
#include "importer/rows/row_insert.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"

namespace qv::importer::rows {
namespace {

consteval bool is_detail(std::string_view name) {
  return std::find(DETAIL_COLUMNS.begin(), DETAIL_COLUMNS.end(), name) != DETAIL_COLUMNS.end();
}

consteval std::array<size_t, KEEP_COUNT> make_keep() {
  std::array<size_t, KEEP_COUNT> out{};
  size_t n = 0;
  // A detail name absent from PLAYER_COLUMNS would let more than KEEP_COUNT positions through, and
  // writing past the array is not allowed in a constant evaluation, so the build fails.
  for (size_t i = 0; i < PLAYER_COLUMNS.size(); ++i)
    if (!is_detail(PLAYER_COLUMNS[i])) out[n++] = i;
  return out;
}

constexpr size_t position_of(std::string_view name) {
  size_t i = 0;
  while (i < PLAYER_COLUMNS.size() && PLAYER_COLUMNS[i] != name) ++i;
  return i;
}

consteval std::array<size_t, DETAIL_COUNT + 1> make_details() {
  std::array<size_t, DETAIL_COUNT + 1> out{};
  out[0] = position_of("uid");
  for (size_t d = 0; d < DETAIL_COUNT; ++d) out[d + 1] = position_of(DETAIL_COLUMNS[d]);
  return out;
}

constexpr std::array<size_t, KEEP_COUNT> KEEP_AT = make_keep();
constexpr std::array<size_t, DETAIL_COUNT + 1> DETAILS_AT = make_details();
static_assert(KEEP_COUNT == 97);
static_assert(DETAILS_AT[1] == 41 && DETAILS_AT[2] == 53 && DETAILS_AT[5] == 71);

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

void run_row(RowInsert& stmt, const PlayerRow& row, const size_t* at, size_t count) {
  for (size_t i = 0; i < count; ++i) stmt.bind(static_cast<int>(i + 1), row[at[i]]);
  stmt.run();
}

[[noreturn]] void fail(sqlite3* db) {
  throw sqlite::SqliteError(sqlite3_errmsg(db));
}

}  // namespace

const std::array<size_t, KEEP_COUNT> KEEP = KEEP_AT;
const std::array<size_t, DETAIL_COUNT + 1> DETAILS = DETAILS_AT;

std::string insert_players_sql() {
  std::string names;
  for (size_t at : KEEP_AT) {
    if (!names.empty()) names += ',';
    names += PLAYER_COLUMNS[at];
  }
  return "INSERT INTO players (" + names + ") VALUES (" + placeholders(KEEP_COUNT) + ")";
}

std::string insert_details_sql() {
  std::string names;
  for (std::string_view name : DETAIL_COLUMNS) {
    if (!names.empty()) names += ',';
    names += name;
  }
  return "INSERT INTO player_details (uid, " + names + ") VALUES (" +
         placeholders(DETAIL_COUNT + 1) + ")";
}

void bind_value(sqlite::Statement& stmt, int index, const json::Value& value) {
  if (value.is_null())
    stmt.bind_null(index);
  else if (value.is_bool())
    stmt.bind(index, int64_t{value.as_bool() ? 1 : 0});
  else if (value.is_int())
    stmt.bind(index, value.as_int());
  else if (value.is_double())
    stmt.bind(index, value.as_double());
  else if (value.is_text())
    stmt.bind(index, std::string_view(value.as_text()));
  else
    throw TypeError("a list or a map has no column form");
}

RowInsert::RowInsert(sqlite::Connection& db, const std::string& sql) : db_(db.handle()) {
  if (db_ == nullptr) throw sqlite::SqliteError("Cannot operate on a closed database.");
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr) != SQLITE_OK) {
    // A constructor that throws gets no destructor call, so the statement is finalized here.
    sqlite3_finalize(stmt_);
    fail(db_);
  }
}

RowInsert::~RowInsert() {
  sqlite3_finalize(stmt_);
}

void RowInsert::bind(int index, const json::Value& value) {
  int rc = SQLITE_OK;
  if (value.is_null()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (value.is_bool()) {
    rc = sqlite3_bind_int64(stmt_, index, value.as_bool() ? 1 : 0);
  } else if (value.is_int()) {
    rc = sqlite3_bind_int64(stmt_, index, value.as_int());
  } else if (value.is_double()) {
    rc = sqlite3_bind_double(stmt_, index, value.as_double());
  } else if (value.is_text()) {
    // An empty text stays a text: its pointer is never null.
    const std::string& text = value.as_text();
    rc = sqlite3_bind_text64(stmt_, index, text.c_str(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    throw TypeError("a list or a map has no column form");
  }
  if (rc != SQLITE_OK) fail(db_);
}

void RowInsert::run() {
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
  if (rc != SQLITE_DONE) fail(db_);
  // A reset keeps the bindings, which still point into the row's texts until they are bound anew
  // or cleared.
  sqlite3_reset(stmt_);
}

void RowInsert::clear() {
  sqlite3_clear_bindings(stmt_);
}

RowBatch::RowBatch(sqlite::Connection& db)
    : players_(db, insert_players_sql()), details_(db, insert_details_sql()) {
  // The inserter indexes the ring without the lock, so all chunks must exist before its thread
  // starts.
  for (size_t i = 0; i < CHUNKS; ++i) ring_.push_back(std::make_unique<Chunk>());
  inserter_ = std::thread([this] { insert_loop(); });
}

RowBatch::~RowBatch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  inserter_.join();
}

PlayerRow& RowBatch::next_row() {
  PlayerRow& row = free_slot();
  // The slot may still hold an older row's values, and a column the caller leaves unset must go in
  // as NULL.
  row.fill(json::Value());
  return row;
}

void RowBatch::file_row(PlayerRow& row) {
  std::swap(free_slot(), row);
  add_row();
}

PlayerRow& RowBatch::free_slot() {
  if (filling_ == 0) {
    // A fresh chunk: wait until the inserter is done with its last rows.
    std::unique_lock lock(mutex_);
    // Chunk numbers only grow and wrap by CHUNKS: with 48 handed over and none inserted, the next
    // one would land on slot 0, which the inserter still needs, so the caller waits until
    // `inserted_` is 1.
    changed_.wait(lock, [this] { return handed_ - inserted_ < CHUNKS || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  // Read without the lock because only the caller's side changes `handed_`.
  return ring_[handed_ % CHUNKS]->rows[filling_];
}

void RowBatch::add_row() {
  if (++filling_ == CHUNK_ROWS) hand_over();
}

void RowBatch::hand_over() {
  // Written before the locked increment of `handed_`, which is what makes the count and the rows
  // visible to the inserter.
  ring_[handed_ % CHUNKS]->count = filling_;
  filling_ = 0;
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    ++handed_;
    failure = failure_;
  }
  changed_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void RowBatch::after_filed(std::function<void()> task) {
  // A part-filled chunk must go too: after 300 rows two full chunks are out and 50 rows wait, so
  // the task is tied to the number 3 and runs when `inserted_` reaches it.
  if (filling_ > 0) hand_over();
  {
    std::lock_guard lock(mutex_);
    tasks_.emplace_back(handed_, std::move(task));
  }
  changed_.notify_all();
}

void RowBatch::flush() {
  if (filling_ > 0) hand_over();
  std::unique_lock lock(mutex_);
  flush_wanted_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !flush_wanted_ || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

void RowBatch::insert_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto task_due = [this] { return !tasks_.empty() && tasks_.front().first == inserted_; };
    changed_.wait(lock,
                  [&] { return stop_ || task_due() || inserted_ < handed_ || flush_wanted_; });
    if (stop_ || failure_) return;
    try {
      // Tasks are checked before the next chunk, so rows filed after a task cannot go in ahead of
      // it.
      if (task_due()) {
        const std::function<void()> task = std::move(tasks_.front().second);
        tasks_.pop_front();
        lock.unlock();
        // The players rows filed before the task are in by now, but detail values of the current
        // batch may still be waiting.
        task();
        lock.lock();
      } else if (inserted_ < handed_) {
        Chunk& chunk = *ring_[inserted_ % CHUNKS];
        lock.unlock();
        insert_chunk(chunk);
        lock.lock();
        ++inserted_;
      } else {
        // Only a flush is left to serve here: the details of an unfinished batch go in and the row
        // count restarts.
        lock.unlock();
        insert_details();
        batch_rows_ = 0;
        lock.lock();
        flush_wanted_ = false;
      }
    } catch (...) {
      // Inserts and tasks throw with the lock released, and the caller reads `failure_` under it.
      if (!lock.owns_lock()) lock.lock();
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

void RowBatch::insert_chunk(Chunk& chunk) {
  for (size_t r = 0; r < chunk.count; ++r) {
    PlayerRow& row = chunk.rows[r];
    run_row(players_, row, KEEP_AT.data(), KEEP_COUNT);
    const bool any = std::any_of(DETAILS_AT.begin() + 1, DETAILS_AT.end(),
                                 [&row](size_t at) { return !row[at].is_null(); });
    if (any) {
      // Slots of earlier batches are reused, so the vector grows only when a batch has more detail
      // rows than any before.
      if (details_used_ == details_rows_.size()) details_rows_.emplace_back();
      DetailRow& detail = details_rows_[details_used_++];
      detail[0] = row[DETAILS_AT[0]];
      // An exchange, not a move: the older batch's texts go back in the row
      // and are freed where the caller clears it, off this thread.
      for (size_t d = 1; d < detail.size(); ++d) std::swap(detail[d], row[DETAILS_AT[d]]);
    }
    // Counted per row, since a chunk cut short for a task can make the batch end inside a later
    // chunk.
    if (++batch_rows_ == BATCH_ROWS) {
      insert_details();
      batch_rows_ = 0;
    }
  }
  // The chunk's rows go back to the caller once this returns.
  players_.clear();
}

void RowBatch::insert_details() {
  for (size_t r = 0; r < details_used_; ++r) {
    const DetailRow& detail = details_rows_[r];
    for (size_t d = 0; d < detail.size(); ++d) details_.bind(static_cast<int>(d + 1), detail[d]);
    details_.run();
  }
  details_.clear();
  details_used_ = 0;
}

}  // namespace qv::importer::rows
