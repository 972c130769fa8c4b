/*
 * Wraps SQLite's C calls so that destructors release the handles and error codes become
 * SqliteError. A Connection compiles SQL into Statements, which are bound, stepped, read column by
 * column and reset for another round. A Statement also keeps the raw database handle for error
 * texts, and that pointer stays right when the Connection object is moved. Moved-from objects hold
 * null, which guard functions turn into an exception. C++ functions called from SQL go through a
 * trampoline, and Transaction works by running SQL on the connection it refers to.
 */
#include "common/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace qv::sqlite {
namespace {

// sqlite3_errmsg describes the latest call on the connection, so this must run before another call
// on the same handle replaces the text.
[[noreturn]] void fail(sqlite3* db) {
  throw SqliteError(db ? sqlite3_errmsg(db) : "out of memory");
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) fail(db);
}

sqlite3* open_db(const std::string& path, Connection::Mode mode, Connection::Threads threads) {
  int flags = 0;
  switch (mode) {
    case Connection::Mode::ReadOnly:
      flags = SQLITE_OPEN_READONLY;
      break;
    case Connection::Mode::ReadWrite:
      flags = SQLITE_OPEN_READWRITE;
      break;
    case Connection::Mode::ReadWriteCreate:
      flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  if (threads == Connection::Threads::OneThread) flags |= SQLITE_OPEN_NOMUTEX;
  // No SQLITE_OPEN_URI: a path is always a file name, never read as options.
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails, so it must be closed here. The
  // message is copied first because its text belongs to the handle. Closing null does nothing.
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw SqliteError(message);
  }
  return db;
}

sqlite3* open_handle(sqlite3* db) {
  if (!db) throw SqliteError("Cannot operate on a closed database.");
  return db;
}

ValueType value_type(int storage_class) {
  switch (storage_class) {
    case SQLITE_INTEGER:
      return ValueType::Integer;
    case SQLITE_FLOAT:
      return ValueType::Real;
    case SQLITE_TEXT:
      return ValueType::Text;
    case SQLITE_BLOB:
      return ValueType::Blob;
    default:
      return ValueType::Null;
  }
}

const char* type_name(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "an integer";
    case ValueType::Real:
      return "a real";
    case ValueType::Text:
      return "a text";
    case ValueType::Blob:
      return "a blob";
    case ValueType::Null:
      break;
  }
  return "NULL";
}

// Throws while the arguments of the SQLite call are still being evaluated, so a moved-from
// statement, whose db_ is null too, never reaches fail and its "out of memory".
sqlite3_stmt* live(sqlite3_stmt* stmt) {
  if (!stmt) throw SqliteError("statement has been moved from");
  return stmt;
}

}  // namespace

Connection::Connection(const std::string& path, Mode mode, Threads threads)
    : db_(open_db(path, mode, threads)) {}

Connection::~Connection() {
  // close_v2 defers until outstanding statements are finalized, so it never
  // fails here.
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// Each statement is compiled only after the one before it has run, so in "CREATE TABLE t (x);
// INSERT INTO t VALUES (1)" the table exists when the INSERT is compiled. If one fails, those
// before it have taken effect unless a transaction encloses them.
void Connection::exec(std::string_view sql) {
  sqlite3* db = open_handle(db_);
  // The length is passed as an int, where a negative value would mean text up to the first NUL.
  if (sql.size() > INT_MAX) throw SqliteError("query string is too large");
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    check(db, sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &stmt, &tail));
    rest = tail;
    if (!stmt) continue;  // whitespace or a comment
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      // Finalizing may replace the connection's error text, so it is copied first.
      std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
      throw SqliteError(message);
    }
    sqlite3_finalize(stmt);
  }
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3* db = open_handle(db_);
  if (sql.size() > INT_MAX) throw SqliteError("query string is too large");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail));
  if (!stmt) throw SqliteError("no SQL statement to prepare");
  // Owned from here on, so the throw below finalizes the statement.
  Statement result(db, stmt);
  // A second statement would be silently ignored; refuse it instead.
  const char* end = sql.data() + sql.size();
  if (tail < end) {
    sqlite3_stmt* extra = nullptr;
    // Compiling the rest tells blanks and comments from a second statement: for "SELECT 1; --
    // note" extra stays null, for "SELECT 1; SELECT 2" it is set. A rest that does not compile is
    // refused with the same message.
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &extra, nullptr);
    sqlite3_finalize(extra);
    if (rc != SQLITE_OK || extra)
      throw SqliteError("You can only execute one statement at a time.");
  }
  return result;
}

int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(open_handle(db_));
}

int Connection::changes() const {
  return sqlite3_changes(open_handle(db_));
}

struct FunctionTrampoline {
  // SQLite calls this from C code, which a C++ exception must not cross, so whatever the function
  // throws becomes the statement's error. The user data is the heap copy made in create_function.
  static void call(sqlite3_context* context, int count, sqlite3_value** args) {
    FunctionCall call(context, count, args);
    try {
      (*static_cast<ScalarFunction*>(sqlite3_user_data(context)))(call);
    } catch (const std::exception& e) {
      call.error(e.what());
    } catch (...) {
      call.error("unknown error in an SQL function");
    }
  }
  static void destroy(void* function) { delete static_cast<ScalarFunction*>(function); }
};

void Connection::create_function(std::string_view name, int arity, ScalarFunction function) {
  sqlite3* db = open_handle(db_);
  const std::string terminated(name);
  // From here SQLite owns the copy and calls destroy for it, also on failure.
  auto* owned = new ScalarFunction(std::move(function));
  check(db, sqlite3_create_function_v2(
                db, terminated.c_str(), arity, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned,
                &FunctionTrampoline::call, nullptr, nullptr, &FunctionTrampoline::destroy));
}

// A second call does nothing. When SQLite refuses, db_ keeps its value, so the connection stays
// usable and the destructor still closes it.
void Connection::close() {
  if (!db_) return;
  // Plain close reports statements still open instead of deferring.
  if (sqlite3_close(db_) != SQLITE_OK) fail(db_);
  db_ = nullptr;
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

// SQLite accepts a bind only before the first step or after reset(). This holds for the other
// binds too.
Statement& Statement::bind_null(int index) {
  check(db_, sqlite3_bind_null(live(stmt_), index));
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  check(db_, sqlite3_bind_int64(live(stmt_), index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(db_, sqlite3_bind_double(live(stmt_), index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text must stay a text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller may change or free
  // the text afterwards.
  check(db_,
        sqlite3_bind_text64(live(stmt_), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_blob(int index, const void* data, size_t size) {
  if (size == 0) {
    // As above: an empty blob is a blob, not NULL.
    check(db_, sqlite3_bind_zeroblob(live(stmt_), index, 0));
  } else {
    check(db_, sqlite3_bind_blob64(live(stmt_), index, data, size, SQLITE_TRANSIENT));
  }
  return *this;
}

// Any result other than a row or the end raises, a busy database included.
bool Statement::step() {
  const int rc = sqlite3_step(live(stmt_));
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_);
}

void Statement::run() {
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  // reset repeats the last step's error code, which step has already raised.
  sqlite3_reset(live(stmt_));
}

void Statement::clear_bindings() {
  sqlite3_clear_bindings(live(stmt_));
}

int Statement::column_count() const {
  return sqlite3_column_count(live(stmt_));
}

namespace {

// SQLite leaves reading a column outside the row undefined, so the index is checked first: with
// four columns, 3 passes and 4 throws. Only the index is tested; the value readers also need a
// current row, from a step() that returned true.
sqlite3_stmt* column_stmt(sqlite3_stmt* stmt, int column) {
  if (column < 0 || column >= sqlite3_column_count(live(stmt)))
    throw SqliteError("column index out of range");
  return stmt;
}

}  // namespace

bool Statement::is_null(int column) const {
  return sqlite3_column_type(column_stmt(stmt_, column), column) == SQLITE_NULL;
}

// SQLite converts here: NULL reads as 0 and the text '12' as 12. column_int_or_null keeps such
// cases apart.
int64_t Statement::column_int(int column) const {
  return sqlite3_column_int64(column_stmt(stmt_, column), column);
}

double Statement::column_double(int column) const {
  return sqlite3_column_double(column_stmt(stmt_, column), column);
}

std::string Statement::column_text(int column) const {
  sqlite3_stmt* stmt = column_stmt(stmt_, column);
  // The pointer must be fetched before the byte count: this call converts the value to UTF-8 where
  // necessary, and the count then refers to that form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// NULL is tested before the read, because a column's type is undefined once a read has converted
// its value.
std::optional<int64_t> Statement::column_opt_int(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_int(column);
}

std::optional<double> Statement::column_opt_double(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_double(column);
}

std::optional<std::string> Statement::column_opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_text(column);
}

std::vector<unsigned char> Statement::column_blob(int column) const {
  sqlite3_stmt* stmt = column_stmt(stmt_, column);
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
  const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
  // The pointer is null for a zero-length blob as well as for NULL, so both give an empty vector;
  // is_null tells them apart.
  if (!data) return {};
  return std::vector<unsigned char>(data, data + size);
}

ValueType Statement::column_type(int column) const {
  return value_type(sqlite3_column_type(column_stmt(stmt_, column), column));
}

namespace {

[[noreturn]] void wrong_type(sqlite3_stmt* stmt, int column, ValueType found,
                             const char* expected) {
  const char* name = sqlite3_column_name(stmt, column);
  throw SqliteError("column " + std::string(name ? name : "?") + " holds " + type_name(found) +
                    " where " + expected + " is expected");
}

}  // namespace

// column_type has already checked the statement and the index, so the calls after it use stmt_
// directly.
std::optional<int64_t> Statement::column_int_or_null(int column) const {
  const ValueType type = column_type(column);
  if (type == ValueType::Null) return std::nullopt;
  if (type != ValueType::Integer) wrong_type(stmt_, column, type, "an integer");
  return sqlite3_column_int64(stmt_, column);
}

std::optional<std::string_view> Statement::column_text_or_null(int column) const {
  const ValueType type = column_type(column);
  if (type == ValueType::Null) return std::nullopt;
  if (type != ValueType::Text) wrong_type(stmt_, column, type, "a text");
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string_view(text ? text : "",
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(column_stmt(stmt_, column), column);
  return name ? name : "";
}

// The index goes straight into the argument array, so it must lie in 0 .. count() - 1, here and in
// the two readers below.
ValueType FunctionCall::type(int arg) const noexcept {
  return value_type(sqlite3_value_type(args_[arg]));
}

int64_t FunctionCall::int_at(int arg) const noexcept {
  return sqlite3_value_int64(args_[arg]);
}

// SQL NULL gives an empty view, just as '' does; type() tells them apart. Numbers are converted to
// text.
std::string_view FunctionCall::text_at(int arg) const noexcept {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args_[arg]));
  if (!text) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(args_[arg])));
}

void FunctionCall::result_null() noexcept {
  sqlite3_result_null(context_);
}

void FunctionCall::result(int64_t value) noexcept {
  sqlite3_result_int64(context_, value);
}

void FunctionCall::result_real(double value) noexcept {
  sqlite3_result_double(context_, value);
}

// A null data pointer would make the result NULL, so an empty view is given a pointer to ""
// instead.
void FunctionCall::result_static_text(std::string_view text) noexcept {
  sqlite3_result_text64(context_, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
}

void FunctionCall::result_text(std::string_view text) noexcept {
  sqlite3_result_text64(context_, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void FunctionCall::error(std::string_view message) noexcept {
  sqlite3_result_error(context_, message.data(),
                       static_cast<int>(std::min<size_t>(message.size(), INT_MAX)));
}

// If BEGIN throws, the destructor never runs, so no ROLLBACK reaches a transaction already open on
// this connection. The connection must outlive this object.
Transaction::Transaction(Connection& db, std::string_view begin_sql) : db_(db) {
  db_.exec(begin_sql);
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (...) {
    // Nothing to report from a destructor; a failed COMMIT already raised.
  }
}

// open_ is cleared only once COMMIT has succeeded; if it throws, the destructor still attempts the
// rollback.
void Transaction::commit() {
  if (!open_) throw SqliteError("transaction is already committed");
  db_.exec("COMMIT");
  open_ = false;
}

}  // namespace qv::sqlite
