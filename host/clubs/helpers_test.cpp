#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/clubs/has_table.hpp"
#include "host/clubs/json_value.hpp"

namespace {

using qv::host::parse_json_value;
using qv::host::clubs::has_table;
using qv::sqlite::Connection;

TEST(HasTable, OnlyOrdinaryTablesOfTheExactName) {
  Connection db(":memory:");
  db.exec(
      "CREATE TABLE club_squads (uid TEXT);"
      "CREATE VIEW nation_names AS SELECT 1 AS x;"
      "CREATE INDEX club_squads_uid ON club_squads(uid);"
      "CREATE TEMP TABLE player_details (uid TEXT);");
  EXPECT_TRUE(has_table(db, "club_squads"));
  EXPECT_FALSE(has_table(db, "Club_Squads"));
  EXPECT_FALSE(has_table(db, "nation_names"));     // a view
  EXPECT_FALSE(has_table(db, "club_squads_uid"));  // an index
  EXPECT_FALSE(has_table(db, "player_details"));   // temporary
  EXPECT_FALSE(has_table(db, "player_stats"));
}

TEST(HasTable, FalseWithoutReportForAFileThatIsNotADatabase) {
  const auto file =
      std::filesystem::temp_directory_path() / ("qv_has_table_" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(4096, 'x');
  }
  {
    Connection db(file.string(), Connection::Mode::ReadOnly);
    EXPECT_FALSE(has_table(db, "players"));
  }
  std::filesystem::remove(file);
}

TEST(ParseJsonValue, OneValueWithItsNumberKind) {
  auto whole = parse_json_value("7");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->is_number_integer());
  auto real = parse_json_value("7.0");
  ASSERT_TRUE(real);
  EXPECT_TRUE(real->is_number_float());
  auto exponent = parse_json_value("7e0");
  ASSERT_TRUE(exponent);
  EXPECT_TRUE(exponent->is_number_float());
  EXPECT_TRUE(parse_json_value("-3")->is_number_integer());

  auto object = parse_json_value(" \n{\"club_uid\": \"12\", \"age\": 41}\t ");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->dump(), R"({"club_uid":"12","age":41})");
  EXPECT_TRUE(parse_json_value("null")->is_null());
}

TEST(ParseJsonValue, NothingForAnythingButOneValue) {
  for (const char* text :
       {"", "   ", "1 2", "{} []", "{\"a\": 1} word", "{\"a\": 1", "[1, 2", "'text'", "nul"})
    EXPECT_FALSE(parse_json_value(text)) << text;
}

}  // namespace
