/*
 * Reads typed columns through the statement's nullable readers and decides here what NULL means:
 * an SqliteError naming the column for the required reads, an empty optional for the optional one.
 */
#include "host/base/required_columns.hpp"

namespace qv::host::query {
namespace {

[[noreturn]] void null_in(const qv::sqlite::Statement& row, int column, const char* expected) {
  throw qv::sqlite::SqliteError("column " + row.column_name(column) + " holds NULL where " +
                                expected + " is expected");
}

}  // namespace

std::string_view required_text(const qv::sqlite::Statement& row, int column) {
  const std::optional<std::string_view> text = row.column_text_or_null(column);
  // null_in never returns, so the dereference below always has a value.
  if (!text) null_in(row, column, "a text");
  return *text;
}

int64_t required_int(const qv::sqlite::Statement& row, int column) {
  const std::optional<int64_t> value = row.column_int_or_null(column);
  if (!value) null_in(row, column, "an integer");
  return *value;
}

std::optional<std::string> optional_text(const qv::sqlite::Statement& row, int column) {
  const std::optional<std::string_view> text = row.column_text_or_null(column);
  // Copies the text, so the result outlives the next step, unlike the view from required_text.
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace qv::host::query
