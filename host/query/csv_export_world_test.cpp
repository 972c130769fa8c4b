// The export's text on a generated world the built worker imported through
// the pipeline: for a table of sorts and filters it equals the search paged
// 500 rows at a time from offset 0 until an empty page, each row written
// with the export's own line writer, and it lists every matching player
// once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/models/interest.hpp"
#include "host/query/csv_export.hpp"
#include "host/query/player_search.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;

// The import runs on the first call and its path is kept for the life of the process, so further
// calls cost nothing. Sharing the file works because the tests open it read only.
const std::filesystem::path& world_snapshot() {
  static const std::filesystem::path file =
      import::test::imported_world("csv-export-5000", 5000, 23);
  return file;
}

// Takes every write, as no case here is about failing. The unnamed namespace keeps it apart from
// the class of the same name in csv_export_test.cpp, even when both are linked into one program.
class MemoryWriter : public CsvWriter {
 public:
  Result<void> write(std::string_view bytes) override {
    text += bytes;
    return {};
  }
  std::string text;
};

// The uid cell (column 35) of each player line, quoted cells read whole.
std::vector<std::string> uids_of(const std::string& text) {
  std::vector<std::string> uids;
  // The first line feed ends the header, whose quoted title holds a comma but no line break.
  size_t start = text.find('\n') + 1;
  while (start < text.size()) {
    size_t column = 1;
    bool quoted = false;
    size_t cell = start;
    size_t i = start;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      // A doubled quote inside a cell flips the state twice and leaves it as it was, so commas and
      // line feeds count as separators only outside a quoted cell.
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == ',' || c == '\n') {
        if (column == 35) uids.push_back(text.substr(cell, i - cell));
        ++column;
        cell = i + 1;
        // Leaves i on the line feed, so the next line starts at i + 1. Without a final line feed i
        // reaches the size instead and the outer loop ends.
        if (c == '\n') break;
      }
    }
    start = i + 1;
  }
  return uids;
}

class CsvExportWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Connection> opened = open_snapshot_read_only(world_snapshot());
    ASSERT_TRUE(opened) << opened.error().text();
    db = std::make_unique<Connection>(std::move(*opened));
    // The value is stored as JSON; json_extract takes a string out of its quotes, so the date
    // arrives as plain text. With no such row game_date stays empty.
    qv::sqlite::Statement meta =
        db->prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (meta.step()) game_date = meta.column_opt_text(0);
    // The club with the most players gives the target case a real club to ask about, and the uid
    // as second sort key makes the choice the same on each run when clubs tie.
    qv::sqlite::Statement largest = db->prepare(
        "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = 'Male' "
        "GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
    ASSERT_TRUE(largest.step());
    club = largest.column_text(0);
  }

  // Gives the uids as the text of one JSON array. The limit sits in the inner query because the
  // outer one returns a single row, on which a limit would cut nothing.
  std::string first_uids(int count) {
    qv::sqlite::Statement uids = db->prepare(
        "SELECT json_group_array(uid) FROM (SELECT uid FROM players ORDER BY rowid LIMIT ?1)");
    uids.bind(1, count);
    uids.step();
    return uids.column_text(0);
  }

  std::unique_ptr<Connection> db;
  std::optional<std::string> game_date;
  std::string club;
};

TEST_F(CsvExportWorld, TheSameTextAsPagingTheSearch) {
  struct Case {
    // More than a name for messages: the checks at the end of the loop find their case by this
    // text, so changing a label silently drops its check.
    std::string label;
    std::string query;  // the record's JSON, columns added below
    std::optional<int> list_size = std::nullopt;
    bool target = false;
  };
  const std::string all = R"("gender": "All")";
  const auto sorted = [&](const std::string& sort) {
    // Doubled braces are fmt's way to write a single one; the result is a record whose filters
    // hold the text of all and whose sort is the given JSON.
    return fmt::format(R"({{"filters": {{{}}}, "sort": {}}})", all, sort);
  };
  // The list sizes sit at page edges: 500 fills one page exactly, and 1,001 needs two full pages
  // and one row more. With 500, a second report after the last row would repeat the same count and
  // break the strict rise checked below.
  const std::vector<Case> cases = {
      {"default order", R"({"filters": {"gender": "All"}})"},
      {"name", sorted(R"({"field": "name", "direction": "asc"})")},
      {"an attribute", sorted(R"({"field": "attribute", "attribute": "pace"})")},
      {"a statistic", sorted(R"({"field": "stat", "attribute": "goals"})")},
      {"nation", sorted(R"({"field": "nation", "direction": "asc"})")},
      {"fee descending", sorted(R"({"field": "fee", "direction": "desc"})")},
      {"fee ascending", sorted(R"({"field": "fee", "direction": "asc"})")},
      {"contract end ascending", sorted(R"({"field": "contractEnd", "direction": "asc"})")},
      {"ca in star mode", sorted(R"({"field": "ca", "stars": true})")},
      {"a filter set", R"({"filters": {"gender": "All", "ageMin": 22, "ageMax": 26,
                                       "caMin": 40}})"},
      {"a list of 500", R"({"filters": {"gender": "All", "shortlistId": "L"}})", 500},
      {"a list of 1,001",
       R"({"filters": {"gender": "All", "shortlistId": "L"},
           "sort": {"field": "age", "direction": "asc"}})",
       1001},
      {"nobody", R"({"filters": {"gender": "All", "caMin": 250}})"},
      {"a target club's possible signings by an attribute", "", std::nullopt, true},
  };

  for (const Case& c : cases) {
    // The target case is built here because its club is known only after SetUp; its query in the
    // table is empty and never parsed.
    Json record = c.target ? Json::parse(fmt::format(
                                 R"({{"filters": {{"targetClubUid": "{}", "interest":
                                   {{"mode": "transfer", "level": "possible"}}}},
                                   "sort": {{"field": "attribute", "attribute": "finishing"}}}})",
                                 club))
                           : Json::parse(c.query);
    // The page on screen, which the export does not use.
    record["offset"] = 100;
    record["limit"] = 50;
    record["attributes"] = {"pace", "first_touch"};
    record["stats"] = {"goals", "pass_accuracy"};
    records::Read<PlayerQuery> read = read_player_query(record);
    ASSERT_TRUE(read) << c.label << ": " << read.error().text;
    const PlayerQuery& query = *read;

    userdata::UserSets sets = userdata::UserSets::empty();
    if (c.list_size) sets.list_member_uids = first_uids(*c.list_size);
    std::optional<interest::Target> target;
    if (c.target) {
      Result<interest::Target> profiled = interest::profile(*db, club);
      ASSERT_TRUE(profiled) << profiled.error().text();
      target = std::move(*profiled);
    }

    // The reference: the search's own pages, offset 0 on, to the empty one.
    std::vector<PlayerRow> rows;
    int64_t total = -1;
    PlayerQuery page = query;
    page.limit = CSV_PAGE_SIZE;
    for (page.offset = 0;; page.offset += CSV_PAGE_SIZE) {
      Result<PlayerPage> found = query_players(*db, page, game_date, target, sets);
      ASSERT_TRUE(found) << c.label << ": " << found.error().text();
      // Read before the loop can end, so a search for nobody, whose first page is already empty,
      // still gives its total of 0.
      total = found->total;
      if (found->rows.empty()) break;
      for (PlayerRow& row : found->rows) rows.push_back(std::move(row));
    }

    // The rows read above serve both rounds, since hiding changes how a line is written and not
    // which players match.
    for (const bool hide_hidden : {false, true}) {
      const CsvColumns columns = csv_columns(query, hide_hidden);
      std::string expected = csv_header(columns);
      for (const PlayerRow& row : rows) expected += csv_line(row, columns);

      MemoryWriter writer;
      std::vector<CsvProgress> reports;
      Result<uint64_t> lines = export_csv(*db, query, game_date, target, sets, hide_hidden, writer,
                                          [&](const CsvProgress& p) { reports.push_back(p); });
      ASSERT_TRUE(lines) << c.label << ": " << lines.error().text();
      EXPECT_EQ(static_cast<int64_t>(*lines), total) << c.label;
      // Comparing inside EXPECT_TRUE makes a failure print the label alone; EXPECT_EQ would print
      // both texts in full.
      EXPECT_TRUE(writer.text == expected) << c.label << (hide_hidden ? ", hidden" : "");

      // Every player once: nothing repeated or skipped at a page's edge.
      const std::vector<std::string> uids = uids_of(writer.text);
      EXPECT_EQ(static_cast<int64_t>(uids.size()), total) << c.label;
      // A set drops repeats, so equal sizes mean that no uid occurs twice; with the count above
      // equal to the total, none can be missing unnoticed.
      EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size()) << c.label;

      ASSERT_FALSE(reports.empty()) << c.label;
      for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, total) << c.label;
        if (i) {
          EXPECT_GT(reports[i].lines, reports[i - 1].lines) << c.label;
        }
      }
      EXPECT_EQ(reports.back().lines, *lines) << c.label;
    }
    if (c.label == "a filter set") {
      EXPECT_GT(total, 800);
      EXPECT_LT(total, 1600);
      // More than 800 matches and no multiple of 500 mean at least two pages, the last of them
      // partly filled.
      EXPECT_NE(total % CSV_PAGE_SIZE, 0);
    }
    if (c.list_size) {
      EXPECT_EQ(total, *c.list_size) << c.label;
    }
    if (c.label == "default order") {
      qv::sqlite::Statement count = db->prepare("SELECT count(*) FROM players");
      count.step();
      EXPECT_EQ(total, count.column_int(0));
    }
    if (c.label == "nobody") {
      EXPECT_EQ(total, 0);
    }
    if (c.target) {
      // With no match both texts would be the header alone and the comparison would show nothing
      // about the interest filter.
      EXPECT_GT(total, 0);
    }
  }
}

}  // namespace
}  // namespace qv::host::query
