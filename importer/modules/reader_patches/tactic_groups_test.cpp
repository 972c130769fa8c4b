// The tactic block groups correction: the package's walker first; when the
// header's count and the stored blocks differ, the groups' total.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamesave/test/test_saves.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"

namespace qv::importer::reader_patches {
namespace {

using gamesave::testing::Bytes;
using testing::TestPackage;

// Teams numbered from 9101 up stand for other clubs unless a test passes ids of its own, so their
// blocks count as stored but not as the club's.
const std::vector<int64_t> CLUB_TEAMS = {9001, 9002};

// One group as it is written out: `claimed` goes into the header whether or not it equals the
// number of `teams`, and a marker other than the default gives a header that the correction
// refuses.
struct Group {
  uint32_t claimed;
  std::vector<uint32_t> teams;
  unsigned marker = 0xA5;
};

// A tactics section as gamesave/FORMAT.md lays it out: the group count at 8,
// then each group's 10-byte header (marker, count at +4) and its blocks; the
// first header's marker lies at 10, its count at 14, the first block at 20.
std::vector<uint8_t> tactics_section(unsigned group_count, const std::vector<Group>& groups) {
  Bytes o;
  o.text("TCS");
  o.u8(1);
  o.u32(0);
  o.u16(group_count);
  for (const Group& g : groups) {
    o.u8(g.marker);
    o.zeros(3);
    o.u32(g.claimed);
    o.zeros(2);
    // A block takes 4 + 3 + 1 + 4 + 4 = 16 bytes and opens with the team id, the field group_total
    // reads at each block start.
    for (uint32_t team : g.teams) {
      o.u32(team);
      o.text("TBK");
      o.u8(1);
      o.u32(16);
      o.zeros(4);
    }
  }
  return o.b;
}

// In each case the first header claims fewer blocks than are stored, so the correction gets past
// its check for equal counts and has to decide from the groups. The refused cases keep the first
// header's 2.
TEST(ReaderPatchesTacticGroups, DeclaresTheGroupsTotalOnlyForTheGroupedShape) {
  struct Case {
    const char* name;
    std::vector<uint8_t> section;
    int64_t header_blocks;
    std::vector<int64_t> club = CLUB_TEAMS;
  };
  // With group counts 1, 2 and 1 the index moves over the block starts to 1, 3 and 4, which equals
  // the four stored blocks, so 4 is declared. Counts 2 and 2 end at 4 for three blocks, and 2 and
  // 0 end at 2, so both are refused. Where three groups are announced but two are written, the
  // index is already 3 when the third is due, and no start is left from which to find its header.
  const std::vector<Case> cases = {
      {"two groups, the club's blocks in the first",
       tactics_section(2, {{2, {9001, 9002}}, {1, {9101}}}), 3},
      {"three groups, the club's blocks in the first",
       tactics_section(3, {{1, {9001}}, {2, {9101, 9102}}, {1, {9103}}}), 4},
      {"a group count of 1", tactics_section(1, {{2, {9001, 9002}}, {1, {9101}}}), 2},
      {"a group count of 0", tactics_section(0, {{2, {9001, 9002}}, {1, {9101}}}), 2},
      {"a block of the club's teams in the second group",
       tactics_section(2, {{2, {9001, 9101}}, {1, {9002}}}), 2},
      {"no block of the club's teams",
       tactics_section(2, {{2, {9101, 9102}}, {1, {9103}}}),
       2,
       {9001}},
      {"group counts adding up to one block more",
       tactics_section(2, {{2, {9001, 9002}}, {2, {9101}}}), 2},
      {"group counts adding up to one block fewer",
       tactics_section(2, {{2, {9001, 9002}}, {0, {9101}}}), 2},
      {"the stored blocks used up before the last group",
       tactics_section(3, {{2, {9001, 9002}}, {1, {9101}}}), 2},
      {"a wrong marker in the second group's header",
       tactics_section(2, {{2, {9001, 9002}}, {1, {9101}, 0xA4}}), 2},
      {"a wrong marker in the first group's header",
       tactics_section(2, {{2, {9001, 9002}, 0xA4}, {1, {9101}}}), 2},
  };
  TestPackage p;
  ApplyState state;
  apply_to(p.package, state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process-wide package's walker gives the baseline, since the corrections are installed
    // only in the copies held by `p`.
    const gamesave::TacticWalk plain =
        gamesave::pkg().save->walk_tactic_blocks(c.section, c.club, {}, "t.fm");
    const gamesave::TacticWalk walk = p.save.walk_tactic_blocks(c.section, c.club, {}, "t.fm");
    EXPECT_EQ(walk.counts.header_blocks, c.header_blocks);
    // Only the header's count is ever corrected.
    EXPECT_EQ(walk.counts.stored_blocks, plain.counts.stored_blocks);
    EXPECT_EQ(walk.blocks.size(), plain.blocks.size());
  }
}

TEST(ReaderPatchesTacticGroups, EqualCountsAreNotLookedAt) {
  TestPackage p;
  int asked = 0;
  p.tactics.stored_block_starts = [&](gamesave::ByteView, const gamesave::TacticsLayout&,
                                      std::string_view) {
    ++asked;
    return std::vector<int64_t>{};
  };
  ApplyState state;
  apply_to(p.package, state);
  // One header claims 3 and three blocks follow, so the counts agree and the walker's result is
  // returned as it is. The walk lists two blocks because 9101 is not among the club's teams.
  const auto section = tactics_section(1, {{3, {9001, 9002, 9101}}});
  const gamesave::TacticWalk walk = p.save.walk_tactic_blocks(section, CLUB_TEAMS, {}, "t.fm");
  EXPECT_EQ(walk.counts, (gamesave::TacticCounts{3, 3}));
  EXPECT_EQ(walk.blocks.size(), 2u);
  EXPECT_EQ(asked, 0);
}

TEST(ReaderPatchesTacticGroups, BlockStartsThatDoNotMatchTheCountsGiveNoCorrection) {
  const auto section = tactics_section(2, {{2, {9001, 9002}}, {1, {9101}}});
  const std::vector<int64_t> starts =
      gamesave::pkg().tactics->stored_block_starts(section, {}, "t.fm");
  // The first group's 16-byte blocks start at 20 and 36 and end at 52; the second group's 10-byte
  // header then puts its block at 62.
  ASSERT_EQ(starts, (std::vector<int64_t>{20, 36, 62}));
  struct Case {
    const char* name;
    // A function rather than a list, so that a case can throw instead of returning.
    std::function<std::vector<int64_t>()> starts;
    int64_t header_blocks;
  };
  // The wrong lists fail at different points. 21 is not the layout's first block offset of 20;
  // two, four or no starts differ from the 3 stored blocks. 9000 passes both checks, but the
  // second group's header is then sought at 9000 - 10 = 8990, outside the section, and the wrapper
  // around the walker swallows the failed read.
  const std::vector<Case> cases = {
      {"the package's starts", [&] { return starts; }, 3},
      {"starts not beginning at the first block",
       [] {
         return std::vector<int64_t>{21, 36, 62};
       },
       2},
      {"one start fewer",
       [] {
         return std::vector<int64_t>{20, 36};
       },
       2},
      {"one start more",
       [] {
         return std::vector<int64_t>{20, 36, 62, 78};
       },
       2},
      {"no starts", [] { return std::vector<int64_t>{}; }, 2},
      {"a start past the end",
       [] {
         return std::vector<int64_t>{20, 36, 9000};
       },
       2},
      {"the finder fails",
       []() -> std::vector<int64_t> { throw gamesave::CorruptSaveError("no blocks"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPackage p;
    p.tactics.stored_block_starts = [&](gamesave::ByteView, const gamesave::TacticsLayout&,
                                        std::string_view) { return c.starts(); };
    ApplyState state;
    apply_to(p.package, state);
    EXPECT_EQ(p.save.walk_tactic_blocks(section, CLUB_TEAMS, {}, "t.fm").counts.header_blocks,
              c.header_blocks);
  }
}

TEST(ReaderPatchesTacticGroups, FieldsOutsideTheSectionGiveNoCorrectionAndNoError) {
  TestPackage p;
  // The fake has to be in place before apply_to, which wraps the walker it finds; set afterwards,
  // it would replace the correction. Its unequal counts, 1 and 3, send each call on to
  // group_total.
  p.save.walk_tactic_blocks = [](gamesave::ByteView, const std::vector<int64_t>&,
                                 const gamesave::TacticsLayout&, std::string_view) {
    gamesave::TacticWalk walk;
    walk.blocks = {{20, 9001, 16}};
    walk.counts = {1, 3};
    return walk;
  };
  ApplyState state;
  apply_to(p.package, state);
  const std::vector<uint8_t> short_section(6, 0);
  gamesave::TacticsLayout before_start;
  before_start.header_marker_offset = 1;  // the group count would lie at -1
  // The default layout has the group count at 8, past the end of six bytes; the other puts it
  // before the start. Both reads throw inside group_total, and the walker's counts and block come
  // back untouched.
  for (const gamesave::TacticsLayout& layout : {gamesave::TacticsLayout{}, before_start}) {
    const gamesave::TacticWalk walk = p.save.walk_tactic_blocks(short_section, {}, layout, "t.fm");
    EXPECT_EQ(walk.counts, (gamesave::TacticCounts{1, 3}));
    EXPECT_EQ(walk.blocks.size(), 1u);
  }
}

TEST(ReaderPatchesTacticGroups, GroupTotalAsTheWalkerUsesIt) {
  const auto section = tactics_section(2, {{2, {9001, 9002}}, {1, {9101}}});
  const gamesave::TacticsModule& reader = *gamesave::pkg().tactics;
  // The team ids go into a set, so neither the repeated 9002 nor the order matters. The club's
  // last block has index 1, below the first group's end of 2.
  EXPECT_EQ(group_total(reader, section, {}, {2, 3}, {9002, 9002, 9001}, "t.fm"), 3);
  // The only block of team 9101 has index 2, which is already in the second group.
  EXPECT_EQ(group_total(reader, section, {}, {2, 3}, {9101}, "t.fm"), std::nullopt);
  // Called directly, group_total lets the failed read out; turning it into "no correction" is left
  // to the wrapper. Four bytes end before the group count at 8.
  EXPECT_THROW(group_total(reader, std::vector<uint8_t>(4, 2), {}, {2, 3}, CLUB_TEAMS, "t.fm"),
               gamesave::ReadPastEndError);
}

}  // namespace
}  // namespace qv::importer::reader_patches
