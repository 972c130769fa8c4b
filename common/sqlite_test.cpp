/*
 * Exercises the SQLite wrapper against real databases, in memory except where open modes need a
 * file. The tests cover binding and reading back, SQLite's error texts, rollback by scope,
 * closing, SQL functions and the strict column readers. Several depend on destruction order: a
 * statement declared after its connection is finalized before the connection closes. The ownership
 * test follows a shared_ptr's use count to see when SQLite frees a registered function.
 */
#include "common/sqlite.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qv::sqlite {
namespace {

using ::testing::HasSubstr;

TEST(Sqlite, InsertAndSelectWithNumberedParameters) {
  Connection db(":memory:");
  db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB);");
  auto insert = db.prepare("INSERT INTO t (name, score, data) VALUES (?1, ?2, ?3)");
  const unsigned char bytes[] = {0, 1, 255};
  insert.bind(1, "Caf\xc3\xa9").bind(2, 2.5).bind_blob(3, bytes, sizeof bytes);
  insert.run();
  EXPECT_EQ(db.last_insert_rowid(), 1);
  EXPECT_EQ(db.changes(), 1);
  // Bindings survive run(); an empty text and blob stay non-null.
  insert.bind(1, std::string_view()).bind(2, std::optional<double>{}).bind_blob(3, nullptr, 0);
  insert.run();
  {
    std::string temporary = "gone";
    insert.bind(1, temporary).bind_null(2).bind_null(3);
    temporary.assign("changed after bind");  // bind copies the text
    insert.run();
  }

  auto select = db.prepare("SELECT id, name, score, data FROM t WHERE id >= ?1 ORDER BY id");
  // All three rows match, in the order they were inserted: the full one, the one with empty
  // values, and the one bound from a temporary.
  select.bind(1, 1);
  ASSERT_EQ(select.column_count(), 4);
  EXPECT_EQ(select.column_name(1), "name");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_int(0), 1);
  EXPECT_EQ(select.column_text(1), "Caf\xc3\xa9");
  EXPECT_EQ(select.column_opt_double(2), 2.5);
  EXPECT_EQ(select.column_blob(3), (std::vector<unsigned char>{0, 1, 255}));
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_opt_text(1), "");
  EXPECT_FALSE(select.is_null(3));
  EXPECT_TRUE(select.column_blob(3).empty());
  EXPECT_EQ(select.column_opt_double(2), std::nullopt);
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_text(1), "gone");
  EXPECT_EQ(select.column_opt_int(2), std::nullopt);
  EXPECT_FALSE(select.step());
  // The columns are 0 to 3. The index is refused before SQLite is asked for a value, so it does
  // not matter that the rows have run out.
  EXPECT_THROW(select.column_int(7), SqliteError);

  // The statement has been stepped, so it must be reset before it takes a new binding. With ?1 = 3
  // only the last row is left.
  select.reset();
  select.bind(1, 3);
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_int(0), 3);
}

TEST(Sqlite, ErrorsCarrySqliteText) {
  Connection db(":memory:");
  try {
    db.prepare("SELEC 1");
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_THAT(e.what(), HasSubstr("syntax error"));
    EXPECT_EQ(class_name_of(e), "SqliteError");
  }
  try {
    // Compiles only if the table exists, so exec fails while preparing, before any step.
    db.exec("SELECT * FROM missing");
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_THAT(e.what(), HasSubstr("no such table: missing"));
  }
  db.exec("CREATE TABLE u (x INTEGER NOT NULL UNIQUE)");
  auto insert = db.prepare("INSERT INTO u VALUES (?1)");
  insert.bind(1, 1).run();
  // The same value again: binding succeeds, and the constraint is first checked when the statement
  // runs.
  insert.bind(1, 1);
  try {
    insert.run();
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_THAT(e.what(), HasSubstr("UNIQUE constraint failed: u.x"));
  }
  EXPECT_THROW(insert.bind(5, 1), SqliteError);
  EXPECT_THROW(db.prepare("SELECT 1; SELECT 2"), SqliteError);
  // Blanks compile without error but yield no statement, which prepare reports itself.
  EXPECT_THROW(db.prepare("  "), SqliteError);
  db.prepare("SELECT 1; -- trailing comment");
  EXPECT_THROW(Connection("/nonexistent/dir/x.db", Connection::Mode::ReadOnly), SqliteError);

  // The handle passes to the new object and leaves null behind, so the old one reports a closed
  // database while the new one works. insert, declared earlier, outlives moved; the deferred close
  // allows for that.
  Connection moved = std::move(db);
  EXPECT_THROW(db.exec("SELECT 1"), SqliteError);  // NOLINT(bugprone-use-after-move)
  moved.exec("SELECT 1");
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  Connection db(":memory:");
  db.exec("CREATE TABLE t (x INTEGER)");
  // The statement is local to the lambda, so each count finalizes its own and leaves none open for
  // the next transaction.
  auto count = [&] {
    auto s = db.prepare("SELECT count(*) FROM t");
    s.step();
    return s.column_int(0);
  };
  {
    Transaction tx(db);
    db.exec("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(count(), 0);
  try {
    Transaction tx(db);
    db.exec("INSERT INTO t VALUES (1)");
    // Unwinding destroys tx before the handler is entered, so the rollback is done by the time the
    // rows are counted.
    throw std::runtime_error("abandon");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count(), 0);
  {
    Transaction tx(db, "BEGIN IMMEDIATE");
    db.exec("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    tx.commit();
  }
  EXPECT_EQ(count(), 2);
  {
    // A transaction the SQL itself ended: the destructor's ROLLBACK fails quietly.
    Transaction tx(db);
    db.exec("ROLLBACK");
  }
  EXPECT_EQ(count(), 2);
}

TEST(Sqlite, FileDatabaseModesAndClose) {
  // The process id keeps test processes running at the same time off each other's file; the
  // removal clears one left by an earlier run.
  const auto path = std::filesystem::temp_directory_path() /
                    ("qv_sqlite_test_" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  // The file does not exist, and ReadWrite, unlike the default mode, does not create it.
  EXPECT_THROW(Connection(path.string(), Connection::Mode::ReadWrite), SqliteError);
  {
    Connection db(path.string());
    db.exec("CREATE TABLE t (x)");
    auto open_statement = db.prepare("SELECT x FROM t");
    EXPECT_THROW(db.close(), SqliteError);  // a statement is still open
  }
  {
    Connection ro(path.string(), Connection::Mode::ReadOnly);
    EXPECT_THAT([&] { ro.exec("INSERT INTO t VALUES (1)"); },
                ::testing::ThrowsMessage<SqliteError>(HasSubstr("readonly")));
    // Succeeds only because the failed exec finalized its statement. The second call finds the
    // handle already null and returns.
    ro.close();
    ro.close();
  }
  std::filesystem::remove(path);
}

TEST(Sqlite, ScalarFunctionsReadArgumentsAndSetResults) {
  Connection db(":memory:");
  db.create_function("kind_of", 1, [](FunctionCall& call) {
    switch (call.type(0)) {
      case ValueType::Integer:
        call.result(call.int_at(0) * 2);
        break;
      case ValueType::Text:
        // The joined string is a temporary, so it needs the copying result_text; the literal below
        // can be passed without a copy.
        call.result_text(std::string(call.text_at(0)) + "!");
        break;
      case ValueType::Null:
        call.result_static_text("null");
        break;
      case ValueType::Real:
        call.error("no reals here");
        break;
      case ValueType::Blob:
        // Thrown on purpose, where the case above calls error(): both ways must end as a
        // SqliteError from step().
        throw std::runtime_error("no blobs either");
    }
  });
  auto one = [&](std::string_view sql) {
    Statement stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.step());
    return stmt.is_null(0) ? std::string("NULL") : stmt.column_text(0);
  };
  // The function returns the integer 21 * 2 = 42, which column_text converts to "42".
  EXPECT_EQ(one("SELECT kind_of(21)"), "42");
  EXPECT_EQ(one("SELECT kind_of('caf\xc3\xa9')"), "caf\xc3\xa9!");
  EXPECT_EQ(one("SELECT kind_of(NULL)"), "null");
  EXPECT_THAT([&] { one("SELECT kind_of(1.5)"); },
              ::testing::ThrowsMessage<SqliteError>(HasSubstr("no reals here")));
  EXPECT_THAT([&] { one("SELECT kind_of(x'00')"); },
              ::testing::ThrowsMessage<SqliteError>(HasSubstr("no blobs either")));
  // Wrong arity is SQLite's own error.
  EXPECT_THROW(db.prepare("SELECT kind_of(1, 2)"), SqliteError);
}

TEST(Sqlite, StrictColumnReadersRefuseOtherStorageClasses) {
  Connection db(":memory:");
  Statement stmt = db.prepare("SELECT 5, 'five', NULL, 5.5, x'05'");
  ASSERT_TRUE(stmt.step());
  EXPECT_EQ(stmt.column_int_or_null(0), 5);
  EXPECT_EQ(stmt.column_text_or_null(1), "five");
  EXPECT_EQ(stmt.column_int_or_null(2), std::nullopt);
  EXPECT_EQ(stmt.column_text_or_null(2), std::nullopt);
  EXPECT_EQ(stmt.column_type(3), ValueType::Real);
  EXPECT_THAT([&] { (void)stmt.column_int_or_null(3); },
              ::testing::ThrowsMessage<SqliteError>(HasSubstr("holds a real where an integer")));
  // column_text would turn the 5 into "5"; the strict reader refuses it, and the blob after it.
  EXPECT_THROW((void)stmt.column_text_or_null(0), SqliteError);
  EXPECT_THROW((void)stmt.column_text_or_null(4), SqliteError);
}

TEST(Sqlite, ScalarFunctionRegistrationOwnsWhatItCaptures) {
  auto captured = std::make_shared<int>(7);
  auto returns_captured = [captured](FunctionCall& call) { call.result(*captured); };
  {
    Connection db(":memory:");
    db.create_function("f", 0, returns_captured);
    EXPECT_EQ(captured.use_count(), 3);  // here, the lambda, the registration
    // A new registration of the name replaces the old one and frees it.
    db.create_function("f", 0, [](FunctionCall& call) { call.result(int64_t{8}); });
    EXPECT_EQ(captured.use_count(), 2);
    Statement stmt = db.prepare("SELECT f()");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_int(0), 8);
    // A statement left on a row counts as running, and would make the later registrations fail.
    stmt.reset();

    // Refused while a statement runs; the refused copy is freed all the same.
    db.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);");
    Statement running = db.prepare("SELECT f() FROM t");
    // Stepped once with the second row pending, the statement is still running when the
    // registration is tried.
    ASSERT_TRUE(running.step());
    EXPECT_THROW(db.create_function("f", 0, returns_captured), SqliteError);
    EXPECT_EQ(captured.use_count(), 2);
    running.reset();
    db.create_function("f", 0, returns_captured);
    // Both statements are destroyed before db at the end of this block, so the close takes effect
    // at once and the count falls back to 2.
    EXPECT_EQ(captured.use_count(), 3);
  }
  // Closing the connection frees the registration.
  EXPECT_EQ(captured.use_count(), 2);
}

}  // namespace
}  // namespace qv::sqlite
