/*
 * Builds currency tables byte by byte and checks the reader at three levels: rounding one rate,
 * parsing a table at a known start, and searching a whole section for it. A Cur describes one row,
 * add_currency serialises it and table puts the header in front. The bytes then go to
 * currency_rows directly, or through table_in, which places them in a fake save. Cases start from
 * a valid table and spoil one detail, so a rejection points to a single check.
 */
#include "importer/readers/currencies.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "gamesave/errors.hpp"
#include "importer/readers/value_coders.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using qv::testing::FakeSave;

// The search skips a start whose fifth and sixth bytes are not both 0, so a start lying wholly in
// this filler is never parsed.
constexpr uint8_t FILL = 0x77;

// One row before serialising. The third text is written but has no counterpart in CurrencyRow.
struct Cur {
  std::string name = "Euro";
  std::string short_name = "EUR";
  std::string unused = "e";
  std::string symbol = "\xE2\x82\xAC";
  float rate = 1.25f;
  uint32_t history = 0;
  uint32_t id = 0;  // 0: 100 + the row's position
  // Left unset, these take the consistent values; setting one makes a row that contradicts its
  // position or its own id.
  std::optional<uint32_t> index = {}, id_again = {};
};

Cur pound() {
  return Cur{"United Kingdom Pound", "GBP", "p", "\xC2\xA3", 1.0f};
}
// A row of 37 bytes.
Cur blank() {
  // Four empty texts take 16 bytes, rate and history count 8, index and the two ids 12, and the
  // last byte 1. filler_rows depends on this sum.
  return Cur{"", "", "", "", 2.0f};
}

void add_currency(Bytes& b, const Cur& c, uint32_t position) {
  // Because 0 means "not given", a row with id 0 cannot be built this way.
  const uint32_t id = c.id ? c.id : 100 + position;
  b.text(c.name).text(c.short_name).text(c.unused).text(c.symbol).f32(c.rate).u32(c.history);
  b.fill(7 * size_t{c.history}, FILL);
  b.u32(c.index.value_or(position)).u32(id).u32(c.id_again.value_or(id)).u8(0x5A);
}

// A table: its row count (the rows' number unless given), a 0 pad, rows.
std::vector<uint8_t> table(const std::vector<Cur>& rows, std::optional<uint32_t> count = {},
                           uint16_t pad = 0) {
  Bytes b;
  // The count can be set apart from the rows, so a header can promise more rows than follow.
  b.u32(count.value_or(static_cast<uint32_t>(rows.size()))).u16(pad);
  for (size_t i = 0; i < rows.size(); ++i) add_currency(b, rows[i], static_cast<uint32_t>(i));
  return b;
}

// The pound, then blank rows up to `count` rows.
std::vector<Cur> pound_and_blanks(size_t count) {
  std::vector<Cur> rows{pound()};
  rows.resize(count, blank());
  return rows;
}

// The view borrows the vector's memory. A temporary vector is fine within one call, since
// currency_rows returns copied strings.
gamesave::ByteView view(const std::vector<uint8_t>& d) {
  return {d.data(), d.size()};
}

TEST(RoundRateTest, SixPlacesOnTheExactValueTiesToEven) {
  struct Case {
    float stored;
    double want;
  };
  // 0.0078125 lies exactly between 0.007812 and 0.007813 and goes to the even 2, while 0.0234375
  // goes up to the even 8. The value 3e38 has 39 digits before the point, so it also tests that
  // the print buffer is long enough.
  const std::vector<Case> cases = {
      {1.1f, 1.1},
      {0.0078125f, 0.007812},            // an exact tie goes to the even digit
      {0.0234375f, 0.023438},            // a tie rounding up to the even digit
      {123456.7890625f, 123456.789062},  // exact in single precision, a tie
      {1.0000001f, 1.0},
      {0.99999994f, 1.0},
      {1e-7f, 0.0},
      {0.5f, 0.5},
      {3e38f, 3e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(round_rate(c.stored), c.want);
  }
  // A non-finite value skips the decimal round trip and comes back as it is.
  EXPECT_TRUE(std::isinf(round_rate(std::numeric_limits<float>::infinity())));
}

TEST(CurrencyRowsTest, ReadsEveryRowInOrder) {
  std::vector<Cur> rows = pound_and_blanks(50);
  // Three history blocks put 21 extra bytes in this row, so the rows after it parse only if that
  // span is skipped exactly.
  rows[1] = Cur{"Euro", "EUR", "unused text", "\xE2\x82\xAC", 1.1f, 3, 978};
  const auto got = currency_rows(view(table(rows)), 0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 50u);
  EXPECT_EQ((*got)[0], (CurrencyRow{100, "United Kingdom Pound", "GBP", "\xC2\xA3", 1.0}));
  EXPECT_EQ((*got)[1], (CurrencyRow{978, "Euro", "EUR", "\xE2\x82\xAC", 1.1}));
  EXPECT_EQ((*got)[49], (CurrencyRow{149, "", "", "", 2.0}));
  // The meta value's keys, in this order.
  EXPECT_EQ(json::write(json::Value(as_dict((*got)[1]))),
            "{\"id\": 978, \"name\": \"Euro\", \"short\": \"EUR\", \"symbol\": \"\\u20ac\", "
            "\"rate\": 1.1}");
}

TEST(CurrencyRowsTest, LayoutChecks) {
  const std::string t200(200, 'a'), t201(201, 'a');
  // Builds a fresh valid table for each case, so one change cannot leak into the next.
  auto with = [](auto change) {
    std::vector<Cur> rows = pound_and_blanks(50);
    change(rows);
    return table(rows);
  };
  struct Case {
    std::string label;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // Limits are tested on both sides, such as 200 and 201 text bytes. NaN fails because the parser
  // asks whether the rate is above 0. The tiny 1e-45 passes because that question is put to the
  // stored float, before rounding turns it into 0.
  const std::vector<Case> cases = {
      {"49 rows", table(pound_and_blanks(49)), false},
      {"50 rows", table(pound_and_blanks(50)), true},
      {"1000 rows", table(pound_and_blanks(1000)), true},
      {"1001 rows", table(pound_and_blanks(1001)), false},
      {"count above the rows present", table(pound_and_blanks(50), 51), false},
      {"pad not 0", table(pound_and_blanks(50), {}, 1), false},
      {"text of 200 bytes", with([&](auto& r) { r[3].unused = t200; }), true},
      {"text of 201 bytes", with([&](auto& r) { r[3].symbol = t201; }), false},
      {"invalid UTF-8", with([](auto& r) { r[7].short_name = "\xC0\xAF"; }), false},
      {"history of 300", with([](auto& r) { r[2].history = 300; }), true},
      {"history of 301", with([](auto& r) { r[2].history = 301; }), false},
      {"rate 0", with([](auto& r) { r[4].rate = 0.0f; }), false},
      {"rate below 0", with([](auto& r) { r[4].rate = -1.0f; }), false},
      {"rate NaN", with([](auto& r) { r[4].rate = std::nanf(""); }), false},
      {"smallest positive rate", with([](auto& r) { r[4].rate = 1e-45f; }), true},
      {"index out of order", with([](auto& r) { r[9].index = 8; }), false},
      {"id again differs", with([](auto& r) { r[9].id_again = 1; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(currency_rows(view(c.bytes), 0).has_value(), c.ok);
  }
}

TEST(CurrencyRowsTest, ShortBytesRejectTheCandidate) {
  // The header takes 6 bytes, the pound's row 63 and the 49 blank rows 1813, 1882 in all. Cuts at
  // 1881 and 1882 must therefore parse, and shorter ones must not.
  const std::vector<uint8_t> whole = table(pound_and_blanks(50));
  // The last row's last byte is not read.
  for (size_t cut = 6; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    EXPECT_EQ(currency_rows(view(part), 0).has_value(), cut >= whole.size() - 1);
  }
  // A text whose length runs past the end.
  Bytes b;
  // A length of 150 is within the text limit, so it is the bounds check that has to reject this
  // row.
  b.raw(table(pound_and_blanks(49), 50)).u32(150);
  EXPECT_FALSE(currency_rows(view(b), 0));
}

// Rows whose bytes add up to exactly `total` (at least 37), none holding the
// pound's name.
std::vector<Cur> filler_rows(size_t total) {
  std::vector<Cur> rows;
  auto row_of = [](size_t size) {
    Cur c = blank();
    // Sizes below 37 would wrap around here, so callers must ask for at least one blank row's
    // worth.
    size -= 37;
    // Surplus goes into 7-byte history blocks first and the rest into the texts. A row of 60 bytes
    // has 23 to spare: 3 blocks and a 2-byte name.
    c.history = static_cast<uint32_t>(std::min<size_t>(300, size / 7));
    size -= 7 * c.history;
    for (std::string* t : {&c.name, &c.short_name, &c.unused, &c.symbol}) {
      const size_t n = std::min<size_t>(200, size);
      t->assign(n, 'a');
      size -= n;
    }
    return c;
  };
  constexpr size_t MAX_ROW = 37 + 2100 + 800;
  while (total > MAX_ROW) {
    // Leaves at least 37 bytes for the final row. With 2950 to go, a full row of 2937 would leave
    // 13, so 2913 is taken instead.
    const size_t take = total - MAX_ROW >= 37 ? MAX_ROW : total - 37;
    rows.push_back(row_of(take));
    total -= take;
  }
  rows.push_back(row_of(total));
  return rows;
}

size_t size_of(const std::vector<Cur>& rows) {
  Bytes b;
  for (size_t i = 0; i < rows.size(); ++i) add_currency(b, rows[i], static_cast<uint32_t>(i));
  return b.size();
}

std::vector<CurrencyRow> table_in(const std::vector<uint8_t>& db) {
  FakeSave save;
  save.ctx.set_section("game_db", db);
  auto rows = currency_table(save);
  // The section hold must be released by the time the reader returns. This is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(save.ctx.holds_open, 0);
  return rows;
}

TEST(CurrencyTableTest, FoundFromTheAnchor) {
  Bytes db;
  db.fill(1000, FILL).raw(table(pound_and_blanks(60))).fill(100, FILL);
  const auto rows = table_in(db);
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows[0].name, POUND_NAME);

  EXPECT_TRUE(table_in(Bytes().fill(1000, FILL)).empty());
  EXPECT_TRUE(table_in({}).empty());
  // The anchor too near the start leaves no candidate.
  Bytes near;
  // The anchor sits at offset 5 and a table starts at least 6 bytes below it, so the first
  // candidate would be -1.
  near.fill(5, 0).raw(CURRENCY_ANCHOR);
  EXPECT_TRUE(table_in(near).empty());

  // A section that does not exist raises an error, unlike one that is merely empty.
  FakeSave missing;
  EXPECT_THROW(currency_table(missing), gamesave::CorruptSaveError);
}

TEST(CurrencyTableTest, PoundAtRateOne) {
  struct Case {
    std::string label;
    float rate;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"rate 1.0", 1.0f, true},
                                         {"within rounding of 1.0", 1.0000001f, true},
                                         {"rate 2.0", 2.0f, false}}) {
    SCOPED_TRACE(c.label);
    std::vector<Cur> rows = pound_and_blanks(50);
    rows[0].rate = c.rate;
    Bytes db;
    db.fill(10, FILL).raw(table(rows));
    EXPECT_EQ(table_in(db).size(), c.found ? 50u : 0u);
  }
}

// Table T whose row 0 history holds a whole table D: D's pound comes first
// in the section, T's pound (rate 1.0) after D.
std::vector<uint8_t> nested(float inner_pound_rate) {
  std::vector<Cur> inner = pound_and_blanks(50);
  inner[0].rate = inner_pound_rate;
  inner[1].name = "Inner";
  Bytes d;
  d.raw(table(inner));
  // History is counted in 7-byte blocks, so the inner table must fill whole ones. Its 1887 bytes
  // grow to 1890, or 270 blocks, within the limit of 300.
  d.pad_to((d.size() + 6) / 7 * 7, FILL);

  Bytes outer;
  outer.fill(300, FILL);
  Bytes t;
  t.u32(50).u16(0);
  // Row 0, its history being D.
  t.text("Outer").text("").text("").text("").f32(2.0f).u32(static_cast<uint32_t>(d.size() / 7));
  t.raw(d.data()).u32(0).u32(100).u32(100).u8(0);
  std::vector<Cur> rest = pound_and_blanks(49);
  // Positions start at 1 because the row holding the inner table is row 0.
  for (size_t i = 0; i < rest.size(); ++i) add_currency(t, rest[i], static_cast<uint32_t>(i + 1));
  return outer.raw(t.data()).fill(50, FILL);
}

TEST(CurrencyTableTest, NearestPassingStartWins) {
  // The first pound in the section belongs to the inner table, so the walk back meets the inner
  // start before the outer one.
  const auto inner_ok = table_in(nested(1.0f));
  ASSERT_EQ(inner_ok.size(), 50u);
  EXPECT_EQ(inner_ok[1].name, "Inner");

  // The inner table has no pound at rate 1.0: passed over for the outer one.
  const auto outer = table_in(nested(3.0f));
  ASSERT_EQ(outer.size(), 50u);
  EXPECT_EQ(outer[0].name, "Outer");
  EXPECT_EQ(outer[1].name, POUND_NAME);
}

TEST(CurrencyTableTest, SearchReachesBack199999Bytes) {
  // The pound's row lies `before` bytes after the table's rows begin, so the
  // table starts before + 6 bytes below the anchor.
  for (const size_t before : {size_t{199993}, size_t{199994}}) {
    SCOPED_TRACE(before);
    std::vector<Cur> rows = filler_rows(before);
    ASSERT_EQ(size_of(rows), before);
    rows.push_back(pound());
    // The filler already makes 69 rows here, so this padding matters only for totals that give
    // fewer than the minimum of 50.
    rows.resize(std::max<size_t>(rows.size(), 50), blank());
    Bytes db;
    db.fill(20, FILL).raw(table(rows)).fill(20, FILL);
    // The walk stops before 200000 bytes below the anchor. 199993 + 6 is 199999 and is still
    // tried; one byte more is not.
    EXPECT_EQ(table_in(db).size(), before == 199993 ? rows.size() : 0u);
  }
}

}  // namespace
}  // namespace qv::importer
