// The league depth's measures, averages, ranks and next-season projection,
// on hand-made leagues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clubs/league_depth.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// One accomplished player at `code` (familiarity 15) for `club`.
Row dc(const std::string& club, Cell ca, const std::string& uid = "") {
  // Familiarity 15 just reaches the accomplished limit and 10 does not, so this player counts at
  // dc and not at mc.
  Row row{{"club_uid", club}, {"ca", ca}, {"positions_json", R"({"dc": 15, "mc": 10})"}};
  if (!uid.empty()) row.set("uid", uid);
  return row;
}

struct League {
  SnapshotFixture f{":memory:"};
  // Returns the league itself so that clubs can be chained; a null league gives a club outside
  // every league.
  League& club(const std::string& uid, Cell league = "L") {
    f.club({{"uid", uid}, {"league", league}});
    return *this;
  }
  // Each test adds its clubs and players before it calls this, as the fixture gives its connection
  // away here.
  qv::sqlite::Connection db() { return f.release(); }
};

// The default codes name dc twice, as a formation with two such slots would. A failed call is
// reported and, like a result of none, comes back as a null Json.
Json depth_of(qv::sqlite::Connection& db, const std::string& club,
              const std::optional<SquadPlan>& plan = std::nullopt,
              const std::vector<std::string>& codes = {"dc", "dc"}) {
  Result<std::optional<Json>> out = league_depth(db, club, codes, plan);
  EXPECT_TRUE(out) << (out ? "" : out.error().text());
  return out && *out ? **out : Json();
}

TEST(LeagueDepth, AveragesRanksAndTies) {
  League l;
  l.club("a").club("b").club("c").club("empty");
  l.f.player(dc("a", 150)).player(dc("b", 141)).player(dc("b", 100)).player(dc("c", 120));
  l.f.player(dc("c", 90));
  qv::sqlite::Connection db = l.db();
  const Json depth = depth_of(db, "a");
  EXPECT_EQ(depth["league"], "L");
  EXPECT_EQ(depth["clubs"], 4);
  // Two dc slots make one line, because repeated codes are merged.
  ASSERT_EQ(depth["lines"].size(), 1u);
  const Json& line = depth["lines"][0];
  EXPECT_EQ(line["position"], "DC");
  // Players 1, 2, 2, 0; the empty club counts with 0.
  EXPECT_EQ(line["players"],
            Json::parse(R"({"value":1,"average":1.3,"rank":3,"next":null,"nextRank":null})"));
  // Best 150, 141, 120 and none: the average over the three present.
  EXPECT_EQ(line["best"]["value"], 150);
  // 150 + 141 + 120 is 411, and a third of it is 137. Counting the empty club as 0 would give
  // 102.8.
  EXPECT_DOUBLE_EQ(line["best"]["average"].get<double>(), 137.0);
  EXPECT_EQ(line["best"]["rank"], 1);
  // With one player, no cover: ranked below both clubs that have one.
  EXPECT_EQ(line["cover"]["value"], nullptr);
  // Only b's 100 and c's 90 enter this average.
  EXPECT_DOUBLE_EQ(line["cover"]["average"].get<double>(), 95.0);
  EXPECT_EQ(line["cover"]["rank"], 3);

  // b and c tie on players for rank 1; the empty club counts them all.
  EXPECT_EQ(depth_of(db, "b")["lines"][0]["players"]["rank"], 1);
  EXPECT_EQ(depth_of(db, "c")["lines"][0]["players"]["rank"], 1);
  const Json empty = depth_of(db, "empty")["lines"][0];
  EXPECT_EQ(empty["players"]["value"], 0);
  EXPECT_EQ(empty["players"]["rank"], 4);
  // An absent best stands below the three present ones, hence 4.
  EXPECT_EQ(empty["best"]["rank"], 4);
}

// Checks the rounding to one decimal: 1, 2 and 2 players average 1.67, shown as 1.7, and 150 with
// 141 gives 145.5 unchanged.
TEST(LeagueDepth, TheAveragesOfThePart) {
  League l;
  l.club("a").club("b").club("c");
  l.f.player(dc("a", 150)).player(dc("b", 141)).player(dc("b", 1)).player(dc("c", 2));
  l.f.player(dc("c", 1));
  qv::sqlite::Connection db = l.db();
  const Json line = depth_of(db, "a")["lines"][0];
  EXPECT_DOUBLE_EQ(line["players"]["average"].get<double>(), 1.7);
  League two;
  two.club("a").club("b");
  two.f.player(dc("a", 150)).player(dc("b", 141));
  qv::sqlite::Connection db2 = two.db();
  EXPECT_DOUBLE_EQ(depth_of(db2, "a")["lines"][0]["best"]["average"].get<double>(), 145.5);
}

// A NULL CA is read as 0, so the player is counted and the best is 0 rather than null.
TEST(LeagueDepth, APlayerWithoutCaCountsWithZero) {
  League l;
  l.club("a").club("b");
  l.f.player(dc("a", nullptr)).player(dc("b", 10));
  qv::sqlite::Connection db = l.db();
  const Json line = depth_of(db, "a")["lines"][0];
  EXPECT_EQ(line["players"]["value"], 1);
  EXPECT_EQ(line["best"]["value"], 0);
}

TEST(LeagueDepth, ThePlanMovesPlayersIntoNextSeason) {
  League l;
  l.club("a").club("b").club("c", "Other");
  l.f.player(dc("a", 150, "keeps")).player(dc("a", 140, "leaves"));
  l.f.player(dc("b", 145)).player(dc("b", 130));
  l.f.player(dc("c", 120, "joins"));
  qv::sqlite::Connection db = l.db();

  // An empty plan is still a plan: the next fields are filled and must equal the present ones,
  // which they would not be without any plan.
  SquadPlan still;
  const Json same = depth_of(db, "a", still)["lines"][0];
  for (const char* key : {"players", "best", "cover"}) {
    EXPECT_EQ(same[key]["next"], same[key]["value"]) << key;
    EXPECT_EQ(same[key]["nextRank"], same[key]["rank"]) << key;
  }

  SquadPlan moves;
  moves.leaving.push_back({"leaves", {}, {}, 140, "Contract ends"});
  // This player belongs to a club of another league, so the league query does not return him and
  // he is found by uid alone.
  moves.arriving.push_back({"joins", {}, {}, 120, "Joins"});
  moves.arriving.push_back({"gone", {}, {}, 1, "Joins"});  // no row: skipped
  const Json line = depth_of(db, "a", moves)["lines"][0];
  EXPECT_EQ(line["players"]["value"], 2);
  // Two players, less one leaving, plus one joining; the uid without a row adds nothing.
  EXPECT_EQ(line["players"]["next"], 2);
  EXPECT_EQ(line["cover"]["value"], 140);
  // The projected list is 150 and 120, so the second entry is the joining player.
  EXPECT_EQ(line["cover"]["next"], 120);
  EXPECT_EQ(line["cover"]["nextRank"], 2);  // b's 130 is above
  // The 150 that stays is still above b's 145.
  EXPECT_EQ(line["best"]["nextRank"], 1);
}

// Covers the three ways to none: a league with one club, a NULL league and a club without a row.
// Each must be a successful result holding nothing, not an error.
TEST(LeagueDepth, NoLeagueOrAOneClubLeagueGivesNone) {
  League l;
  l.club("alone", "Solo").club("free", nullptr).club("a").club("b");
  qv::sqlite::Connection db = l.db();
  for (const char* club : {"alone", "free", "missing"}) {
    Result<std::optional<Json>> out = league_depth(db, club, {"dc"}, std::nullopt);
    ASSERT_TRUE(out) << club;
    EXPECT_FALSE(*out) << club;
  }
  // The clubs of other leagues or of none are not counted.
  EXPECT_EQ(depth_of(db, "a")["clubs"], 2);
}

}  // namespace
}  // namespace qv::host::clubs
