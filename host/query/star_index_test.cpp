/*
 * Checks that a sort index appears in the snapshot file on first use, although the search reads
 * through a connection opened read-only. Each test builds a small snapshot in its own temporary
 * directory, asks ensure_sort_index for an order, then looks at the file through a separate
 * connection. The last two tests disturb the path while the search connection is still open, and
 * expect neither an exception nor a new file.
 */
#include "host/query/star_index.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"
#include "host/query/sort_index.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;

class StarIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_stars_XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable string and
    // holds the real directory name only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    file = dir / "snapshot.sqlite";
    qv::testing::SnapshotFixture fixture(file);
    // Twenty players with distinct ca from 50 to 183 and pa from 120 to 139; age repeats after
    // ten, 18 to 27.
    for (int i = 0; i < 20; ++i)
      fixture.player({{"ca", 50 + 7 * i}, {"pa", 120 + i}, {"age", 18 + i % 10}});
    fixture.indexes().close();
  }
  void TearDown() override { fs::remove_all(dir); }

  // The names of the indexes made on first use, as a fresh connection reads
  // them.
  std::vector<std::string> made() {
    qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadOnly);
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'players_order_%' "
        "ORDER BY name");
    std::vector<std::string> names;
    while (stmt.step()) names.push_back(stmt.column_text(0));
    return names;
  }

  qv::sqlite::Connection search_connection() {
    Result<qv::sqlite::Connection> db = open_snapshot_read_only(file);
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function must
    // return a connection.
    EXPECT_TRUE(db.ok());
    return std::move(db).value();
  }

  fs::path dir, file;
};

// The order text of a star sort of `rated`, as the search writes it.
std::string star_order(std::string_view rated, bool descending = true) {
  const std::string level = stars::half_stars_sql(rated);
  // SQLite sorts NULL lowest, so DESC already puts it last; ascending needs the leading IS NULL
  // term for the same effect.
  return fmt::format("{}, name_key ASC, CAST(uid AS INTEGER) ASC",
                     descending ? level + " DESC" : fmt::format("({0}) IS NULL, {0} ASC", level));
}

TEST_F(StarIndex, AStarOrderGetsItsIndexThroughASecondConnectionOnFirstUse) {
  qv::sqlite::Connection search = search_connection();
  const std::string order = star_order("ca");
  ensure_sort_index(search, order, true);
  EXPECT_EQ(made(), (std::vector<std::string>{sort_index_for(order, true)->name}));
  // The search's own connection reads the page in the index's order.
  search.exec("SELECT count(*) FROM sqlite_master");
  // EXPLAIN QUERY PLAN does not run the query, so the count above is what makes this connection
  // notice the schema changed by the other one.
  qv::sqlite::Statement plan = search.prepare(
      "EXPLAIN QUERY PLAN SELECT rowid FROM players WHERE gender = 'Male' ORDER BY " + order +
      " LIMIT 5");
  std::string details;
  while (plan.step()) details += plan.column_text(3) + "\n";
  // SQLite reports a temporary B-tree when it has to sort the rows itself.
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
  EXPECT_NE(details.find(sort_index_for(order, true)->name), std::string::npos) << details;
}

TEST_F(StarIndex, EachStarOrderAndGenderConditionHasItsOwnIndex) {
  qv::sqlite::Connection search = search_connection();
  std::vector<std::string> names;
  for (const std::string_view rated :
       {std::string_view(query::reachable_pa_sql()), std::string_view("outlook_ca24")})
    for (const bool descending : {true, false})
      for (const bool by_gender : {true, false}) {
        const std::string order = star_order(rated, descending);
        ensure_sort_index(search, order, by_gender);
        names.push_back(sort_index_for(order, by_gender)->name);
      }
  // made() returns names in order, each once, so equality also proves that the eight combinations
  // give eight different names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(made(), names);
}

TEST_F(StarIndex, AFileThatCannotBeWrittenGivesNoError) {
  qv::sqlite::Connection search = search_connection();
  const fs::path moved = dir / "moved.sqlite";
  fs::rename(file, moved);
  fs::create_directory(file);  // even root cannot open a folder as a database
  EXPECT_NO_THROW(ensure_sort_index(search, star_order("ca"), true));
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove(file);
  fs::rename(moved, file);
  // The moved snapshot must not have gained an index either.
  EXPECT_TRUE(made().empty());
}

TEST_F(StarIndex, ARemovedFileDoesNotReappear) {
  qv::sqlite::Connection search = search_connection();
  fs::remove(file);
  EXPECT_NO_THROW(ensure_sort_index(search, star_order("ca"), true));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qv::host::query
