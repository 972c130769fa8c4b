/*
 * Tests igd_head on hand-built rows and club_facilities on whole tables. Row and add_row write one
 * row byte by byte, and igd_table puts a row count in front of such rows to form a game_db
 * section. The save gives club uids and the start of each club's record, FakeWalk gives the body
 * start of each club-table row, and club_facilities joins the two, so a test sets the three sides
 * to agree or to differ in one place. Errors are compared as class name plus message, and hold
 * counts show that the section is released.
 */
#include "importer/readers/facilities.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "gamesave/errors.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using qv::testing::FakeSave;

// Two of these bytes read as an entry count give 0x4444 = 17476, above the limit of 2000, and none
// of the header's marks is 0x44.
constexpr uint8_t FILL = 0x44;  // filler that starts no row

// The defaults make a row that igd_head accepts, so a case names only the field it breaks. The
// four ratings differ from each other, so a swapped pair would show. Designated initializers must
// follow the order of the fields here.
struct Row {
  uint32_t index = 0;
  uint8_t training = 10;
  uint8_t youth = 11, coaching = 12, recruitment = 13;
  uint16_t n = 0;
  uint8_t flag = 0;
  std::vector<uint32_t> entries = {};  // n entries; 0x55555555 where not given
  uint8_t at_l = 1, at_l34 = 1, at_y5 = 3, at_y26 = 3, at_y47 = 2;
};

// One row of the club in-game data table: 170 bytes plus 4 per entry, plus
// 19 with the flag set.
void add_row(Bytes& b, const Row& r) {
  b.u32(r.index).u8(r.training).fill(2, FILL).u16(r.n);
  // The count written is r.n, whatever the size of entries: {.n = 2000} alone writes 2000 default
  // entries, and entries beyond n are dropped.
  for (size_t i = 0; i < r.n; ++i) b.u32(i < r.entries.size() ? r.entries[i] : 0x55555555);
  b.u8(r.at_l).fill(33, FILL).u8(r.at_l34).fill(39, FILL).u8(r.flag);
  // Only flag 1 brings the extra bytes. A flag of 2 leaves the blocks at Y = L+75, so that case
  // differs from the plain row in the flag byte alone.
  if (r.flag == 1) b.fill(19, FILL);
  b.fill(5, FILL).u8(r.at_y5).fill(20, FILL).u8(r.at_y26).fill(20, FILL).u8(r.at_y47);
  // 23 + 12 filler bytes lead from Y+48 to the youth ratings at Y+83.
  b.fill(23, FILL).fill(12, FILL).u8(r.youth).u8(r.coaching).u8(r.recruitment);
}

std::vector<uint8_t> row_bytes(const Row& r) {
  Bytes b;
  add_row(b, r);
  return b;
}

gamesave::ByteView view(const std::vector<uint8_t>& d) {
  return {d.data(), d.size()};
}

using Head = std::optional<std::array<uint8_t, 4>>;

// Each row starts at offset 3, so an offset counted from the start of the data instead of from the
// row would miss its mark.
TEST(IgdHeadTest, HeaderTests) {
  const std::vector<uint32_t> many(2001, 0x55555555);
  struct Case {
    std::string label;
    Row row;
    Head want;
  };
  const Head plain = std::array<uint8_t, 4>{10, 11, 12, 13};
  const std::vector<Case> cases = {
      {"plain", {}, plain},
      {"2000 entries", {.n = 2000}, plain},
      {"2001 entries", {.n = 2001, .entries = many}, std::nullopt},
      {"flag 01 moves the youth block 19 bytes", {.flag = 1}, plain},
      {"flag 02", {.flag = 2}, std::nullopt},
      {"no 01 at L", {.at_l = 0}, std::nullopt},
      {"no 01 at L+34", {.at_l34 = 2}, std::nullopt},
      {"no 03 at Y+5", {.at_y5 = 2}, std::nullopt},
      {"no 03 at Y+26", {.at_y26 = 4}, std::nullopt},
      {"no 02 at Y+47", {.at_y47 = 3}, std::nullopt},
      {"ratings raw",
       {.training = 255, .youth = 0, .coaching = 20, .recruitment = 255},
       std::array<uint8_t, 4>{255, 0, 20, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes b;
    b.fill(3, FILL);
    add_row(b, c.row);
    EXPECT_EQ(igd_head(view(b), 3), c.want);
  }
  // A flag of 01 without the 19 bytes leaves the blocks where 00 puts them.
  std::vector<uint8_t> patched = row_bytes({});
  // With no entries L is 9, so the flag is byte 83. Set to 1, it moves the first 03 looked for
  // from byte 89 to byte 108, which holds filler.
  patched[9 + 74] = 1;
  EXPECT_EQ(igd_head(view(patched), 0), std::nullopt);
}

// Cuts a 170-byte row at every length from 0 to 170. Y is 84, so the last tested mark is byte 131
// and 132 bytes pass the tests, while the ratings in bytes 167 to 169 need all 170.
TEST(IgdHeadTest, ShortDataNeverReadsPastTheEnd) {
  const std::vector<uint8_t> whole = row_bytes({});
  ASSERT_EQ(whole.size(), 170u);
  const size_t l = 9, y = l + 75;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    if (cut < y + 48) {
      // The header's own tests fail first.
      EXPECT_EQ(igd_head(view(part), 0), std::nullopt);
    } else if (cut < y + 86) {
      // Accepted by the tests, youth ratings past the end: a clean error.
      EXPECT_THROW(igd_head(view(part), 0), gamesave::ReadPastEndError);
    } else {
      EXPECT_TRUE(igd_head(view(part), 0).has_value());
    }
  }
  // A row position at or beyond the end is an ordinary "no row here", not an error.
  EXPECT_EQ(igd_head(view(whole), whole.size()), std::nullopt);
  EXPECT_EQ(igd_head(view(whole), whole.size() + 5), std::nullopt);
}

// A package club-table walk that returns `rows` for layouts whose last
// finance entry has `lead`, and records what it was asked.
struct FakeWalk {
  std::vector<gamesave::ClubTableRow> rows;
  // Layouts with another lead get an empty list. The base layout's lead is 67, so 72 makes only
  // the longer variant succeed, and 67 makes the first try succeed.
  int64_t lead = 72;
  std::vector<int64_t> starts;
  std::vector<int64_t> leads;
  std::optional<std::string> error;

  gamesave::ClubTableModule club_table;
  gamesave::Package package;

  // A package whose club_table module is this walk.
  const gamesave::Package& module() {
    // The package points at a member of this object and the walk captures this, so the FakeWalk
    // must stay alive and in place while the package is used.
    gamesave::ClubTableModule& m = club_table;
    package.club_table = &m;
    m.walk_club_table = [this](gamesave::ByteView, int64_t start,
                               const gamesave::ClubTableLayout& layout) {
      // Recorded before the error is thrown, so a failing walk still counts as one call.
      starts.push_back(start);
      leads.push_back(layout.full_finance.back().lead_bytes);
      if (error) throw gamesave::ReaderCheckError(*error);
      return layout.full_finance.back().lead_bytes == lead ? rows
                                                           : std::vector<gamesave::ClubTableRow>{};
    };
    return package;
  }
};

// The base layout comes first and the copy with lead 72 second; the tests check that they are
// tried in this order.
std::vector<gamesave::ClubTableLayout> variants(const gamesave::ClubTableLayout& layout) {
  gamesave::ClubTableLayout longer = layout;
  longer.full_finance.back().lead_bytes = 72;
  return {layout, longer};
}

gamesave::ClubTableRow table_row(int64_t body_start) {
  gamesave::ClubTableRow r;
  r.body_start = body_start;
  return r;
}

gamesave::ClubRecord club(int64_t uid) {
  gamesave::ClubRecord c;
  c.uid = uid;
  return c;
}

// The in-game data table: the row count, then the rows (count and row 0's
// index make the signature).
std::vector<uint8_t> igd_table(const std::vector<Row>& rows, size_t lead_in = 40) {
  // The filler in front puts the count at offset 40, so the table has to be found by its signature
  // and not at a fixed place.
  Bytes b;
  b.fill(lead_in, FILL).u32(static_cast<uint32_t>(rows.size()));
  for (const Row& r : rows) add_row(b, r);
  return b.fill(40, FILL);
}

using Result = std::unordered_map<int64_t, ClubFacilities>;

TEST(ClubFacilitiesTest, MatchesRowsToClubRecords) {
  FakeSave save;
  // Clubs 1..3 have records at 1000, 2000, 3000; club 4 has none.
  save.club_records = {club(1), club(2), club(3), club(4)};
  // Each span is a club uid, then the start and end of its record. The tests match on the starts.
  save.ctx.spans = {{1, 1000, 1500}, {2, 2000, 2500}, {3, 3000, 3500}};
  save.ctx.set_section(
      "game_db",
      igd_table(
          {{.index = 0},
           {.index = 1, .training = 255, .youth = 0, .coaching = 20, .recruitment = 255},
           {.index = 2, .training = 5},
           {.index = 3, .training = 1, .youth = 2, .coaching = 3, .recruitment = 4, .flag = 1}}));
  FakeWalk walk;
  // Row 0 by its body start minus 12, row 1 by its body start, row 2 by neither.
  walk.rows = {table_row(1012), table_row(2000), table_row(5555), table_row(3012)};
  const Result got = club_facilities(save, walk.module(), variants);
  EXPECT_EQ(
      got,
      (Result{{1, {10, 11, 12, 13}}, {2, {std::nullopt, 0, 20, std::nullopt}}, {3, {1, 2, 3, 4}}}));
  // The base layout gave no rows, the longer variant did.
  EXPECT_EQ(walk.leads, (std::vector<int64_t>{67, 72}));
  // Both walks start at 995, which is 5 below club 1's record start of 1000.
  EXPECT_EQ(walk.starts, (std::vector<int64_t>{995, 995}));
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(ClubFacilitiesTest, ChoiceOfClubAndRepeatedRows) {
  FakeSave save;
  save.club_records = {club(1), club(2), club(5)};
  // Club 1 has two spans and the later one counts: the walk below starts at 1000 - 5 = 995, not at
  // 895.
  save.ctx.spans = {{1, 900, 0}, {2, 2000, 0}, {5, 2012, 0}, {1, 1000, 0}};
  save.ctx.set_section("game_db", igd_table({{.index = 0, .training = 1},
                                             {.index = 1, .training = 2},
                                             {.index = 2, .training = 3}}));
  FakeWalk walk;
  walk.lead = 67;
  // Row 0 matches both club 2 (body start - 12) and club 5 (body start):
  // club 2 is taken. Rows 1 and 2 are both club 1's (its later span, 1000).
  walk.rows = {table_row(2012), table_row(1012), table_row(1000)};
  const Result got = club_facilities(save, walk.module(), variants);
  // Club 5 gets no entry, as its only possible row went to club 2.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(2).training_facilities, 1);
  // Rows are applied in table order, so row 2's rating of 3 replaces row 1's 2.
  EXPECT_EQ(got.at(1).training_facilities, 3);
  EXPECT_EQ(walk.starts, (std::vector<int64_t>{995}));
}

TEST(ClubFacilitiesTest, SearchesPastFalseFinds) {
  // A signature whose bytes after it start no row, then the real table;
  // row 0's entries hold the index 1, which the search for row 1 rejects.
  Bytes b;
  // Here the count 2 and index 0 match the signature, but the entry count read after them is
  // 0x4444, over the limit, so the search must go on.
  b.fill(10, FILL).u32(2).u32(0).fill(30, FILL);
  b.u32(2);
  // The first false index 1 is followed by the second entry, whose low byte would be read as a
  // training rating of 1. The real row 1 has 17, so the last check tells them apart.
  add_row(b, {.index = 0, .n = 3, .entries = {1, 1, 0x55555555}});
  add_row(b, {.index = 1, .training = 17});
  FakeSave save;
  save.club_records = {club(1), club(2)};
  save.ctx.spans = {{1, 100, 0}, {2, 200, 0}};
  save.ctx.set_section("game_db", b.fill(5, FILL));
  FakeWalk walk;
  walk.lead = 67;
  walk.rows = {table_row(112), table_row(212)};
  const Result got = club_facilities(save, walk.module(), variants);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(2).training_facilities, 17);
}

// Puts class and message into one string, so a test checks both at once. A call that succeeds
// gives "no error", which matches no expected text.
std::string error_of(FakeSave& save, FakeWalk& walk) {
  try {
    club_facilities(save, walk.module(), variants);
  } catch (const std::exception& e) {
    return std::string(class_name_of(e)) + ": " + e.what();
  }
  return "no error";
}

TEST(ClubFacilitiesTest, RowWindowOf400000Bytes) {
  // With a gap of 399830, row 1's index starts 399996 bytes after row 0's index field and its four
  // bytes end exactly at 400000. One more byte of gap pushes the last of them outside the window.
  for (const size_t gap : {size_t{399830}, size_t{399831}}) {
    SCOPED_TRACE(gap);
    Bytes b;
    b.u32(2);
    add_row(b, {.index = 0});
    // Row 1's index field starts gap + 166 bytes after row 0's index field ends.
    b.fill(gap, FILL);
    add_row(b, {.index = 1});
    FakeSave save;
    save.club_records = {club(1), club(2)};
    save.ctx.spans = {{1, 100, 0}, {2, 200, 0}};
    save.ctx.set_section("game_db", b);
    FakeWalk walk;
    walk.lead = 67;
    walk.rows = {table_row(112), table_row(212)};
    if (gap == 399830) {
      EXPECT_EQ(club_facilities(save, walk.module(), variants).size(), 2u);
    } else {
      EXPECT_EQ(error_of(save, walk), "ValueError: club in-game data row 1 not found");
    }
  }
}

TEST(ClubFacilitiesTest, Failures) {
  FakeWalk walk;
  walk.lead = 67;
  // 300 rows to agree with the count in the table, all of them club 1's, since 1012 - 12 = 1000.
  for (int i = 0; i < 300; ++i) walk.rows.push_back(table_row(1000 + 12));
  std::vector<Row> rows;
  // Row 137 carries the index 9999, so the search for 137 finds nothing, though the rows around it
  // are whole.
  for (uint32_t i = 0; i < 300; ++i) rows.push_back({.index = i == 137 ? 9999u : i});

  auto save_with = [](const std::vector<uint8_t>& db) {
    auto save = std::make_unique<FakeSave>();
    save->club_records = {club(1)};
    save->ctx.spans = {{1, 1000, 0}};
    save->ctx.set_section("game_db", db);
    return save;
  };
  {
    SCOPED_TRACE("row 137 of 300 missing");
    auto save = save_with(igd_table(rows));
    EXPECT_EQ(error_of(*save, walk), "ValueError: club in-game data row 137 not found");
    EXPECT_EQ(save->ctx.holds_open, 0);
  }
  {
    SCOPED_TRACE("no signature");
    auto save = save_with(Bytes().fill(500, FILL));
    EXPECT_EQ(error_of(*save, walk), "ValueError: club in-game data table not found");
  }
  {
    SCOPED_TRACE("signature with a rejected header only");
    // The count and index 0 still match, but each row lacks the 01 at L, so no candidate is
    // accepted as the table.
    rows.assign(300, Row{.at_l = 0});
    auto save = save_with(igd_table(rows));
    EXPECT_EQ(error_of(*save, walk), "ValueError: club in-game data table not found");
  }
  {
    SCOPED_TRACE("youth ratings past the section while the table is searched");
    Bytes b;
    b.u32(300);
    std::vector<uint8_t> row = row_bytes({});
    // 132 bytes keep the row up to its last tested mark at Y+47. The header is accepted, and the
    // read of the ratings fails with its own error instead of "table not found".
    row.resize(9 + 75 + 48);
    auto save = save_with(b.raw(row));
    EXPECT_EQ(error_of(*save, walk).rfind("ReadPastEndError: ", 0), 0u);
    EXPECT_EQ(save->ctx.holds_open, 0);
  }
  {
    SCOPED_TRACE("no layout gives rows");
    // A new walk, because the shared one has gathered leads from the blocks above. Its row list is
    // empty, so both layouts are tried before the error.
    FakeWalk empty;
    auto save = save_with(igd_table({{}}));
    EXPECT_EQ(error_of(*save, empty), "ValueError: club table rows not found");
    EXPECT_EQ(empty.leads.size(), 2u);
  }
  {
    SCOPED_TRACE("the walk fails");
    FakeWalk failing;
    failing.error = "club table does not bind";
    auto save = save_with(igd_table({{}}));
    EXPECT_EQ(error_of(*save, failing), "ReaderCheckError: club table does not bind");
    // An error from the walk ends the call at the first layout. Only an empty result leads on to
    // the next variant.
    EXPECT_EQ(failing.leads.size(), 1u);
  }
  {
    SCOPED_TRACE("clubs fail");
    auto save = save_with(igd_table({{}}));
    save->failures["clubs"] = "clubs do not bind";
    EXPECT_EQ(error_of(*save, walk), "ReaderCheckError: clubs do not bind");
  }
  {
    SCOPED_TRACE("no club-table walk");
    auto save = save_with(igd_table({{}}));
    // Three things can be absent: the club_table module, the walk function in it, and the variants
    // function. Each raises the same error type.
    EXPECT_THROW(club_facilities(*save, gamesave::Package{}, variants), gamesave::AttributeError);
    gamesave::ClubTableModule no_walk;
    gamesave::Package package;
    package.club_table = &no_walk;
    EXPECT_THROW(club_facilities(*save, package, variants), gamesave::AttributeError);
    EXPECT_THROW(club_facilities(*save, walk.module(), nullptr), gamesave::AttributeError);
  }
}

// With no club matched to a record the result is empty before the section is held or the table
// walked, and the missing game_db section causes no error.
TEST(ClubFacilitiesTest, NoClubRecordsReadsNothing) {
  FakeSave save;
  save.club_records = {club(1)};
  save.ctx.spans = {{2, 1000, 0}};  // a span of no club of the save
  FakeWalk walk;
  EXPECT_TRUE(club_facilities(save, walk.module(), variants).empty());
  EXPECT_EQ(save.ctx.holds_taken, 0);
  EXPECT_TRUE(walk.starts.empty());
}

}  // namespace
}  // namespace qv::importer
