// The CSV text of a whole search: the cell rule, the header, every cell rule
// of a line, and the export over hand-made snapshots: an empty search, a
// refused query, failing writers and the progress reports.
#include "host/query/csv_export.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/error_codes.hpp"
#include "host/query/player_search.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Keeps what it is given; fails every write after the first `accepted`.
class MemoryWriter : public CsvWriter {
 public:
  // The default is a count no test comes near, so a writer built without an argument takes the
  // whole export; 0 refuses the very first write.
  explicit MemoryWriter(size_t accepted = SIZE_MAX) : accepted_(accepted) {}
  Result<void> write(std::string_view bytes) override {
    // A refused write changes neither the count nor the text, so each later write fails too and
    // the text holds just what was taken before. ENOSPC is where the tests' "No space left on
    // device" comes from.
    if (writes_ == accepted_) return AppError::file(ENOSPC);
    ++writes_;
    text += bytes;
    return {};
  }
  std::string text;

 private:
  size_t accepted_;
  size_t writes_ = 0;
};

// Cuts at each line feed and drops it, so "a\nb\n" gives "a" and "b". It knows nothing of quoting:
// a line feed inside a quoted cell would count as the end of a line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // After the loop start is one past the last line feed, which equals the size just when nothing
  // follows it. Text after the last line feed is not returned, it only fails this check.
  EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
  return lines;
}

// The cells of a line without quoted cells.
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1)
    cells.push_back(line.substr(start, end - start));
  // The last cell has no comma behind it, so the loop misses it. A line with n commas gives n + 1
  // cells, and one that ends in a comma ends in an empty cell, which the count of 36 relies on.
  cells.push_back(line.substr(start));
  return cells;
}

TEST(CsvCell, Table) {
  struct Case {
    std::string text, cell;
  };
  // A leading sign alone does not make a formula: what reads as a number to its end, such as
  // -1e-3, stays bare, while -1e and -1.2.3 break off and get the quote. A tab or carriage return
  // gets the leading quote only as the first character; in "a\rb" the carriage return just makes
  // the cell quoted.
  const Case cases[] = {
      {"-5", "-5"},
      {"-5 goals", "\"'-5 goals\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+44 20", "\"'+44 20\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tindent", "\"'\tindent\""},
      {"\rback", "\"'\rback\""},
      {"-12.5", "-12.5"},
      {"+3", "+3"},
      {"-.5", "-.5"},
      {"-1e-3", "-1e-3"},
      {"1e5", "1e5"},
      {"inf", "inf"},
      {"NaN", "NaN"},
      {"-Infinity", "-Infinity"},
      {"-1e", "\"'-1e\""},
      {"-1.2.3", "\"'-1.2.3\""},
      {"- 5", "\"'- 5\""},
      {"-", "\"'-\""},
      {"Smith, John", "\"Smith, John\""},
      {"The \"Rock\"", "\"The \"\"Rock\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"a\rb", "\"a\rb\""},
      {"", ""},
      {"Jos\xC3\xA9", "Jos\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_cell(c.text), c.cell) << c.text;
}

// Filters, sort and page keep the defaults of PlayerQuery, so a test that uses this differs from
// the plain query in its columns alone.
PlayerQuery query_with(std::vector<std::string> attributes, std::vector<std::string> stats) {
  PlayerQuery query;
  query.attributes = std::move(attributes);
  query.stats = std::move(stats);
  return query;
}

TEST(CsvHeader, FixedTitlesThenTheAskedColumns) {
  const std::vector<std::string> plain = lines_of(csv_header(csv_columns(PlayerQuery{}, false)));
  ASSERT_EQ(plain.size(), 1u);
  // The title of the stored fee holds a comma and so is quoted like a cell. The pound sign is
  // spelled as its two UTF-8 bytes, which keeps the expected text independent of how this source
  // is encoded.
  EXPECT_EQ(plain[0],
            "Name,Age,Gender,Nation,Club,Club status,Positions,Preferred foot,Left foot,Right "
            "foot,CA,PA,\"Fee (stored, \xC2\xA3)\",Value state,Est. value (\xC2\xA3),Release "
            "clause (\xC2\xA3),Wage per week (\xC2\xA3),Contract end,On loan,Loan from,Future "
            "move,Future club,Future date,Transfer est.,Loan est.,Club interested (FM),Transfer "
            "listed,Loan listed,Injured until,Bans pending,Retiring,On my lists,Has note,In FM "
            "shortlist,UID,Team");

  PlayerQuery stars;
  stars.sort.stars = true;
  const std::string starred = csv_header(csv_columns(stars, false));
  // The commas on both sides make these matches of whole titles: star mode puts its two titles in
  // place of CA and PA instead of adding columns.
  EXPECT_NE(starred.find(",Ability (stars),Potential (stars),"), std::string::npos);
  EXPECT_EQ(starred.find(",CA,"), std::string::npos);

  // An unknown statistic has no columns; an entry given twice gives its
  // columns twice.
  const std::string asked =
      csv_header(csv_columns(query_with({"first_touch", "free_kick_taking", "first_touch"},
                                        {"goals", "no_such_stat", "xa", "goals"}),
                             false));
  // Starting the tail at Team, the last fixed title, shows that nothing stands between the fixed
  // columns and the asked ones. Attributes come before statistics, and a statistic takes two
  // columns where an attribute takes one.
  const std::string tail =
      ",Team,First Touch,Free Kick Taking,First Touch,Goals per 90,Goals percentile,Expected "
      "assists (xA) per 90,Expected assists (xA) percentile,Goals per 90,Goals percentile\n";
  // Sizes are unsigned, so with a header shorter than the tail the subtraction below would wrap
  // around and substr would throw; this stops the test first.
  ASSERT_GE(asked.size(), tail.size());
  EXPECT_EQ(asked.substr(asked.size() - tail.size()), tail) << asked;
}

// The row that the cases change one or two fields at a time. What is not set here stays absent,
// and the comma in the name makes the first cell a quoted one.
PlayerRow plain_row() {
  PlayerRow row;
  row.uid = "7";
  row.name = "Smith, John";
  row.age = 24;
  row.gender = "Male";
  row.club_state = "resolved";
  return row;
}

// The cell of fixed column `column` (1-based) of the row's line.
std::string fixed_cell(const PlayerRow& row, size_t column, bool stars = false,
                       bool hide_hidden = false) {
  CsvColumns columns;
  columns.stars = stars;
  columns.hide_hidden = hide_hidden;
  std::string line = csv_line(row, columns);
  EXPECT_EQ(line.back(), '\n');
  line.pop_back();
  // The name is quoted; the other cells of these rows are not.
  const std::string name = csv_cell(*row.name);
  // The name comes off before the split, because its own comma would make two cells of it and
  // shift the columns after it. The + 1 below steps over the comma that follows the name; the name
  // then goes back in front, so column 2 is cells[1], the age.
  EXPECT_EQ(line.substr(0, name.size()), name);
  std::vector<std::string> cells = cells_of(line.substr(name.size() + 1));
  cells.insert(cells.begin(), name);
  EXPECT_EQ(cells.size(), 36u) << line;
  // With at(), a wrong column number throws instead of reading past the cells, even after the
  // count check above has failed, since EXPECT_EQ does not stop the function.
  return cells.at(column - 1);
}

TEST(CsvLine, EveryFixedCellRule) {
  PlayerRow row = plain_row();
  // A row with nothing optional: the texts that stand for absent values.
  EXPECT_EQ(csv_line(row, CsvColumns{}),
            "\"Smith, John\",24,Male,,,resolved,,,,,,,,,,,,,Unknown,,Not "
            "recorded,,,,,,,,,,,No,No,No,7,\n");

  // One change to a fresh plain_row, the 1-based column it shows in and the text expected there.
  // The two flags come last with defaults, so a case names them only when it needs star mode or
  // the feet as words.
  struct Case {
    std::function<void(PlayerRow&)> change;
    size_t column;
    std::string cell;
    bool stars = false;
    bool hide_hidden = false;
  };
  // The returned function runs after this call has ended, so it must hold copies of left and
  // right; capturing by reference would leave it reading dead parameters.
  const auto feet = [](int64_t left, int64_t right) {
    return [=](PlayerRow& r) {
      r.left_foot = left;
      r.right_foot = right;
    };
  };
  const auto future = [](std::string status, std::optional<int64_t> count) {
    return [=](PlayerRow& r) {
      r.future_status = status;
      r.future_offer_count = count;
    };
  };
  // Many cases stand in pairs at the edge of a rule. As words, a foot of 12 is Fairly Strong and
  // 11 Reasonable, 5 is Weak and 4 Very Weak, while 0 and -3 give an empty cell. In stars, a ca of
  // 54 gives 0.5 and 55 gives 1. The smallest int64_t as pa has no positive counterpart in that
  // type, so code that simply negates a pa would overflow on it.
  const Case cases[] = {
      {feet(20, 16), 8, "Both"},
      {feet(20, 14), 8, "Left"},
      {feet(12, 12), 8, "Right"},
      {feet(3, 15), 8, "Right"},
      {[](PlayerRow& r) { r.left_foot = 20; }, 8, ""},
      {feet(15, 0), 9, "15"},
      {feet(15, 0), 9, "Strong", false, true},
      {feet(15, 0), 10, "", false, true},
      {feet(18, 17), 9, "Very Strong", false, true},
      {feet(12, 11), 9, "Fairly Strong", false, true},
      {feet(12, 11), 10, "Reasonable", false, true},
      {feet(5, 4), 9, "Weak", false, true},
      {feet(5, 4), 10, "Very Weak", false, true},
      {feet(-3, 1), 9, "", false, true},
      {[](PlayerRow& r) { r.ca = 54; }, 11, "54"},
      {[](PlayerRow& r) { r.ca = 54; }, 11, "0.5", true},
      {[](PlayerRow& r) { r.ca = 171; }, 11, "5", true},
      {[](PlayerRow& r) { r.ca = 55; }, 11, "1", true},
      {[](PlayerRow& r) { r.pa = -9; }, 12, "4.5", true},
      {[](PlayerRow& r) { r.pa = -85; }, 12, "4", true},
      {[](PlayerRow& r) { r.pa = -9; }, 12, "-9"},
      {[](PlayerRow& r) {
         r.pa = -9;
         // The reachable value wins over the negative pa: 3 stars here, where -9 alone gives 4.5
         // in the case above.
         r.reachable_pa = 130;
       },
       12, "3", true},
      {[](PlayerRow& r) { r.pa = std::numeric_limits<int64_t>::min(); }, 12, "5", true},
      {[](PlayerRow& r) { r.fee = 2500000; }, 13, "2500000"},
      {[](PlayerRow& r) {
         r.fee = 2500000;
         // This state decides the cell whatever fee is stored: the 2500000 set just before is not
         // shown.
         r.club_state = "no_registration";
       },
       13, "Free"},
      {[](PlayerRow& r) { r.value_estimate = 900000; }, 15, "900000"},
      {[](PlayerRow& r) {
         r.value_estimate = 900000;
         // The estimate shows only where no fee is stored; even a fee of 1 empties its cell.
         r.fee = 1;
       },
       15, ""},
      {[](PlayerRow& r) { r.wage = -1200; }, 17, "-1200"},
      {[](PlayerRow& r) { r.on_loan = true; }, 19, "Yes"},
      {[](PlayerRow& r) { r.on_loan = false; }, 19, "No"},
      {future("offer", 3), 21, "Offers from 3 clubs"},
      {future("offer", 1), 21, "Offer"},
      {future("joins", 1), 21, "Agreed transfer"},
      {future("joins", 2), 21, "Agreed with 2 clubs"},
      {future("offer", std::nullopt), 21, "Not recorded"},
      {future("loan", 2), 21, "Not recorded"},
      {[](PlayerRow& r) { r.transfer_interest = "likely"; }, 24, "likely"},
      {[](PlayerRow& r) { r.fm_interested = true; }, 26, "Yes"},
      {[](PlayerRow& r) { r.transfer_listed = false; }, 27, "No"},
      {[](PlayerRow& r) { r.ban_count = 2; }, 30, "2"},
      {[](PlayerRow& r) { r.retiring_on = "2027-06-30"; }, 31, "2027-06-30 (not announced)"},
      {[](PlayerRow& r) {
         r.retiring_on = "2027-06-30";
         // Without this flag the same date carries the words "(not announced)", as the case before
         // shows.
         r.retiring_announced = true;
       },
       31, "2027-06-30"},
      {[](PlayerRow& r) { r.shortlisted = true; }, 32, "Yes"},
      {[](PlayerRow& r) { r.has_note = true; }, 33, "Yes"},
      {[](PlayerRow& r) { r.in_fm_shortlist = true; }, 34, "Yes"},
  };
  for (const Case& c : cases) {
    // Each case starts from a new row, so no change carries over into the next one.
    PlayerRow changed = plain_row();
    c.change(changed);
    EXPECT_EQ(fixed_cell(changed, c.column, c.stars, c.hide_hidden), c.cell)
        << "column " << c.column;
  }
}

TEST(CsvLine, AttributeAndStatisticCells) {
  PlayerRow row = plain_row();
  // A name without a comma stays unquoted, so cells_of can split the whole line and the asked
  // columns start at index 36.
  row.name = "Ann";
  // The values cover rounding to whole numbers with halves going away from zero: 14.5 gives 15,
  // 14.49 gives 14 and -2.5 gives -3. The -0.4 must come out as 0, without a minus sign.
  row.attributes = {{"first_touch", 14.5}, {"pace", 14.49}, {"passing", -0.4}, {"vision", -2.5}};
  // The line shows the ready text and the percentile, not the number in front: 0.456 appears as
  // 0.46. A missing percentile, as for xa, leaves its cell empty but keeps the column.
  row.stats["goals"] = stats::StatCell{0.456, "0.46", 87};
  row.stats["xa"] = stats::StatCell{3.0, "3.00", std::nullopt};
  CsvColumns columns;
  // An attribute the row lacks, flair, still takes its cell, and pace asked twice is written
  // twice. Likewise saves, which has no entry in the row, gives two empty cells, so six attributes
  // and three statistics make 6 + 6 cells.
  columns.attributes = {"first_touch", "pace", "passing", "vision", "flair", "pace"};
  columns.stats = {"goals", "xa", "saves"};
  std::string line = csv_line(row, columns);
  line.pop_back();
  std::vector<std::string> cells = cells_of(line);
  ASSERT_EQ(cells.size(), 36u + 6 + 6);
  EXPECT_EQ(std::vector<std::string>(cells.begin() + 36, cells.end()),
            (std::vector<std::string>{"15", "14", "0", "-3", "", "14", "0.46", "87", "3.00", "", "",
                                      ""}));
}

// The process id in the name keeps test processes that run at the same time from writing to one
// another's file.
std::filesystem::path temp_file(std::string_view name) {
  return std::filesystem::path(::testing::TempDir()) /
         fmt::format("qv-csv-{}-{}.sqlite", name, ::getpid());
}

class CsvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    SnapshotFixture fixture(":memory:");
    // 1001 players make two full pages and a third of one row. ca runs from 40 to 189, age from 17
    // to 36 and pace from 0 to 19, so each value is shared by several players and sorting by one
    // of them leaves ties.
    for (int i = 1; i <= 1001; ++i)
      fixture.player(Row{{"uid", std::to_string(i)},
                         {"ca", int64_t{40 + i % 150}},
                         {"pa", int64_t{170}},
                         {"age", int64_t{17 + i % 20}},
                         {"attributes_json", fmt::format(R"({{"pace": {}}})", i % 20)}});
    fixture.indexes();
    // The fixture ends with this function, so the connection has to be taken out of it: an
    // in-memory database is gone once its connection closes.
    db_ = std::make_unique<Connection>(fixture.release());
  }

  Result<uint64_t> run(const PlayerQuery& query, CsvWriter& writer,
                       std::vector<CsvProgress>* reports = nullptr) {
    // Left empty when no reports are asked for, so those runs also cover an export with no
    // progress function to call.
    CsvProgressFn progress;
    if (reports) progress = [reports](const CsvProgress& p) { reports->push_back(p); };
    return export_csv(*db_, query, std::string("2026-07-15"), std::nullopt, sets_, false, writer,
                      progress);
  }

  std::unique_ptr<Connection> db_;
  userdata::UserSets sets_ = userdata::UserSets::empty();
};

TEST_F(CsvExport, ANobodySearchWritesTheHeaderAloneAndReportsNoneOfNone) {
  PlayerQuery query;
  // Above the fixture's highest ca of 189, so the query is valid and still matches nobody.
  query.filters.ca_min = 250;
  MemoryWriter writer;
  std::vector<CsvProgress> reports;
  Result<uint64_t> lines = run(query, writer, &reports);
  ASSERT_TRUE(lines) << lines.error().text();
  EXPECT_EQ(*lines, 0u);
  EXPECT_EQ(writer.text, csv_header(csv_columns(query, false)));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].lines, 0u);
  EXPECT_EQ(reports[0].total, 0);
}

TEST_F(CsvExport, ARefusedQueryLeavesTheHeaderLine) {
  MemoryWriter writer;
  // The two sides treat the unknown key differently: csv_columns leaves it out, so the header is
  // written without it, and then the search refuses the query's own list.
  Result<uint64_t> lines = run(query_with({"first_touch"}, {"goals", "no_such_stat"}), writer);
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().code(), codes::INVALID_QUERY);
  EXPECT_EQ(lines.error().text(), "Unknown stat no_such_stat");
  const std::vector<std::string> written = lines_of(writer.text);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].ends_with(",Team,First Touch,Goals per 90,Goals percentile"))
      << written[0];
}

TEST_F(CsvExport, ProgressRisesWithEveryPageAndCarriesTheTotal) {
  PlayerQuery query = query_with({"pace"}, {});
  // The query's own page is not the export's.
  query.offset = 700;
  // Taken at their word, this limit and the offset above would skip 700 players and return no
  // rows.
  query.limit = 0;
  MemoryWriter writer;
  std::vector<CsvProgress> reports;
  Result<uint64_t> lines = run(query, writer, &reports);
  ASSERT_TRUE(lines) << lines.error().text();
  EXPECT_EQ(*lines, 1001u);
  // The pages hold 500, 500 and 1 rows, and the end of the rows brings no further report.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].lines, 500u);
  EXPECT_EQ(reports[1].lines, 1000u);
  EXPECT_EQ(reports[2].lines, 1001u);
  for (const CsvProgress& report : reports) EXPECT_EQ(report.total, 1001);
  EXPECT_EQ(lines_of(writer.text).size(), 1002u);
}

TEST_F(CsvExport, TheSameTextAsPagingTheSearch) {
  // Equal sort values make this strict: ages 17 to 26 cover 501 players, so the first page edge,
  // at 500, falls among the players of 26. Only the same order among ties on both sides gives the
  // same text.
  for (const SortField field : {SortField::ca, SortField::age, SortField::attribute}) {
    PlayerQuery query = query_with({"pace"}, {});
    query.sort.field = field;
    if (field == SortField::attribute) query.sort.attribute = "pace";
    query.sort.direction = field == SortField::age ? Direction::asc : Direction::desc;
    MemoryWriter writer;
    ASSERT_TRUE(run(query, writer));

    const CsvColumns columns = csv_columns(query, false);
    std::string expected = csv_header(columns);
    PlayerQuery page = query;
    page.limit = 500;
    // Offsets 0, 500 and 1000 bring rows and 1500 the empty page that ends the loop.
    for (page.offset = 0;; page.offset += 500) {
      Result<PlayerPage> rows =
          query_players(*db_, page, std::string("2026-07-15"), std::nullopt, sets_);
      ASSERT_TRUE(rows) << rows.error().text();
      if (rows->rows.empty()) break;
      for (const PlayerRow& row : rows->rows) expected += csv_line(row, columns);
    }
    EXPECT_EQ(writer.text, expected) << SORT_FIELD_NAMES[static_cast<size_t>(field)];
  }
}

TEST_F(CsvExport, AFailedWriteEndsWithFileAndKeepsTheLinesBefore) {
  // The header and 700 lines go through; the 702nd write fails.
  MemoryWriter writer(701);
  // The count of 701 holds only while the export hands over the header and each player line in a
  // write of its own. The failure then comes 200 lines into the second page, so it also shows that
  // an export can stop in the middle of a page.
  Result<uint64_t> lines = run(PlayerQuery{}, writer);
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().code(), codes::FILE);
  EXPECT_EQ(lines.error().text(), "file error: No space left on device");
  EXPECT_EQ(lines_of(writer.text).size(), 701u);

  // A header that cannot be written ends the export before any search.
  MemoryWriter refusing(0);
  // The unknown statistic would make the search fail with INVALID_QUERY, so the FILE code below
  // shows that the header's failure came first.
  Result<uint64_t> none = run(query_with({}, {"no_such_stat"}), refusing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), codes::FILE);
  EXPECT_TRUE(refusing.text.empty());
}

TEST_F(CsvExport, TheBufferedFileWriter) {
  const std::filesystem::path file = temp_file("buffered");
  const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  {
    BufferedFileWriter writer(fd);
    Result<uint64_t> lines = run(query_with({"pace"}, {}), writer);
    ASSERT_TRUE(lines) << lines.error().text();
    EXPECT_EQ(*lines, 1001u);
    // The end of the text may still sit in the buffer when the export returns, so the file is
    // complete only after this flush.
    ASSERT_TRUE(writer.flush());
  }
  ::close(fd);
  MemoryWriter expected;
  ASSERT_TRUE(run(query_with({"pace"}, {}), expected));
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, expected.text);
  std::filesystem::remove(file);

  // A device that takes nothing: the first full buffer fails with the
  // system's text.
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  BufferedFileWriter writer(full);
  // Nothing is flushed here, so the error has to come out of the export itself; that needs a text
  // larger than the writer's buffer, which the 1001 lines provide.
  Result<uint64_t> lines = run(PlayerQuery{}, writer);
  ::close(full);
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().code(), codes::FILE);
  EXPECT_EQ(lines.error().text(), "file error: No space left on device");
}

}  // namespace
}  // namespace qv::host::query
