/*
 * Checks the escaping first as plain strings, then by running the patterns against an in-memory
 * SQLite table.
 */
#include "host/base/like_pattern.hpp"

#include <gtest/gtest.h>

#include "common/sqlite.hpp"

namespace qv::host::query {
namespace {

TEST(LikePattern, EscapesBackslashFirstThenTheWildcards) {
  EXPECT_EQ(like_escape("jo_n%"), "jo\\_n\\%");
  // The backslash is doubled and the percent sign gets one of its own, so three backslashes stand
  // before it.
  EXPECT_EQ(like_escape("a\\%b"), "a\\\\\\%b");
  EXPECT_EQ(like_escape("plain"), "plain");
  EXPECT_EQ(like_contains("jo_n%"), "%jo\\_n\\%%");
  EXPECT_EQ(like_contains(""), "%%");
}

// What SQLite makes of the pattern: the wildcards of the text match only
// themselves.
TEST(LikePattern, MatchesOnlyTheTextItself) {
  qv::sqlite::Connection db(":memory:");
  db.exec(
      "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('jo_n%x'), ('joan%x'), ('jo_nx'),"
      " ('a\\b'), ('ab');");
  auto matches = [&](std::string_view text) {
    auto st = db.prepare("SELECT group_concat(v, '|') FROM t WHERE v LIKE ?1 ESCAPE '\\'");
    st.bind(1, like_contains(text));
    EXPECT_TRUE(st.step());
    // group_concat over no matching rows still gives one row, holding NULL, which reads here as an
    // empty text.
    return st.is_null(0) ? std::string() : st.column_text(0);
  };
  EXPECT_EQ(matches("o_n%"), "jo_n%x");
  EXPECT_EQ(matches("a\\b"), "a\\b");
  // Unescaped, the underscore would match any character and so return all five rows.
  EXPECT_EQ(matches("_"), "jo_n%x|jo_nx");
}

}  // namespace
}  // namespace qv::host::query
