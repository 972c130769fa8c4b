// The row step over column 0: texts in row order, and the first value that is
// not a text, or a failing step, ends it with a database error.
#include <gtest/gtest.h>

#include "host/base/first_column_texts.hpp"

namespace qv::host {
namespace {

TEST(FirstColumnTexts, TextsInRowOrderAndTheFirstBadRowEndsIt) {
  qv::sqlite::Connection db(":memory:");
  db.exec(
      "CREATE TABLE t (n INTEGER, v); INSERT INTO t VALUES (1, 'b'), (2, 'a'), (3, ''), (4, "
      "'é');");
  auto all = db.prepare("SELECT v FROM t ORDER BY n");
  Result<std::vector<std::string>> texts = first_column_texts(all);
  ASSERT_TRUE(texts);
  EXPECT_EQ(*texts, (std::vector<std::string>{"b", "a", "", "é"}));

  auto none = db.prepare("SELECT v FROM t WHERE n > ?1");
  none.bind(1, int64_t{9});
  EXPECT_EQ(*first_column_texts(none), std::vector<std::string>());

  struct Case {
    const char* what;
    const char* sql;
  };
  for (const Case& c : {
           Case{"NULL", "SELECT v FROM t UNION ALL SELECT NULL"},
           Case{"integer", "SELECT v FROM t UNION ALL SELECT 7"},
           Case{"real", "SELECT v FROM t UNION ALL SELECT 1.5"},
           Case{"failing step", "SELECT CASE WHEN n = 3 THEN json('{') ELSE v END FROM t"},
       }) {
    auto stmt = db.prepare(c.sql);
    Result<std::vector<std::string>> bad = first_column_texts(stmt);
    ASSERT_FALSE(bad) << c.what;
    EXPECT_EQ(bad.error().code(), "DATABASE") << c.what;
  }
}

}  // namespace
}  // namespace qv::host
