// Test support for the identity, attribute and future column groups: a run
// over an empty fake save, readable failure output for row values, and a
// row pre-filled with a marker so a test sees which positions a group wrote.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "importer/rows/columns/columns.hpp"
#include "testing/fake_save.hpp"

namespace qv::json {

// Values print as their JSON text; SQL NULL and the text null then differ
// visibly (null against "null").
inline void PrintTo(const Value& value, std::ostream* os) {
  *os << write(value);
}

}  // namespace qv::json

namespace qv::importer::rows::test {

inline const json::Value MARK = json::Value("\x01unwritten");

struct Run {
  testing::FakeSave save;
  RunState state{save};
};

inline PlayerRow marked_row() {
  PlayerRow row;
  row.fill(MARK);
  return row;
}

// The position of a column named at run time.
inline size_t position_of(std::string_view name) {
  for (size_t i = 0; i < PLAYER_COLUMNS.size(); ++i)
    if (PLAYER_COLUMNS[i] == name) return i;
  throw std::logic_error("no such player column");
}

inline json::Value text(std::string s) {
  return json::Value(std::move(s));
}
inline json::Value integer(int64_t i) {
  return json::Value(i);
}
inline const json::Value SQL_NULL{};

}  // namespace qv::importer::rows::test
