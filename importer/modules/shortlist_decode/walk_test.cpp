/*
 * Builds whole sections with the fixture builder, walks them and compares the result with the
 * positions the builder recorded. The cases cover the choice between tail candidates, the distance
 * allowed to the next list, the search for list starts and the failures that end a walk. Most
 * start from a_list and alter one thing, such as the gap, the spare bytes or the pairs, so a
 * change to its defaults reaches nearly every test here. Failing sections go through failure_of,
 * which turns the outcome into text.
 */
#include "importer/modules/shortlist_decode/walk.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"

namespace qv::importer::shortlist_decode {
namespace {

namespace build = qv::testing::scout_man;
using build::Kind;
using build::Writer;

constexpr uint32_t HUMAN = 0x00C0FFEE;

// A list with a value in most fields, so that a field read from the wrong place is noticed.
// Entries are added only for types that have an entry block. The second entry's day word is 1 | 5
// << 9, or 2561, which must come back as day 1, slot 5.
build::List a_list(std::string name, Kind kind, uint8_t marker = 6, uint8_t type = 0) {
  build::List l;
  l.header.marker = marker;
  l.header.type = type;
  l.header.name = std::move(name);
  l.header.day = 40;
  l.header.year = 2026;
  l.gap = {build::FILL, 0x01, 0xFF, build::FILL};  // a 01 that starts no tail
  l.pairs = {{"scou", 3}};
  if (build::has_entry_block(type))
    l.entries = {{12, 100, 2026, 0, 200, 2027, 0, 0}, {30, 1 | 5 << 9, 2025, 0, 0, 0, 0, 0}};
  l.v98 = {1, 2};
  l.kind = kind;
  // Seen only in kind B tails; the checks below expect 0 for kinds A and C.
  l.n50 = 5;
  l.rest.v68 = {9};
  l.rest.f8 = 8;
  l.rest.f102 = 102;
  return l;
}

// Keeps the message of a Bad, which tells which check failed, but reduces a Truncated to its name.
// Any other exception passes through and fails the test.
std::string failure_of(const std::vector<uint8_t>& d) {
  try {
    walk_all(d);
  } catch (const Bad& e) {
    return std::string("Bad: ") + e.what();
  } catch (const Truncated&) {
    return "Truncated";
  }
  return "no failure";
}

TEST(WalkTest, ListsOfEveryTailKindInSectionOrder) {
  const std::vector<build::List> lists = {
      a_list("C exact", Kind::C),
      [] {
        build::List l = a_list("C marker 7, 4 short", Kind::C, 7);
        // Four bytes between the tail's end and the next list, the one shortfall the walk accepts.
        l.spare = 4;
        return l;
      }(),
      a_list("A", Kind::A),
      a_list("B", Kind::B, 6, 2),
      a_list("C last", Kind::C, 7, 5),
  };
  std::vector<uint8_t> lead = build::decoy(HUMAN, 0x05);  // no marker before the key
  lead.push_back(build::FILL);
  const build::Section s = build::section(HUMAN, lists, lead, {build::FILL, build::FILL});
  // Confirms that the built bytes hold exactly as many list starts as intended, so that a stray
  // key in the fixture is not mistaken for a decoder error.
  ASSERT_EQ(build::anchors(s.bytes, HUMAN).size(), lists.size());

  const ShortlistScan scan = walk_all(s.bytes);
  EXPECT_EQ(scan.human, HUMAN);
  ASSERT_EQ(scan.lists.size(), lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(lists[i].header.name);
    const ShortlistList& got = scan.lists[i];
    const build::List& want = lists[i];
    EXPECT_EQ(got.header.start, s.lists[i].start);
    EXPECT_EQ(got.header.filter_at, s.lists[i].header_end);
    EXPECT_EQ(got.header.name, want.header.name);
    EXPECT_EQ(got.header.marker, want.header.marker);
    EXPECT_EQ(got.header.date, (ShortlistDate{40, 0, 2026}));
    EXPECT_EQ(got.tail_at, s.lists[i].tail_at);
    EXPECT_EQ(got.tail.pairs, (std::vector<ShortlistPair>{{"scou", 3}}));
    EXPECT_EQ(got.tail.entries.size(), want.entries.size());
    EXPECT_EQ(got.tail.v98, want.v98);
    const bool kind_c = want.kind == Kind::C;
    EXPECT_EQ(got.opaque_tail, !kind_c);
    EXPECT_EQ(got.rest.has_value(), kind_c);
    EXPECT_EQ(got.has_current_assignment,
              want.kind == Kind::A ? std::optional<bool>(true) : std::nullopt);
    EXPECT_EQ(got.tail.n50, want.kind == Kind::B ? 5u : 0u);
    // An opaque tail has no end of its own, so its list runs to the next start or, for the last
    // list, to the end of the section.
    const size_t lim = i + 1 < lists.size() ? s.lists[i + 1].start : s.bytes.size();
    EXPECT_EQ(got.end, kind_c ? s.lists[i].end : lim);
    if (kind_c) {
      EXPECT_EQ(*got.rest, (ShortlistTailRest{1, {}, 0, 8, 102}));
    }
  }
  const ShortlistEntry& e = scan.lists[0].tail.entries[1];
  EXPECT_EQ(e.pid, 30u);
  EXPECT_EQ(e.added, (ShortlistDate{1, 5, 2025}));

  const Walk walk = importer_walk(scan);
  ASSERT_EQ(walk.lists.size(), lists.size());
  EXPECT_EQ(walk.lists[0].name, "C exact");
  EXPECT_EQ(walk.lists[0].type, 0);
  ASSERT_TRUE(walk.lists[0].entries.has_value());
  EXPECT_EQ(*walk.lists[0].entries, (std::vector<Entry>{{12, {100, 0, 2026}, {200, 0, 2027}},
                                                        {30, {1, 5, 2025}, {0, 0, 0}}}));
  EXPECT_EQ(walk.lists[3].type, 2);
  // Type 2 has no entry block; the importer's view then holds an empty vector, not an absent one.
  EXPECT_EQ(walk.lists[3].entries, std::vector<Entry>{});
}

TEST(WalkTest, KeysWithoutAMarkerBeforeThemAreNoLists) {
  std::vector<uint8_t> lead = build::decoy(HUMAN, 0x05);
  const std::vector<uint8_t> more = build::decoy(HUMAN, 0x08);
  lead.insert(lead.end(), more.begin(), more.end());
  const ShortlistScan scan = walk_all(build::section(HUMAN, {}, lead).bytes);
  EXPECT_EQ(scan.human, HUMAN);
  EXPECT_TRUE(scan.lists.empty());
}

// Six marker bytes, a u16 and six fill bytes put the list's marker at 14 and its id at 15, which
// is also where the section's human id is read. The same four bytes serve both purposes, and the
// search must start early enough to find them.
TEST(WalkTest, TheIdFieldItselfStartsAListAfterAMarkerAt14) {
  Writer w;
  for (uint8_t b : build::TAD) w.u8(b);
  w.u16(31).fill(6);
  build::Placed placed = build::list(w, HUMAN, a_list("at 14", Kind::C));
  ASSERT_EQ(placed.start, 14u);
  const ShortlistScan scan = walk_all(w.bytes());
  ASSERT_EQ(scan.lists.size(), 1u);
  EXPECT_EQ(scan.lists[0].header.start, 14u);
  EXPECT_EQ(scan.lists[0].header.name, "at 14");
}

TEST(WalkTest, OverlappingKeysAreEachExamined) {
  // The key 01 07 01 07 01 overlaps itself: after a skipped occurrence at p,
  // the next one at p + 2 has the 07 inside the first as its marker.
  constexpr uint32_t overlapping = 0x07010701;
  // The lead ends in 05 01, and that 01 joins the list's first bytes into a key preceded by 05,
  // which is skipped. The real key begins two bytes later, so a search that jumped a whole key
  // length after a hit would miss it.
  const build::Section s =
      build::section(overlapping, {a_list("overlap", Kind::C, 7)}, {build::FILL, 0x05, 0x01});
  const ShortlistScan scan = walk_all(s.bytes);
  ASSERT_EQ(scan.lists.size(), 1u);
  EXPECT_EQ(scan.lists[0].header.start, s.lists[0].start);
}

TEST(WalkTest, AKindCTailMustMeetTheNextListOrFall4BytesShort) {
  struct Case {
    size_t spare;
    bool patch_to_marker_7;  // the tail then owes 2 bytes it does not have
    bool ok;
  };
  // Unpatched, only 0 or 4 spare bytes pass. Marker 7 claims 2 more bytes after the tail, which
  // shifts the accepted values to 2 (2 + 0) and 6 (2 + 4); with 0 spare the end falls 2 bytes
  // inside the next list, and with 4 it stops 2 short.
  const Case cases[] = {
      {0, false, true},  {4, false, true},  {1, false, false}, {2, false, false},
      {3, false, false}, {5, false, false}, {8, false, false}, {2, true, true},
      {6, true, true},   {0, true, false},  {4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "spare " << c.spare << (c.patch_to_marker_7 ? " m7" : ""));
    build::List first = a_list("first", Kind::C);
    first.spare = c.spare;
    build::Section s = build::section(HUMAN, {first, a_list("second", Kind::C)});
    // Patched after building, so the remaining bytes keep the layout made for marker 6 and only
    // the expected end moves.
    if (c.patch_to_marker_7) s.bytes[s.lists[0].start] = 7;
    if (c.ok) {
      const ShortlistScan scan = walk_all(s.bytes);
      ASSERT_EQ(scan.lists.size(), 2u);
      EXPECT_EQ(scan.lists[0].end, s.lists[0].end + (c.patch_to_marker_7 ? 2 : 0));
      EXPECT_FALSE(scan.lists[0].opaque_tail);
    } else {
      // The message gives the offset where the tail search began, which is the end of the header.
      EXPECT_EQ(failure_of(s.bytes), "Bad: no tail at " + hex(s.lists[0].header_end));
    }
  }
}

// Eleven fill bytes follow the tail. With no next list to meet, the end need not reach the end of
// the section either.
TEST(WalkTest, TheLastListTakesTheFirstKindCThatParses) {
  const build::Section s =
      build::section(HUMAN, {a_list("last", Kind::C)}, {}, std::vector<uint8_t>(11, build::FILL));
  const ShortlistScan scan = walk_all(s.bytes);
  ASSERT_EQ(scan.lists.size(), 1u);
  EXPECT_EQ(scan.lists[0].end, s.lists[0].end);
  EXPECT_LT(scan.lists[0].end, s.bytes.size());
}

TEST(WalkTest, WhichCandidateIsKept) {
  // Decoy candidates in the gap, before the list's real tail.
  std::vector<uint8_t> a_decoy = build::empty_tail(0);
  // An empty tail whose n50 is 0, followed by 01 0E, is what the walk holds as kind A.
  a_decoy.insert(a_decoy.end(), {0x01, 0x0E, build::FILL});
  std::vector<uint8_t> b_decoy = build::empty_tail(3);
  b_decoy.insert(b_decoy.end(), {0x0E, build::FILL});
  // Like the decoy above but without 0E after it, so the walk must pass over it.
  std::vector<uint8_t> b_no_probe = build::empty_tail(3);
  b_no_probe.push_back(build::FILL);

  struct Case {
    const char* what;
    std::vector<uint8_t> gap;
    Kind real;
    bool decoy_kept;
    std::optional<bool> assignment;
  };
  // A held decoy gives way only to a kind C tail that meets the next list. Against a real A or B
  // the decoy stays because it comes first, and the assignment flag then follows the decoy's kind,
  // not the real tail's.
  const Case cases[] = {
      {"A decoy, real C meets the next list", a_decoy, Kind::C, false, std::nullopt},
      {"A decoy, real B: the lower one stays", a_decoy, Kind::B, true, true},
      {"B decoy, real A: the lower one stays", b_decoy, Kind::A, true, std::nullopt},
      {"B without 0E is never held", b_no_probe, Kind::A, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build::List first = a_list("first", c.real);
    first.gap = c.gap;
    const build::Section s = build::section(HUMAN, {first, a_list("second", Kind::C)});
    const ShortlistScan scan = walk_all(s.bytes);
    ASSERT_EQ(scan.lists.size(), 2u);
    const ShortlistList& got = scan.lists[0];
    // The gap starts right after the header, so a decoy that is kept lies exactly at the header's
    // end.
    EXPECT_EQ(got.tail_at, c.decoy_kept ? s.lists[0].header_end : s.lists[0].tail_at);
    EXPECT_EQ(got.has_current_assignment, c.assignment);
    EXPECT_EQ(got.opaque_tail, c.real != Kind::C);
    EXPECT_EQ(got.end, c.real == Kind::C ? s.lists[0].end : s.lists[1].start);
  }
  build::List lone = a_list("only a B without 0E", Kind::C);
  lone.gap = b_no_probe;
  // The literal is split because b and c are hexadecimal digits and would otherwise be taken into
  // the \x01 escape.
  lone.pairs = {
      {"a\x01"
       "bc",
       1}};  // the real tail no longer parses
  const build::Section s = build::section(HUMAN, {lone, a_list("second", Kind::C)});
  EXPECT_EQ(failure_of(s.bytes), "Bad: no tail at " + hex(s.lists[0].header_end));
}

TEST(WalkTest, FailuresEndTheWholeWalk) {
  const build::Section good = build::section(HUMAN, {a_list("one", Kind::C)});

  std::vector<uint8_t> no_marker = good.bytes;
  no_marker[2] = 'T';
  // The id occupies offsets 15 to 18, so 18 bytes are one too few, though the block marker is
  // intact.
  std::vector<uint8_t> short_opening(good.bytes.begin(), good.bytes.begin() + 18);

  // A list start inside the first list's header (its name holds a key).
  build::List hiding = a_list("", Kind::C);
  // A marker and key inside the name make a second start within the first header. That start
  // becomes the first list's limit and lies before the header's end, so the search for a tail
  // tries no offset at all.
  const std::vector<uint8_t> key = build::decoy(HUMAN, 0x06);
  hiding.header.name.assign(key.begin(), key.end());
  const build::Section inside = build::section(HUMAN, {hiding, a_list("two", Kind::C)});

  // The second of two lists has no tail: the first is lost as well.
  build::List broken = a_list("two", Kind::C);
  // Seventeen pairs give a tail that does not parse; as this is the last list, one that did would
  // be accepted whatever its end.
  broken.pairs = std::vector<build::Pair>(17, {"abcd", 1});
  const build::Section second_fails = build::section(HUMAN, {a_list("one", Kind::C), broken});

  // Tails whose probe byte lies past the end of the section.
  const auto cut_after_tail = [](Kind kind) {
    // Drops the bytes after the tail so that it ends with the section. The tail itself still
    // parses, and the probe after it is what fails; that read is outside the guard, so the result
    // is Truncated and not a missing tail.
    build::List l = a_list("cut", kind);
    l.after.clear();
    build::Section s = build::section(HUMAN, {l});
    s.bytes.resize(s.bytes.size() - (kind == Kind::A ? 2 : 1));  // drop 01 0E, or 0E
    return s.bytes;
  };

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string failure;
  };
  const Case cases[] = {
      {"no block marker", no_marker, "Bad: block marker"},
      {"shorter than the marker", {0x03, 0x01, 0x74}, "Bad: block marker"},
      {"empty", {}, "Bad: block marker"},
      {"no room for the id", short_opening, "Truncated"},
      {"start inside a header", inside.bytes, "Bad: no tail at " + hex(inside.lists[0].header_end)},
      {"second list fails", second_fails.bytes,
       "Bad: no tail at " + hex(second_fails.lists[1].header_end)},
      {"kind A probe past the end", cut_after_tail(Kind::A), "Truncated"},
      {"kind B probe past the end", cut_after_tail(Kind::B), "Truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.bytes), c.failure);
  }
  // The unaltered section walks without failure, so the failures above come from the alterations.
  EXPECT_EQ(walk_all(good.bytes).lists.size(), 1u);
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
