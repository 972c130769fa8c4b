/*
 * Tests the small readers that the club code builds on: table lookup, JSON values and numbers,
 * dates, position groups and nation names. Most cases pin down what happens at the edges, such as
 * malformed text, repeated keys or a file that is no database. The text helpers are called
 * directly, while the table and nation tests set up a small SQLite database first. Each test
 * builds its own data, so they can run in any order.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/snapshot_fixture.hpp"

#include "host/base/has_table.hpp"
#include "host/base/json_value.hpp"
#include "host/clubs/helpers.hpp"
#include "host/clubs/nation_names.hpp"

namespace {

using qv::host::parse_json_value;
using qv::host::clubs::has_table;
using qv::sqlite::Connection;

// Creates one object of each kind that could be mistaken for an ordinary table.
TEST(HasTable, OnlyOrdinaryTablesOfTheExactName) {
  Connection db(":memory:");
  db.exec(
      "CREATE TABLE club_squads (uid TEXT);"
      "CREATE VIEW nation_names AS SELECT 1 AS x;"
      "CREATE INDEX club_squads_uid ON club_squads(uid);"
      "CREATE TEMP TABLE player_details (uid TEXT);");
  EXPECT_TRUE(has_table(db, "club_squads"));
  // SQLite itself ignores case in table names, but this lookup does not.
  EXPECT_FALSE(has_table(db, "Club_Squads"));
  EXPECT_FALSE(has_table(db, "nation_names"));     // a view
  EXPECT_FALSE(has_table(db, "club_squads_uid"));  // an index
  EXPECT_FALSE(has_table(db, "player_details"));   // temporary
  EXPECT_FALSE(has_table(db, "player_stats"));
}

// SQLite reads a file's header only on first use, so opening succeeds and the lookup is the first
// to meet the bad content. The process id in the name keeps parallel runs apart.
TEST(HasTable, FalseWithoutReportForAFileThatIsNotADatabase) {
  const auto file =
      std::filesystem::temp_directory_path() / ("qv_has_table_" + std::to_string(::getpid()));
  {
    // The inner block closes the stream, so the bytes are on disk before the database opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << std::string(4096, 'x');
  }
  {
    // This block likewise closes the connection before the file is removed.
    Connection db(file.string(), Connection::Mode::ReadOnly);
    EXPECT_FALSE(has_table(db, "players"));
  }
  std::filesystem::remove(file);
}

// A decimal point or an exponent makes a number real even when its value is whole: 7 is an
// integer, 7.0 and 7e0 are not.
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
  // Members keep their written order; sorted by name, age would come first.
  EXPECT_EQ(object->dump(), R"({"club_uid":"12","age":41})");
  // The JSON word null is a value, unlike the missing result for bad text in the next test.
  EXPECT_TRUE(parse_json_value("null")->is_null());
}

// Covers empty text, a second value, trailing words, unclosed brackets, wrong quotes and a cut-off
// word.
TEST(ParseJsonValue, NothingForAnythingButOneValue) {
  for (const char* text :
       {"", "   ", "1 2", "{} []", "{\"a\": 1} word", "{\"a\": 1", "[1, 2", "'text'", "nul"})
    EXPECT_FALSE(parse_json_value(text)) << text;
}

// Strings and nested objects are passed over. The map is ordered by name, so flair comes before
// pace although it is written later.
TEST(JsonNumbers, NumberMembersOnlyByName) {
  using qv::host::clubs::json_numbers;
  const auto numbers =
      json_numbers(R"({"pace": 15, "flair": 12.5, "note": "x", "nested": {"a": 1}})");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers.begin()->first, "flair");
  EXPECT_EQ(numbers.begin()->second, 12.5);
  EXPECT_EQ(numbers.at("pace"), 15.0);
  for (const char* text : {"[1, 2]", "null", "", "{\"pace\": 15", "{\"pace\": 15} word"})
    EXPECT_TRUE(json_numbers(std::string(text)).empty()) << text;
  EXPECT_TRUE(json_numbers(std::nullopt).empty());
  // With a repeated key the last one counts, even if it is no number: the text replaces the 1 and
  // pace disappears. In the reverse order below, the 2 remains.
  EXPECT_TRUE(json_numbers(R"({"pace": 1, "pace": "fast"})").empty());
  const auto last = json_numbers(R"({"pace": "fast", "pace": 2})");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.at("pace"), 2.0);
}

// The day needs two characters but is not checked for range, so "00" shows as 0 while "2027-8-5"
// comes back unchanged. The month may carry a plus sign but must lie between 1 and 12.
TEST(Day, ShortFormOrTheTextUnchanged) {
  using qv::host::clubs::day;
  const std::pair<const char*, const char*> cases[] = {
      {"2027-12-31", "31 Dec 2027"},
      {"2027-01-09", "9 Jan 2027"},
      {"2027-08-00", "0 Aug 2027"},
      {"2027-+8-15", "15 Aug 2027"},
      {"2027-08-15T10:00", "15 Aug 2027"},
      {"2027-8-5", "2027-8-5"},
      {"2027-13-01", "2027-13-01"},
      {"2027-00-10", "2027-00-10"},
      {"2027-08", "2027-08"},
      {"2027", "2027"},
      {"word", "word"},
  };
  for (const auto& [date, shown] : cases) EXPECT_EQ(day(date), shown) << date;
}

// June still belongs to the season ending that year and July starts the next, so 2027-07-01 gives
// 2028-06-30. The day is not needed, as "2027-12" shows.
TEST(SeasonEnd, ThirtiethOfJuneOfTheSeason) {
  using qv::host::clubs::season_end;
  const std::pair<const char*, const char*> cases[] = {
      {"2027-06-30", "2027-06-30"}, {"2027-07-01", "2028-06-30"}, {"2027-12", "2028-06-30"},
      {"0999-01-01", "999-06-30"},  {"2028-03-01", "2028-06-30"}, {"2027-13-01", "2028-06-30"},
  };
  for (const auto& [date, end] : cases) EXPECT_EQ(season_end(date), end) << date;
  // "é" is two bytes: the year field ends inside it.
  for (const char* date : {"2027-1", "27-08-15", "202\xc3\xa9-08-15", "2027-0\xc3\xa9", "+-99-08"})
    EXPECT_EQ(season_end(date), std::nullopt) << date;
}

// The numbers are positions in POSITION_GROUPS, so reordering that table breaks these
// expectations.
TEST(GroupOf, CodesInAnyCase) {
  using qv::host::squad::group_of;
  using qv::host::squad::POSITION_GROUPS;
  EXPECT_EQ(group_of("wbr"), 2u);
  EXPECT_EQ(group_of("Amc"), 4u);
  EXPECT_EQ(group_of("st"), 5u);
  EXPECT_EQ(group_of("STC"), 5u);
  EXPECT_EQ(group_of("sw"), 1u);
  EXPECT_EQ(group_of("gk"), 0u);
  EXPECT_EQ(group_of("dm"), 3u);
  // "CM" appears in a group's label but is not one of its codes, and a leading space is not
  // trimmed.
  for (const char* code : {" GK", "CM", "", "AM", "WB"}) EXPECT_EQ(group_of(code), std::nullopt);
  EXPECT_EQ(POSITION_GROUPS[3].label, "DM / CM");
}

// The names must come out the same whether they are gathered from the players or read from the
// derived table.
TEST(NationNames, DerivedTableOrPlayers) {
  using qv::host::clubs::nation_names;
  {
    qv::testing::SnapshotFixture fixture(":memory:");
    // Only the first player has both an id and a name; the other two must add nothing.
    fixture.player({{"nation_id", 1}, {"nation", "England"}})
        .player({{"nation_id", 2}})
        .player({{"nation", "Nowhere"}});
    auto inline_names = nation_names(fixture.commit().db());
    ASSERT_TRUE(inline_names);
    EXPECT_EQ(*inline_names, (qv::host::clubs::NationNames{{1, "England"}}));
    fixture.derived_tables();
    EXPECT_EQ(*nation_names(fixture.db()), *inline_names);
    // A repeated id takes the later row's name.
    fixture.db().exec("INSERT INTO nation_names VALUES (1, 'Anglia')");
    EXPECT_EQ(nation_names(fixture.db())->at(1), "Anglia");
    // A NULL name in the derived table is an error, not a row to skip.
    fixture.db().exec("INSERT INTO nation_names VALUES (3, NULL)");
    auto failed = nation_names(fixture.db());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), "DATABASE");
  }
  // The id and the name sit on different players, so no pair forms and the result is empty but
  // successful.
  qv::testing::SnapshotFixture none(":memory:");
  none.player({{"nation_id", 1}}).player({{"nation", "England"}});
  EXPECT_TRUE(nation_names(none.commit().db())->empty());
}

}  // namespace
