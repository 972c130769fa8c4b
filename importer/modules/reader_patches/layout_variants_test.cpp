// The club table and stadium row corrections: the variants of a layout, and
// the retries of a failed check with them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"

namespace qv::importer::reader_patches {
namespace {

using gamesave::ClubTableLayout;
using gamesave::FinanceEntry;
using gamesave::StadiumLayout;
using testing::TestPackage;

// Takes the sequence by value, since begin() is not const and the iterators point back into the
// sequence. The returned vector holds copies and outlives it, but the layout passed to the
// variants function must live until this returns.
template <class L>
std::vector<L> all(LayoutVariants<L> variants) {
  return std::vector<L>(variants.begin(), variants.end());
}

// A variant needs a last entry whose lead is a key of FINANCE_TAIL and whose count_bytes is 0.
// {67, 0, 0} becomes {72, 0, 0}; {67, 2, 12} fails on the count, and 66 and 72 are no keys.
TEST(ReaderPatchesClubTableVariants, OnlyALastLeadOf67WithoutACountGrowsTo72) {
  struct Case {
    const char* name;
    std::vector<FinanceEntry> finance;
    std::optional<std::vector<FinanceEntry>> variant;
  };
  const std::vector<Case> cases = {
      {"the package's layout",
       {{8, 4, 32}, {4, 2, 12}, {67, 0, 0}},
       std::vector<FinanceEntry>{{8, 4, 32}, {4, 2, 12}, {72, 0, 0}}},
      {"one entry", {{67, 0, 0}}, std::vector<FinanceEntry>{{72, 0, 0}}},
      {"a lead of 67 with a count", {{8, 4, 32}, {67, 2, 12}}, std::nullopt},
      {"a lead of 72", {{8, 4, 32}, {72, 0, 0}}, std::nullopt},
      {"a lead of 66", {{66, 0, 0}}, std::nullopt},
      {"67 not last", {{67, 0, 0}, {4, 2, 12}}, std::nullopt},
      {"no finance entries", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClubTableLayout layout;
    layout.full_finance = c.finance;
    // Set so that the comparison of whole layouts also covers a field outside full_finance, which
    // the variant has to copy.
    layout.body_bytes = 9;
    // Kept in a variable because the iterator points to the sequence and would dangle if that were
    // a temporary.
    LayoutVariants<ClubTableLayout> variants = club_table_variants(layout);
    auto it = variants.begin();
    EXPECT_EQ(&*it, &layout);  // the layout itself, not a copy
    const std::vector<ClubTableLayout> got = all(club_table_variants(layout));
    ASSERT_EQ(got.size(), c.variant ? 2u : 1u);
    EXPECT_EQ(club_table_variant_list(layout), got);
    if (!c.variant) continue;
    ClubTableLayout expected = layout;
    expected.full_finance = *c.variant;
    EXPECT_EQ(got[1], expected);  // nothing else changes
    EXPECT_EQ(layout.full_finance, c.finance);
  }
}

TEST(ReaderPatchesStadiumVariants, RowsOf181GrowBy3AndOffsetsFrom62Move) {
  const StadiumLayout base;
  // The numbers below rest on this default: with a row length other than 181 there would be no
  // second layout.
  ASSERT_EQ(base.row_bytes, 181);
  const std::vector<StadiumLayout> got = all(stadium_layout_variants(base));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], base);
  StadiumLayout expected = base;
  expected.row_bytes = 184;
  // Each of these four is its default plus 3, for instance 70 + 3 = 73.
  expected.corporate_facilities_offset = 73;
  expected.expansion_capacity_offset = 103;
  expected.pitch_condition_offset = 123;
  expected.row_marker_offset = 179;
  // The closing offsets (64 and 72) locate the closing record's fields and
  // stay; so do offsets below 62 and the fields that are no offsets.
  EXPECT_EQ(got[1], expected);

  // The limit is inclusive: 62 moves to 65 while 61 stays. closing_bytes is well above 62 but
  // stays too, because its name does not end in "_offset".
  StadiumLayout edge;
  edge.capacity_offset = 62;
  edge.seated_capacity_offset = 61;
  edge.closing_bytes = 900;
  // at(1) throws when there is no variant, where an index would read past the end. The result is
  // copied out before the temporary vector goes away.
  const StadiumLayout grown = all(stadium_layout_variants(edge)).at(1);
  EXPECT_EQ(grown.capacity_offset, 65);
  EXPECT_EQ(grown.seated_capacity_offset, 61);
  EXPECT_EQ(grown.closing_marker_offset, 64);
  EXPECT_EQ(grown.closing_uid_offset, 72);
  EXPECT_EQ(grown.closing_bytes, 900);
  EXPECT_EQ(grown.index_marker, edge.index_marker);

  // With the four movable offsets at 20, below the limit, a variant must still come out, differing
  // in row_bytes alone.
  StadiumLayout low;
  for (int64_t* f : {&low.corporate_facilities_offset, &low.expansion_capacity_offset,
                     &low.pitch_condition_offset, &low.row_marker_offset})
    *f = 20;
  StadiumLayout only_rows = low;
  only_rows.row_bytes = 184;
  EXPECT_EQ(all(stadium_layout_variants(low)).at(1), only_rows);
}

TEST(ReaderPatchesStadiumVariants, OtherRowLengthsAndOffsetsThatCannotGrowGiveTheLayoutAlone) {
  // 184 is the length after growth and has no entry of its own, so a grown layout does not grow
  // again.
  for (int64_t row_bytes : {184, 180, 0}) {
    StadiumLayout layout;
    layout.row_bytes = row_bytes;
    EXPECT_EQ(all(stadium_layout_variants(layout)).size(), 1u) << row_bytes;
  }
  StadiumLayout huge;
  // The row length still matches, so only the offset prevents the variant: adding 3 would overflow
  // int64_t. The whole variant is then dropped, not just this one field.
  huge.pitch_condition_offset = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(all(stadium_layout_variants(huge)), std::vector<StadiumLayout>{huge});
}

// What a fake package function does on each call, in order.
enum class Outcome { Ok, Check, DerivedCheck, Other };

// Shows that the retry catches the base class by reference and does not compare exact types.
class DerivedCheckError : public gamesave::ReaderCheckError {
 public:
  using gamesave::ReaderCheckError::ReaderCheckError;
};

// Puts the number of the call, counted from 1, into the message, so that a test can tell which
// try's error reached the caller. On Ok it returns and the fake goes on to build its result.
void act(Outcome outcome, int call) {
  const std::string text = "call " + std::to_string(call);
  switch (outcome) {
    case Outcome::Ok:
      return;
    case Outcome::Check:
      throw gamesave::ReaderCheckError(text);
    case Outcome::DerivedCheck:
      throw DerivedCheckError(text);
    case Outcome::Other:
      throw gamesave::CorruptSaveError(text);
  }
}

struct RetryCase {
  const char* name;
  // One outcome per expected call. A surplus call runs past the end, at() throws, and the test
  // sees an error of the wrong text and class.
  std::vector<Outcome> outcomes;
  int calls;
  std::string error;  // empty: the call returns the last call's result
  const char* kind = "ReaderCheckError";
};

// After two failed checks the first error is raised again, hence "call 1" with 2 calls. After a
// check and then another error, the second passes straight through as "call 2" and the first is
// dropped.
const std::vector<RetryCase> RETRY_CASES = {
    {"fits at once", {Outcome::Ok}, 1, ""},
    {"fits with the variant", {Outcome::Check, Outcome::Ok}, 2, ""},
    {"a derived check error counts as one", {Outcome::DerivedCheck, Outcome::Ok}, 2, ""},
    {"fits with neither", {Outcome::Check, Outcome::Check}, 2, "call 1"},
    {"another error at once", {Outcome::Other}, 1, "call 1", "CorruptSaveError"},
    {"another error with the variant",
     {Outcome::Check, Outcome::Other},
     2,
     "call 2",
     "CorruptSaveError"},
};

std::string class_of(const std::exception& e) {
  return std::string(qv::class_name_of(e));
}

TEST(ReaderPatchesClubTableBinder, RetriesAFailedCheckWithTheLongerTailOnly) {
  for (const RetryCase& c : RETRY_CASES) {
    SCOPED_TRACE(c.name);
    TestPackage p;
    std::vector<gamesave::ClubLayouts> seen;
    // Must be in the slot before apply_to, which wraps the function it finds there. An assignment
    // afterwards would replace the correction.
    p.clubs.bind_club_table = [&](gamesave::ByteView, const std::vector<gamesave::ClubRecordSpan>&,
                                  const gamesave::ClubLayouts& layouts, std::string_view file) {
      EXPECT_EQ(file, "a.fm");
      // Recorded before act() may throw, so failed tries count as well.
      seen.push_back(layouts);
      act(c.outcomes.at(seen.size() - 1), static_cast<int>(seen.size()));
      gamesave::ClubTableBinding result;
      // The row count equals the call number, which shows below that the result comes from the
      // last call.
      result.rows.resize(seen.size());
      return result;
    };
    ApplyState state;
    apply_to(p.package, state);
    // The default table has to end in a lead of 67 without a count, or the cases with two calls
    // would stop after one.
    const gamesave::ClubLayouts layouts;
    try {
      const gamesave::ClubTableBinding got = p.clubs.bind_club_table({}, {}, layouts, "a.fm");
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(got.rows.size(), seen.size());
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(class_of(e), c.kind);
    }
    // Fatal on a mismatch, because the lines below index into `seen`.
    ASSERT_EQ(static_cast<int>(seen.size()), c.calls);
    EXPECT_EQ(seen[0], layouts);
    if (seen.size() > 1) {
      EXPECT_EQ(seen[1].table, all(club_table_variants(layouts.table)).at(1));
      EXPECT_EQ(seen[1].table.full_finance.back().lead_bytes, 72);
    }
  }
}

TEST(ReaderPatchesClubTableBinder, NoVariantMeansTheFirstErrorAfterOneCall) {
  TestPackage p;
  int calls = 0;
  // The return type is written out because a body that only throws would be deduced as void, which
  // the slot's signature does not accept.
  p.clubs.bind_club_table = [&](gamesave::ByteView, const std::vector<gamesave::ClubRecordSpan>&,
                                const gamesave::ClubLayouts&,
                                std::string_view) -> gamesave::ClubTableBinding {
    throw gamesave::ReaderCheckError("call " + std::to_string(++calls));
  };
  ApplyState state;
  apply_to(p.package, state);
  gamesave::ClubLayouts layouts;
  // 72 is no key of FINANCE_TAIL, so the sequence ends after the layout itself and the retry loop
  // has nothing to run.
  layouts.table.full_finance.back().lead_bytes = 72;
  EXPECT_THROW(p.clubs.bind_club_table({}, {}, layouts, "a.fm"), gamesave::ReaderCheckError);
  EXPECT_EQ(calls, 1);
}

TEST(ReaderPatchesStadiumReader, RetriesAFailedCheckWithTheGrownRowsOnly) {
  for (const RetryCase& c : RETRY_CASES) {
    SCOPED_TRACE(c.name);
    TestPackage p;
    std::vector<StadiumLayout> seen;
    p.context.read_stadium_index = [&](gamesave::ByteView, const StadiumLayout& layout,
                                       std::string_view file) {
      EXPECT_EQ(file, "a.fm");
      seen.push_back(layout);
      act(c.outcomes.at(seen.size() - 1), static_cast<int>(seen.size()));
      gamesave::StadiumIndex index;
      // Carries the call number, as the row count does in the binder test.
      index.offset = static_cast<int64_t>(seen.size());
      return index;
    };
    ApplyState state;
    apply_to(p.package, state);
    const StadiumLayout layout;
    try {
      const gamesave::StadiumIndex got = p.context.read_stadium_index({}, layout, "a.fm");
      EXPECT_EQ(got.offset, static_cast<int64_t>(seen.size()));
      EXPECT_EQ(c.error, "");
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(class_of(e), c.kind);
    }
    ASSERT_EQ(static_cast<int>(seen.size()), c.calls);
    EXPECT_EQ(seen[0], layout);
    if (seen.size() > 1) {
      // Compares the whole layout, so the moved offsets must reach the reader along with the
      // longer row.
      EXPECT_EQ(seen[1], all(stadium_layout_variants(layout)).at(1));
    }
  }
}

}  // namespace
}  // namespace qv::importer::reader_patches
