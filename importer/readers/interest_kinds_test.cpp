#include "importer/readers/interest_kinds.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;

struct Ranked {
  uint32_t reference = 0;
  uint8_t deal = 0;
  bool marked = true;
};

enum class Form { short_marker, two_markers, none, first_of_two };

// A club interest record of `team` ranking `entries`; `n` overrides the count.
std::vector<uint8_t> record(uint32_t team, const std::vector<Ranked>& entries,
                            Form form = Form::short_marker, std::optional<uint32_t> n = {}) {
  Bytes b;
  b.u8(0x0E).u8(0x00).u16(0x0303).u32(team);
  if (form == Form::short_marker) b.put_u8(26, 0x00).put_u8(27, 0x80).put_u8(28, 0xBF);
  if (form == Form::two_markers || form == Form::first_of_two) b.put_u8(36, 0xFF).put_u8(37, 0x02);
  if (form == Form::two_markers) b.put_u8(42, 0xFF).put_u8(43, 0x63);
  b.pad_to(58).u32(n.value_or(static_cast<uint32_t>(entries.size())));
  for (const Ranked& e : entries) {
    b.u8(e.marked ? 0x11 : 0x12).u8(0x00).u32(e.reference).u8(e.deal).fill(21);
  }
  return b.data();
}

std::vector<uint8_t> join(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// References 21 to 25 are the players 2000 to 2004.
PersonMap persons() {
  PersonMap map;
  for (int64_t i = 0; i < 5; ++i) map.add(20 + i, 2000 + i);
  return map;
}

// Teams 800 and 801 are the clubs 80 and 81.
const TeamClubs TEAMS = {{800, 80}, {801, 81}};

using Kinds = std::unordered_map<int64_t, std::vector<std::pair<int64_t, std::string_view>>>;
using Deals = std::unordered_map<int64_t, std::string_view>;

TEST(InterestSplitTest, RanksGiveTheKindAndFirstCodesTheDeal) {
  const InterestMap interest = {
      {2000, {80, 81, 82}},
      {2001, {80}},
      {2002, {}},  // no clubs left, still a deal type
      {2003, {85}},
  };
  const std::vector<uint8_t> bytes = join({
      // An unknown player keeps rank 0; 2001 stands at 1, 2000 at 2, 2002 at 3.
      record(800, {{99, 7}, {22, 4}, {21, 9}, {23, 7}}),
      std::vector<uint8_t>(5, 0xAA),
      // Club 80 again: 2000 at rank 0 now; his first code (9) stays his code.
      record(800, {{21, 2}}, Form::two_markers),
      // Club 81 ranks 2000 fourth; 2004's code counts only for players of the map.
      record(801, {{25, 7}, {99}, {99}, {21, 7}}),
  });
  const InterestSplit got = split_interest(bytes, interest, persons(), TEAMS, 85);
  const Kinds kinds = {
      // No record lists 2000 for club 82.
      {2000, {{80, "active"}, {81, "rumoured"}, {82, "rumoured"}}},
      {2001, {{80, "active"}}},
      {2002, {}},
      {2003, {{85, "active"}}},  // the human manager's club
  };
  EXPECT_EQ(got.kinds, kinds);
  EXPECT_EQ(got.deals, (Deals{{2001, "transfer"}, {2002, "free"}}));

  // Without a human club every unlisted pair is rumoured.
  const InterestSplit no_human = split_interest(bytes, interest, persons(), TEAMS, std::nullopt);
  EXPECT_EQ(no_human.kind(2003, 85), "rumoured");

  // Rank 2 is the last active one; rank 3 is rumoured.
  const std::vector<uint8_t> deep = record(801, {{99}, {99}, {22}, {23}});
  const InterestSplit ranks =
      split_interest(deep, {{2001, {81}}, {2002, {81}}}, persons(), TEAMS, {});
  EXPECT_EQ(ranks.kind(2001, 81), "active");
  EXPECT_EQ(ranks.kind(2002, 81), "rumoured");
  EXPECT_EQ(ranks.kind(2002, 80), std::nullopt);  // not a pair of the interest map
}

TEST(InterestSplitTest, SkipsRecordsThatDoNotFit) {
  // Each variant ranks player 2001 first for club 80 with the code 7; an
  // accepted one makes the pair active and gives him the deal type "free".
  const std::vector<Ranked> first = {{22, 7}};
  std::vector<Ranked> sixty_five(65, Ranked{22, 7});
  std::vector<Ranked> unmarked = {{22, 7}, {23, 7, false}};
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  std::vector<uint8_t> cut = record(800, {{22, 7}, {23, 7}});
  cut.pop_back();
  std::vector<uint8_t> head_only = record(800, {}, Form::short_marker, 1);
  const std::vector<uint8_t> short_head(head_only.begin(), head_only.begin() + 61);
  const std::vector<Case> cases = {
      {"00 80 BF", record(800, first), true},
      {"FF 02 and FF 63", record(800, first, Form::two_markers), true},
      {"no form", record(800, first, Form::none), false},
      {"FF 02 alone", record(800, first, Form::first_of_two), false},
      {"unknown team", record(802, first), false},
      {"count 0", record(800, first, Form::short_marker, 0), false},
      {"count 64", record(800, std::vector<Ranked>(64, Ranked{22, 7})), true},
      {"count 65", record(800, sixty_five), false},
      {"entries past the end", cut, false},
      {"one entry unmarked", record(800, unmarked), false},
      {"fewer than 62 bytes", short_head, false},  // nothing is read past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InterestSplit got = split_interest(c.bytes, {{2001, {80}}}, persons(), TEAMS, {});
    EXPECT_EQ(got.kind(2001, 80), c.accepted ? "active" : "rumoured");
    EXPECT_EQ(got.deals.contains(2001), c.accepted);
  }
}

TEST(InterestSplitTest, TestsMarkersInsideAcceptedRecords) {
  // A record whose marker lies in the unread bytes of another's entry.
  std::vector<uint8_t> bytes = record(801, {{99}});
  const std::vector<uint8_t> inner = record(800, {{22, 4}});
  bytes.resize(62 + 10);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  const InterestSplit got = split_interest(bytes, {{2001, {80}}}, persons(), TEAMS, {});
  EXPECT_EQ(got.kind(2001, 80), "active");
  EXPECT_EQ(got.deals.at(2001), "transfer");
}

TEST(InterestSplitTest, OwnTeamsWinOverAffiliates) {
  gamesave::ClubIndex clubs;
  clubs.team_to_club = {{800, {80, 0}}, {803, {84, 2}}};
  clubs.affiliate_team_to_club = {{802, {82, 0}}, {803, {83, 0}}};
  EXPECT_EQ(interest_team_clubs(clubs), (TeamClubs{{800, 80}, {802, 82}, {803, 84}}));
}

TEST(InterestSplitTest, ReadsTheOpenSave) {
  qv::testing::FakeSave save;
  save.add_record(100, 2001, 21);
  save.ctx.clubs.team_to_club = {{800, {80, 0}}};
  save.ctx.set_section("transfer_man", record(800, {{99}, {99}, {99}, {22, 2}}));
  save.managed = {gamesave::ManagedClub{81, "Club 81", std::nullopt, std::nullopt}};
  const InterestSplit got = interest_split(save, {{2001, {80, 81}}});
  EXPECT_EQ(got.kinds, (Kinds{{2001, {{80, "rumoured"}, {81, "active"}}}}));
  EXPECT_EQ(got.deals, (Deals{{2001, "transfer"}}));
  EXPECT_EQ(save.ctx.holds_open, 0);

  // Asking for the managed clubs may fail: there is then no human club.
  save.failures["managed_clubs"] = "humans section unreadable";
  EXPECT_EQ(interest_split(save, {{2001, {81}}}).kind(2001, 81), "rumoured");

  // An empty interest map still reads the section, and its errors surface.
  qv::testing::FakeSave bare;
  EXPECT_THROW(interest_split(bare, {}), gamesave::CorruptSaveError);
  EXPECT_TRUE(interest_split(save, {}).kinds.empty());
}

}  // namespace
}  // namespace qv::importer
