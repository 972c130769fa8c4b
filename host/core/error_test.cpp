/*
 * Checks the error value from both ends: errors built directly, and errors that capture() makes
 * from exceptions thrown by SQLite, the filesystem and the JSON parser. Each case then reads the
 * code, the text or the JSON form, which are what the rest of the host sees.
 */
#include "host/core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/sqlite.hpp"

namespace qv::host {
namespace {

TEST(AppError, CodedErrorWithEmptyMessage) {
  AppError error = AppError::coded(codes::NO_CAREER, "");
  EXPECT_EQ(error.kind(), AppError::Kind::Coded);
  EXPECT_EQ(error.text(), "");
  EXPECT_EQ(error.to_json().dump(), R"({"code":"NO_CAREER","message":""})");
}

TEST(AppError, CodedTextIsTheMessageAloneAndNeverTheCode) {
  // The message contains none of the three codes, so a code that leaked into the text would be
  // found by the search below.
  for (std::string_view code : {codes::NO_SNAPSHOT, codes::BUSY, codes::NO_SITE}) {
    AppError error = AppError::coded(code, "A save is already loading");
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(error.text(), "A save is already loading");
    EXPECT_EQ(error.text().find(code), std::string::npos);
  }
}

TEST(AppError, DatabaseErrorFromAQueryThatFoundNoRow) {
  qv::sqlite::Connection db(":memory:");
  db.exec("CREATE TABLE t (x INTEGER)");
  Result<int64_t> value = capture([&] {
    auto stmt = db.prepare("SELECT x FROM t");
    // The table is empty, so the first step yields no row and the throw leaves the lambda;
    // capture() has to catch it and return it as the error of a Result<int64_t>.
    if (!stmt.step()) throw qv::sqlite::SqliteError("query returned no rows");
    return stmt.column_int(0);
  });
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().code(), "DATABASE");
  EXPECT_EQ(value.error().text(), "database error: query returned no rows");
  ASSERT_NE(value.error().database_error(), nullptr);
}

TEST(AppError, WrappedKindsCarryTheirPrefixInTheJsonForm) {
  // The expected text takes its wording from the same error_code, because the system's message for
  // ENOENT differs between platforms.
  const std::error_code missing(ENOENT, std::generic_category());
  struct Case {
    AppError error;
    std::string code;
    std::string text;
  } cases[] = {
      {AppError(qv::sqlite::SqliteError("no such table: x")), "DATABASE",
       "database error: no such table: x"},
      {AppError(missing), "FILE", "file error: " + missing.message()},
      {AppError::file(ENOENT), "FILE", "file error: " + missing.message()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.text(), c.text);
    nlohmann::ordered_json json = c.error.to_json();
    ASSERT_EQ(json.size(), 2u);
    // Member order matters here: ordered_json keeps insertion order, so "code" must be written
    // before "message".
    EXPECT_EQ(json.begin().key(), "code");
    EXPECT_EQ(std::next(json.begin()).key(), "message");
    EXPECT_EQ(json["message"], c.text);
  }
}

TEST(AppError, CaptureTurnsLibraryExceptionsIntoTheirVariants) {
  // The parent folders do not exist, so the creation throws a filesystem_error.
  Result<void> file =
      capture([] { std::filesystem::create_directory("/proc/self/no/such/folder"); });
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().code(), "FILE");
  EXPECT_EQ(file.error().text().rfind("file error: ", 0), 0u);

  Result<nlohmann::json> data = capture([] { return nlohmann::json::parse("{"); });
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().code(), "DATA");
  EXPECT_EQ(data.error().text().rfind("data error: ", 0), 0u);

  // A callable that already returns a Result is not wrapped a second time: its error comes out as
  // it went in, here still BUSY.
  Result<int> passed = capture([]() -> Result<int> { return AppError::coded(codes::BUSY, "b"); });
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error().code(), "BUSY");
}

TEST(AppError, IpcErrorIsTheJsonForm) {
  IpcError ipc = AppError::coded(codes::NOT_FOUND, "Unknown snapshot").to_ipc_error();
  EXPECT_EQ(ipc.value.dump(), R"({"code":"NOT_FOUND","message":"Unknown snapshot"})");
}

}  // namespace
}  // namespace qv::host
