#include "importer/readers/team_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/errors.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::Bytes;
using qv::testing::FakeSave;

// Between records: bytes that start no candidate.
constexpr uint8_t GAP = 0xFF;

struct Team {
  uint32_t id = 0;
  uint8_t type = 0;
  std::string first = "First";
  std::string second = "Second";
  uint8_t flag = 0;  // byte s+3
  uint8_t end = 0x0A;
};

// One team record as the scan expects it: 34 bytes plus the two texts.
void add_team(Bytes& b, const Team& t) {
  b.u8(0).u8(t.type).u8(0).u8(t.flag).fill(7, 0x11);
  b.text(t.first).u8(0).text(t.second).u8(0);
  b.u32(t.id).fill(8, 0x22).u8(t.end);
}

std::vector<uint8_t> teams(const std::vector<Team>& list) {
  Bytes b;
  for (const Team& t : list) {
    b.fill(3, GAP);
    add_team(b, t);
  }
  return b.fill(3, GAP);
}

gamesave::ByteView view(const std::vector<uint8_t>& data) {
  return {data.data(), data.size()};
}

std::vector<TeamHit> hits_of(const std::vector<uint8_t>& data) {
  return team_hits(view(data), data.size());
}

TEST(TeamHitsTest, RecordTests) {
  const std::string t120(120, 'x');
  const std::string t121(121, 'x');
  struct Case {
    std::string label;
    Team team;
    std::optional<std::string> name;  // expected hit's name; "-" for no hit
  };
  const std::vector<Case> cases = {
      {"plain", {7, 3, "First", "Second"}, "Second"},
      {"second text of 120 bytes", {7, 3, "F", t120}, t120},
      {"second text of 121 bytes", {7, 3, "F", t121}, "-"},
      {"first text of 120 bytes", {7, 3, t120, ""}, t120},
      {"first text of 121 bytes fails the header", {7, 3, t121, "S"}, "-"},
      {"second empty: first", {7, 3, "First", ""}, "First"},
      {"both empty: no name", {7, 10, "", ""}, std::nullopt},
      {"invalid UTF-8 in the first text", {7, 3, "Bad\xC3", "Second"}, "-"},
      {"invalid UTF-8 in the second text", {7, 3, "First", "\xED\xA0\x80"}, "-"},
      {"multi-byte UTF-8", {7, 3, "Sa\xC3\xB5o", "K\xC3\xB6ln"}, "K\xC3\xB6ln"},
      {"byte s+3 of 01", {7, 3, "F", "S", 1}, "S"},
      {"byte s+3 of 02", {7, 3, "F", "S", 2}, "-"},
      {"no end marker", {7, 3, "F", "S", 0, 0x0B}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> data = teams({c.team});  // the names view it
    const auto hits = hits_of(data);
    if (c.name == "-") {
      EXPECT_TRUE(hits.empty());
      continue;
    }
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].team_id, c.team.id);
    EXPECT_EQ(hits[0].type, c.team.type);
    EXPECT_EQ(hits[0].name, c.name);
  }
}

TEST(TeamHitsTest, TextTerminatorsAndTruncation) {
  // A text whose terminator is not 00 ends the candidate.
  Bytes bad;
  bad.u8(0).u8(1).u8(0).u8(0).fill(7, 0x11).text("F").u8(0x20).text("S").u8(0);
  bad.u32(5).fill(8, 0x22).u8(0x0A);
  EXPECT_TRUE(hits_of(bad).empty());

  // Cut anywhere, a record gives no hit and reads nothing past the end.
  const std::vector<uint8_t> whole = [] {
    Bytes b;
    add_team(b, {9, 2, "First", "Second"});
    return b.data();
  }();
  ASSERT_EQ(hits_of(whole).size(), 1u);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    EXPECT_TRUE(hits_of(part).empty());
  }
}

TEST(TeamHitsTest, OverlappingCandidatesAreAllTried) {
  // The first text of record A holds the whole of record B.
  Bytes inner;
  add_team(inner, {20, 4, "Inner", "B"});
  Bytes b;
  b.fill(2, GAP);
  add_team(b, {10, 1, std::string(inner.data().begin(), inner.data().end()), "A"});
  const auto hits = hits_of(b);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].team_id, 10u);
  EXPECT_EQ(hits[0].name, "A");
  EXPECT_EQ(hits[1].team_id, 20u);
  EXPECT_EQ(hits[1].name, "B");
}

TEST(TeamHitsTest, BoundLimitsHeadersNotTheirRecords) {
  Bytes b;
  b.fill(5, GAP);
  const size_t s = b.size();
  add_team(b, {3, 0, "F", "S"});
  const std::vector<uint8_t> data = b;
  // Header wholly below the bound: the record past it is still read.
  EXPECT_EQ(team_hits(view(data), s + 15).size(), 1u);
  // Header one byte short of the bound: not a candidate.
  EXPECT_TRUE(team_hits(view(data), s + 14).empty());
  // A bound beyond the data is the data's end.
  EXPECT_EQ(team_hits(view(data), data.size() + 100).size(), 1u);
  EXPECT_TRUE(team_hits(view(data), 0).empty());
  EXPECT_TRUE(hits_of({}).empty());
}

TeamHit hit(uint32_t id, uint8_t type = 0, std::optional<std::string_view> name = std::nullopt) {
  return TeamHit{id, type, name};
}

TEST(PickTeamRecordsTest, LongestIncreasingRunFirst) {
  struct Case {
    std::string label;
    std::vector<TeamHit> hits;
    std::unordered_set<int64_t> ids;
    TeamRecords want;
  };
  const std::vector<Case> cases = {
      {"no hits", {}, {1, 2}, {}},
      {"only requested ids",
       {hit(1, 1), hit(2, 2), hit(3, 3)},
       {1, 3},
       {{1, {1, {}}}, {3, {3, {}}}}},
      // Run [5 6 7] (types 2) wins over the earlier single hit of 6.
      {"run hit beats an earlier one",
       {hit(6, 1, "old"), hit(5, 2), hit(6, 2, "run"), hit(7, 2)},
       {6},
       {{6, {2, "run"}}}},
      // Runs [1 2] and [1 2] of equal length: the earlier one is used.
      {"earlier of equal runs",
       {hit(1, 1), hit(2, 1), hit(1, 2), hit(2, 2)},
       {1, 2},
       {{1, {1, {}}}, {2, {1, {}}}}},
      // Outside the run [1 2 3], id 9 occurs twice: the first in scan order.
      {"first hit outside the run",
       {hit(9, 4, "first"), hit(1), hit(2), hit(3), hit(0), hit(9, 5, "second")},
       {9},
       {{9, {4, "first"}}}},
      {"equal ids end a run", {hit(4, 1), hit(4, 2), hit(5, 2)}, {4}, {{4, {2, {}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(pick_team_records(c.hits, c.ids), c.want);
  }
}

// A game_db with `below` records before the person table and `above` after
// it, ids 1.. in order.
struct Db {
  std::vector<uint8_t> bytes;
  int64_t end_offset = 0;
};
Db db_with(int below, int above) {
  Bytes b;
  uint32_t id = 1;
  for (int i = 0; i < below; ++i) {
    b.fill(2, GAP);
    add_team(b, {id++, 12, "T", ""});
  }
  b.fill(2, GAP);
  Db db;
  db.end_offset = static_cast<int64_t>(b.size());
  for (int i = 0; i < above; ++i) {
    b.fill(2, GAP);
    add_team(b, {id++, 12, "T", ""});
  }
  db.bytes = b.fill(2, GAP);
  return db;
}

std::unordered_set<int64_t> ids_up_to(int64_t n) {
  std::unordered_set<int64_t> ids;
  for (int64_t i = 1; i <= n; ++i) ids.insert(i);
  return ids;
}

TEST(TeamRecordsTest, RescanWhenTheFirstScanFindsUnder99Percent) {
  struct Case {
    int below, above;
    size_t want;
  };
  // 100 requested: 99 found is not under 99.0, 98 is.
  for (const Case& c : std::vector<Case>{{99, 1, 99}, {98, 2, 100}, {100, 0, 100}, {0, 100, 100}}) {
    SCOPED_TRACE(c.below);
    const Db db = db_with(c.below, c.above);
    FakeSave save;
    save.ctx.set_section("game_db", db.bytes);
    save.ctx.pools = gamesave::NamePools{0, db.end_offset, {}};
    EXPECT_EQ(team_records(save, ids_up_to(100)).size(), c.want);
    EXPECT_EQ(save.ctx.holds_open, 0);
  }
}

TEST(TeamRecordsTest, BoundFromTheNamePools) {
  const Db db = db_with(50, 50);
  struct Case {
    std::string label;
    std::optional<int64_t> end_offset;  // nothing: the pools cannot be read
    size_t want;
  };
  const std::vector<Case> cases = {
      {"end offset at the section's end: no rescan", int64_t(db.bytes.size()), 100},
      {"end offset past the section's end", int64_t(db.bytes.size()) + 9, 100},
      {"no name pools: whole section once", std::nullopt, 100},
      {"negative end offset: nothing below it, rescan", -4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSave save;
    save.ctx.set_section("game_db", db.bytes);
    if (c.end_offset) save.ctx.pools = gamesave::NamePools{0, *c.end_offset, {}};
    EXPECT_EQ(team_records(save, ids_up_to(100)).size(), c.want);
  }

  // With the whole section under the bound, few ids found never rescan: 50
  // below, 50 above, and the end offset at the end means one full scan.
  FakeSave save;
  save.ctx.set_section("game_db", db.bytes);
  save.ctx.pools = gamesave::NamePools{0, int64_t(db.bytes.size()), {}};
  EXPECT_EQ(team_records(save, ids_up_to(1000)).size(), 100u);
  EXPECT_EQ(save.ctx.holds_taken, 1);
}

TEST(TeamRecordsTest, HeaderAcrossTheBoundIsFoundOnlyByTheRescan) {
  Bytes b;
  b.fill(4, GAP);
  add_team(b, {1, 0, "A", ""});
  const size_t s = b.size();
  add_team(b, {2, 9, "B", ""});
  FakeSave save;
  save.ctx.set_section("game_db", b);
  // The second header's last byte lies at the bound: 1 of 2 found, rescan.
  save.ctx.pools = gamesave::NamePools{0, int64_t(s + 14), {}};
  const TeamRecords got = team_records(save, {1, 2});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(2), (TeamRecord{9, "B"}));
}

TEST(TeamRecordsTest, SectionErrorsReachTheCaller) {
  FakeSave save;
  EXPECT_THROW(team_records(save, {1}), gamesave::CorruptSaveError);
  save.ctx.set_section("game_db", {});
  EXPECT_TRUE(team_records(save, {1}).empty());
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(TeamLabelTest, NameElseTypeLabel) {
  const TeamRecord named{10, "Juniors"}, empty_name{10, ""}, unnamed{1, std::nullopt},
      reserves{30, std::nullopt}, unlisted{4, std::nullopt}, high{44, ""};
  EXPECT_EQ(team_label(&named), "Juniors");
  EXPECT_EQ(team_label(&empty_name), "U21");
  EXPECT_EQ(team_label(&unnamed), "Reserves");
  EXPECT_EQ(team_label(&reserves), "Reserves");
  EXPECT_EQ(team_label(&unlisted), std::nullopt);
  EXPECT_EQ(team_label(&high), "Second XI");
  EXPECT_EQ(team_label(nullptr), std::nullopt);
  EXPECT_EQ(team_type_label(0), "First Team");
  EXPECT_EQ(team_type_label(255), std::nullopt);
}

TEST(TeamLabelTest, ShortfallWarning) {
  EXPECT_EQ(team_shortfall_warning(1, 100), std::nullopt);
  EXPECT_EQ(team_shortfall_warning(2, 100), "Team types unread for 2 of 100 teams");
  EXPECT_EQ(team_shortfall_warning(1, 99), "Team types unread for 1 of 99 teams");
  EXPECT_EQ(team_shortfall_warning(0, 0), std::nullopt);
}

}  // namespace
}  // namespace qv::importer
