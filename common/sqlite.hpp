// A thin RAII layer over SQLite: connections, prepared statements with
// numbered parameters, typed columns, transactions and scalar SQL functions.
// Every failure raises SqliteError carrying SQLite's own text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace qv::sqlite {

QV_DEFINE_ERROR(SqliteError, Error);

class Statement;
class FunctionCall;

// The storage class of a column's or an argument's value.
enum class ValueType { Integer, Real, Text, Blob, Null };

// The body of a scalar SQL function: reads the call's arguments and sets its
// result. An exception it lets out fails the statement with its text.
using ScalarFunction = std::function<void(FunctionCall& call)>;

class Connection {
 public:
  enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };
  // OneThread leaves out SQLite's lock around every call on the connection;
  // only for a connection that a single thread ever uses.
  enum class Threads { Shared, OneThread };
  Connection(const std::string& path, Mode mode = Mode::ReadWriteCreate,
             Threads threads = Threads::Shared);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without parameters.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql);
  int64_t last_insert_rowid() const;
  int changes() const;
  // Registers a deterministic scalar function taking `arity` UTF-8 arguments.
  // The connection owns `function` from here on, also when SQLite refuses the
  // registration: it is freed when a later registration of the same name and
  // arity replaces it or the connection closes. SQLite refuses while any
  // statement of the connection is running, and a registration expires the
  // connection's prepared statements. Deterministic holds only within one
  // registration, so such a function never belongs in an index, a
  // partial-index condition or a generated column.
  void create_function(std::string_view name, int arity, ScalarFunction function);
  void close();  // explicit close; errors are raised, not swallowed
  sqlite3* handle() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1, as in "?1".
  Statement& bind_null(int index);
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, int64_t{value}); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind_blob(int index, const void* data, size_t size);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // True while a row is available.
  bool step();
  // Runs a statement that returns no rows (or ignores them) to the end.
  void run();
  void reset();  // ready to step again; bindings are kept
  void clear_bindings();

  int column_count() const;
  bool is_null(int column) const;
  int64_t column_int(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  std::optional<int64_t> column_opt_int(int column) const;
  std::optional<double> column_opt_double(int column) const;
  std::optional<std::string> column_opt_text(int column) const;
  std::vector<unsigned char> column_blob(int column) const;
  ValueType column_type(int column) const;
  // Strict readers for typed columns: a value of another storage class
  // raises SqliteError instead of being converted. The text stays valid
  // until the next step or reset.
  std::optional<int64_t> column_int_or_null(int column) const;
  std::optional<std::string_view> column_text_or_null(int column) const;
  std::string column_name(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// One evaluation of a scalar function: its arguments, counted from 0, and
// its result (NULL unless set). Texts are valid until the function returns.
class FunctionCall {
 public:
  int count() const noexcept { return count_; }
  ValueType type(int arg) const noexcept;
  int64_t int_at(int arg) const noexcept;
  std::string_view text_at(int arg) const noexcept;

  void result_null() noexcept;
  void result(int64_t value) noexcept;
  void result_real(double value) noexcept;
  // A text that outlives every statement (a constant); not copied.
  void result_static_text(std::string_view text) noexcept;
  void result_text(std::string_view text) noexcept;
  // Fails the statement with this message.
  void error(std::string_view message) noexcept;

 private:
  friend struct FunctionTrampoline;
  FunctionCall(sqlite3_context* context, int count, sqlite3_value** args)
      : context_(context), args_(args), count_(count) {}
  sqlite3_context* context_;
  sqlite3_value** args_;
  int count_;
};

// BEGIN on construction; ROLLBACK on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& db, std::string_view begin_sql = "BEGIN");
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& db_;
  bool open_ = true;
};

}  // namespace qv::sqlite
