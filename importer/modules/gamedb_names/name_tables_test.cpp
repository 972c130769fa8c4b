/*
 * Checks the nation and competition parsers on tables laid out by the builder, then damaged byte
 * by byte where a failure is wanted. The two fields overloads flatten a parsed record for
 * comparison, and failure_of turns an exception into text, so damaged tables can be listed as
 * data. Many expected offsets are counted back from the table's end and depend on the builder's
 * layout: a changed field order or skipped byte shifts them.
 */
#include "importer/modules/gamedb_names/name_tables.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/lang_db_builder.hpp"

namespace qv::importer::gamedb_names {
namespace {

namespace build = qv::testing::lang_db;

std::vector<std::string> fields(const NationNameSet& n) {
  return {n.name, n.short_name, n.abbr, n.adjective, n.nickname};
}
std::vector<std::string> fields(const CompetitionNameSet& c) {
  return {c.name, c.short_name, c.abbr};
}

// Keeps the message of a TableLengthError, since it carries the two offsets under test, but only
// the type of a TableReadError. Another exception type passes through and fails the test.
template <class F>
std::string failure_of(F&& f) {
  try {
    f();
  } catch (const TableLengthError& e) {
    return std::string("TableLengthError: ") + e.what();
  } catch (const TableReadError&) {
    return "TableReadError";
  }
  return "no failure";
}

const std::vector<build::Nation> NATIONS = {
    {765, "Spain", "Spain", "ESP", "Spanish", "La Roja"},
    {7, "", "", "", "", ""},  // empty texts, each still followed by its skipped byte
    {12, "Côte d'Ivoire", "Ivory Coast", "CIV", "Ivorian", "Les Éléphants"},
};

TEST(NameTablesTest, NationRecordsOfBothVersions) {
  for (const uint16_t version : {build::NATION_VERSION_OLD, build::NATION_VERSION_NEW}) {
    SCOPED_TRACE(version);
    const bool nicknames = version >= NICKNAME_VERSION;
    // A nonzero skipped byte shows that the parser steps over it whatever its value; if one
    // slipped into a text, the comparison below would differ.
    const std::string table = build::nation_table(version, NATIONS, '\x7f');
    EXPECT_EQ(has_nicknames(table), nicknames);
    const auto got = parse_nations(table);
    ASSERT_EQ(got.size(), 3u);
    for (const build::Nation& n : NATIONS) {
      SCOPED_TRACE(n.id);
      // The builder leaves the nickname out of a 3757 table, so the parsed one must stay empty.
      EXPECT_EQ(fields(got.at(n.id)),
                (std::vector<std::string>{n.name, n.short_name, n.abbr, n.adjective,
                                          nicknames ? n.nickname : ""}));
    }
  }
}

TEST(NameTablesTest, NoByteIsSkippedBetweenAbbreviationAndAdjective) {
  // Laid by hand: abbr "AB" directly followed by the adjective's length.
  std::string t = build::table_header(3757, 1);
  build::put_u32(t, 9);
  // A parser that skipped a byte after "AB" would read 00 00 00 41 as the adjective's count,
  // 0x41000000, and run far past the end.
  t += build::text("N") + '\x01' + build::text("S") + '\x01' + build::text("AB") +
       build::text("Adj") + '\x01';
  EXPECT_EQ(fields(parse_nations(t).at(9)), (std::vector<std::string>{"N", "S", "AB", "Adj", ""}));
}

TEST(NameTablesTest, InvalidUtf8BecomesTheReplacementCharacter) {
  // 0xFF occurs nowhere in valid UTF-8, and 0xC3 opens a two-byte character that the end of the
  // text cuts off. The literal is split because the A would otherwise be read as a further digit
  // of the \xff escape.
  const std::string t = build::competition_table(1, {{3,
                                                      "Liga \xff"
                                                      "A",
                                                      "\xc3", "ok"}});
  EXPECT_EQ(fields(parse_comps(t).first.at(3)), (std::vector<std::string>{"Liga \xef\xbf\xbd"
                                                                          "A",
                                                                          "\xef\xbf\xbd", "ok"}));
}

TEST(NameTablesTest, LaterRecordsReplaceEarlierOnes) {
  const auto nations = parse_nations(
      build::nation_table(3758, {{5, "First", "", "", "", ""}, {5, "Second", "", "", "", "Nick"}}));
  ASSERT_EQ(nations.size(), 1u);
  EXPECT_EQ(nations.at(5).name, "Second");
  EXPECT_EQ(nations.at(5).nickname, "Nick");
  const auto comps = parse_comps(build::competition_table(1, {{5, "A", "", ""}, {5, "B", "", ""}}));
  EXPECT_EQ(comps.first.at(5).name, "B");
}

TEST(NameTablesTest, NationRecordsMustFillTheirTable) {
  const std::string exact = build::nation_table(3758, NATIONS);
  const std::string none = build::nation_table(3758, {});
  // 6 bytes of marker, 2 of version and 4 of count.
  ASSERT_EQ(none.size(), 12u);
  EXPECT_TRUE(parse_nations(none).empty());

  std::string short_by_one = exact;  // the last nickname's skipped byte is missing
  short_by_one.pop_back();
  // The table ends in the adjective's count (4 bytes), "D" and a skipped byte, so the count starts
  // 6 bytes from the end. Raised to 4, it moves the offset to size - 2 + 4, and the skipped byte
  // makes that size + 3. Version 3757 matters: with a nickname to follow, the next read would
  // throw TableReadError before the length check.
  std::string overrun = build::nation_table(3757, {{1, "A", "B", "C", "D", ""}});
  // The adjective's count claims 3 bytes more than the table holds.
  overrun[overrun.size() - 1 - 1 - 4] = 4;  // was 1 (for "D")

  struct Case {
    const char* what;
    std::string table;
    std::string failure;
  };
  // The length cases cover an offset short of the table's end and one beyond it. The last two fail
  // before any record: 11 bytes hold the version but not the whole count, and 7 hold just half the
  // version.
  const Case cases[] = {
      {"one spare byte", exact + "x",
       "TableLengthError: (" + std::to_string(exact.size()) + ", " +
           std::to_string(exact.size() + 1) + ")"},
      {"a count of 0 and one spare byte", none + "x", "TableLengthError: (12, 13)"},
      {"one byte short", short_by_one,
       "TableLengthError: (" + std::to_string(exact.size()) + ", " +
           std::to_string(exact.size() - 1) + ")"},
      {"a text past the end of the last record", overrun,
       "TableLengthError: (" + std::to_string(overrun.size() + 3) + ", " +
           std::to_string(overrun.size()) + ")"},
      {"count says 4 records",
       [&] {
         std::string t = exact;
         // Offset 8 is the count's low byte. Only three records exist, so the fourth id is read
         // right at the table's end.
         t[8] = 4;
         return t;
       }(),
       "TableReadError"},
      {"shorter than the header", build::table_header(3758, 0).substr(0, 11), "TableReadError"},
      {"shorter than the version", build::marker() + "\x01", "TableReadError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of([&] { parse_nations(c.table); }), c.failure);
  }
}

TEST(NameTablesTest, CompetitionRecordsReportWhereTheyEnd) {
  const std::vector<build::Competition> comps = {{1, "Major League Soccer", "MLS", "MLS"},
                                                 {7, "Liga", "Liga", "LL"}};
  const std::string exact = build::competition_table(1, comps);
  {
    const auto [got, end] = parse_comps(exact + "spare");
    EXPECT_EQ(end, exact.size());
    // 12 for the header, 44 for the first record (4 + 24 + 8 + 8) and 29 for the second (4 + 9 + 9
    // + 7), each text counted with its length and skipped byte.
    EXPECT_EQ(end, 85u);
    EXPECT_EQ(fields(got.at(1)), (std::vector<std::string>{"Major League Soccer", "MLS", "MLS"}));
    EXPECT_EQ(fields(got.at(7)), (std::vector<std::string>{"Liga", "Liga", "LL"}));
  }
  EXPECT_EQ(parse_comps(build::competition_table(9, {})).second, 12u);
  {
    // The last abbreviation claims 10 bytes more than remain: the end lies past the table.
    std::string overrun = exact;
    // The count sits before "LL" and one skipped byte, 7 from the end. The text starts at size -
    // 3, so the offset becomes size - 3 + 12 + 1, or size + 10.
    overrun[overrun.size() - 1 - 2 - 4] = 12;  // was 2 ("LL")
    const auto [got, end] = parse_comps(overrun);
    EXPECT_EQ(end, overrun.size() + 10);
    // The length is given because a plain literal would stop at the zero byte.
    EXPECT_EQ(got.at(7).abbr, std::string("LL\0", 3));  // what remained: "LL" and the skipped byte
  }
  // Cuts the last abbreviation with its count, and the skipped byte before it, so the next read
  // starts one past the end.
  EXPECT_EQ(failure_of([&] { parse_comps(exact.substr(0, exact.size() - 8)); }), "TableReadError");
  EXPECT_EQ(failure_of([&] { parse_comps(exact.substr(0, 10)); }), "TableReadError");
}

TEST(NameTablesTest, ReadText) {
  // The counts lie at 2, 12 and 16, and the whole is 22 bytes long. "héllo" counts as 6 because é
  // takes two bytes; the last count claims 5 where 2 remain.
  const std::string t = "xx" + build::text("héllo") + build::text("") +
                        std::string(
                            "\x05\0\0\0"
                            "ab",
                            6);
  EXPECT_EQ(read_text(t, 2), std::make_pair(std::string("héllo"), size_t{2 + 4 + 6}));
  EXPECT_EQ(read_text(t, 12), std::make_pair(std::string(), size_t{16}));
  EXPECT_EQ(read_text(t, 16), std::make_pair(std::string("ab"), size_t{25}));
  // Only "ab" is left at 20, too little for a count; 100 lies outside the table altogether.
  EXPECT_THROW(read_text(t, 20), TableReadError);
  EXPECT_THROW(read_text(t, 100), TableReadError);
}

}  // namespace
}  // namespace qv::importer::gamedb_names
