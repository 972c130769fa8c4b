#include "host/query/star_index.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/core/connection.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;

class StarIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_stars_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    file = dir / "snapshot.sqlite";
    qv::testing::SnapshotFixture fixture(file);
    for (int i = 0; i < 20; ++i)
      fixture.player({{"ca", 50 + 7 * i}, {"pa", 120 + i}, {"age", 18 + i % 10}});
    fixture.indexes().close();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Index names of the file as a fresh connection reads them.
  std::vector<std::string> star_indexes() {
    qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadOnly);
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%stars%' ORDER BY "
        "name");
    std::vector<std::string> names;
    while (stmt.step()) names.push_back(stmt.column_text(0));
    return names;
  }

  qv::sqlite::Connection search_connection() {
    Result<qv::sqlite::Connection> db = open_snapshot_read_only(file);
    EXPECT_TRUE(db.ok());
    return std::move(db).value();
  }

  fs::path dir, file;
};

TEST_F(StarIndex, FirstStarSortCreatesThePairThroughASecondConnection) {
  qv::sqlite::Connection search = search_connection();
  star_sort_index(search, "ca");
  EXPECT_EQ(star_indexes(), (std::vector<std::string>{"players_ca_stars", "players_ca_stars_all"}));
  // The check looks for the first index only: with it present the batch does
  // not run, so a companion dropped meanwhile stays missing.
  {
    qv::sqlite::Connection writer(file.string(), qv::sqlite::Connection::Mode::ReadWrite);
    writer.exec("DROP INDEX players_ca_stars_all");
  }
  star_sort_index(search, "ca");
  EXPECT_EQ(star_indexes(), (std::vector<std::string>{"players_ca_stars"}));
}

TEST_F(StarIndex, EachRatedFieldHasItsPairAndOtherFieldsNone) {
  qv::sqlite::Connection search = search_connection();
  for (const char* field : {"roleScore", "attribute", "name"}) star_sort_index(search, field);
  EXPECT_TRUE(star_indexes().empty());
  star_sort_index(search, "pa");
  star_sort_index(search, "outlook");
  EXPECT_EQ(star_indexes(),
            (std::vector<std::string>{"players_outlook_stars", "players_outlook_stars_all",
                                      "players_reach_stars", "players_reach_stars_all"}));
}

TEST_F(StarIndex, AFileThatCannotBeWrittenGivesNoError) {
  qv::sqlite::Connection search = search_connection();
  const fs::path moved = dir / "moved.sqlite";
  fs::rename(file, moved);
  fs::create_directory(file);  // even root cannot open a folder as a database
  EXPECT_NO_THROW(star_sort_index(search, "ca"));
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove(file);
  fs::rename(moved, file);
  EXPECT_TRUE(star_indexes().empty());
}

TEST_F(StarIndex, ARemovedFileDoesNotReappear) {
  qv::sqlite::Connection search = search_connection();
  fs::remove(file);
  EXPECT_NO_THROW(star_sort_index(search, "ca"));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qv::host::query
