// The pickers' look-ups on hand-made snapshots: nations with their counts,
// the club search's matching and order, a club's teams.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "host/query/lookups.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Flattens the list so that one comparison covers names, counts and order.
std::vector<std::pair<std::string, int64_t>> pairs(const std::vector<NationCount>& nations) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const NationCount& n : nations) out.emplace_back(n.name, n.players);
  return out;
}

TEST(Nations, MostPlayersFirstTiesInByteOrderEveryGenderCounted) {
  // Players without a nation form no group of their own, so the list is empty.
  SnapshotFixture none(":memory:");
  none.player({}).player({{"nation", nullptr}});
  qv::sqlite::Connection bare = none.release();
  EXPECT_EQ(nations(bare)->size(), 0u);

  SnapshotFixture fx(":memory:");
  // In UTF-8 Éire starts with byte 0xC3, above the ASCII letters, so it sorts after Wales.
  for (const char* nation : {"Spain", "England", "England", "Wales", "Éire", "Austria"})
    fx.player({{"nation", nation}});
  // This player brings Spain to 2, level with England, so the tie falls to the name; a count of
  // one gender would leave Spain at 1.
  fx.player({{"nation", "Spain"}, {"gender", "Female"}});
  fx.player({{"nation", nullptr}});
  qv::sqlite::Connection db = fx.release();
  Result<std::vector<NationCount>> list = nations(db);
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(pairs(*list),
            (std::vector<std::pair<std::string, int64_t>>{
                {"England", 2}, {"Spain", 2}, {"Austria", 1}, {"Wales", 1}, {"Éire", 1}}));
  EXPECT_EQ(to_json((*list)[0]).dump(), R"({"name":"England","players":2})");

  // x'57' is a blob, not text, so reading the required name fails and the whole look-up with it.
  db.exec("UPDATE players SET nation = x'57' WHERE nation = 'Wales'");
  EXPECT_EQ(nations(db).error().code(), "DATABASE");
}

// EXPECT_TRUE lets the test go on after a failure, so the value is read only behind its own check;
// a failed search gives an empty list here.
std::vector<std::string> uids(const Result<std::vector<ClubHit>>& hits) {
  EXPECT_TRUE(hits) << hits.error().text();
  std::vector<std::string> out;
  if (hits)
    for (const ClubHit& hit : *hits) out.push_back(hit.uid);
  return out;
}

// 32 clubs: eleven with players (one without a reputation), then twenty
// without, one of those without a reputation and one of the lowest.
TEST(SearchClubs, BlankTextGivesThirtyClubsWithPlayersFirstThenByReputation) {
  SnapshotFixture fx(":memory:");
  std::vector<std::string> expected;
  std::vector<std::pair<int64_t, std::string>> with_players, without_players;
  for (int i = 0; i < 10; ++i) {
    const std::string uid = "p" + std::to_string(i);
    // Reputations out of uid order: 900, 150, 800, 250 ...
    const int64_t reputation = i % 2 ? 100 * (i / 2 + 1) + 50 : 900 - 100 * (i / 2);
    fx.club({{"uid", uid}, {"name", "Club " + uid}, {"reputation", reputation}});
    with_players.emplace_back(reputation, uid);
    // Gives one, two or three players in turn. p2 has three and p0 one, yet p0 comes first by
    // reputation: having players counts, not how many.
    for (int p = 0; p <= i % 3; ++p) fx.player({{"club_uid", uid}});
  }
  fx.club({{"uid", "pn"}, {"name", "Club pn"}, {"reputation", nullptr}});
  fx.player({{"club_uid", "pn"}});
  for (int i = 0; i < 19; ++i) {
    const std::string uid = "q" + std::to_string(i);
    // 5 and 19 share no factor, so i * 5 % 19 takes each value from 0 to 18 once and the
    // reputations run from 50 to 176 without a tie.
    const int64_t reputation = 50 + 7 * (i * 5 % 19);
    fx.club({{"uid", uid}, {"name", "Club " + uid}, {"reputation", reputation}});
    without_players.emplace_back(reputation, uid);
  }
  fx.club({{"uid", "qn"}, {"name", "Club qn"}, {"reputation", nullptr}});
  // The eleven clubs with players and the nineteen above fill the limit of 30, so qlow, below 50,
  // and qn, whose NULL sorts last, are both cut off.
  fx.club({{"uid", "qlow"}, {"name", "Club qlow"}, {"reputation", int64_t{1}}});
  qv::sqlite::Connection db = fx.release();

  // By reputation within each group, worked out from the uids.
  const auto by_reputation = [&](std::vector<std::pair<int64_t, std::string>> group) {
    // Sorting through reverse iterators leaves the highest reputation first.
    std::sort(group.rbegin(), group.rend());
    for (auto& [reputation, uid] : group) expected.push_back(uid);
  };
  by_reputation(with_players);
  // pn has no reputation, so it ends the group with players but still comes before the clubs
  // without any.
  expected.push_back("pn");
  by_reputation(without_players);
  // U+3000 is the ideographic space: trimming has to handle more than ASCII blanks for this text
  // to count as empty.
  EXPECT_EQ(uids(search_clubs(db, " \t\u3000")), expected);
  EXPECT_EQ(uids(search_clubs(db, "")), expected);
  Result<std::vector<ClubHit>> hits = search_clubs(db, "club");
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->front().players, 1);
  // Places 10 and 11 are the two sides of the border: pn, the last club with a player, and the
  // first without.
  EXPECT_EQ((*hits)[10].players, 1);
  EXPECT_EQ((*hits)[11].players, 0);
}

TEST(SearchClubs, WildcardsInTheTextMatchThemselves) {
  SnapshotFixture fx(":memory:");
  // Each club has a decoy that an unescaped pattern would match: % would take the last 0 of 1000,
  // and _ the x of AxB.
  fx.club({{"uid", "pct"}, {"name", "100% Athletic"}});
  fx.club({{"uid", "pct-decoy"}, {"name", "1000 Athletic"}});
  fx.club({{"uid", "under"}, {"name", "A_B United"}});
  fx.club({{"uid", "under-decoy"}, {"name", "AxB United"}});
  fx.club({{"uid", "slash"}, {"name", "Back\\Slash"}});
  fx.club({{"uid", "slash-decoy"}, {"name", "Backslash"}});
  qv::sqlite::Connection db = fx.release();
  EXPECT_EQ(uids(search_clubs(db, "100%")), std::vector<std::string>{"pct"});
  EXPECT_EQ(uids(search_clubs(db, "%")), std::vector<std::string>{"pct"});
  EXPECT_EQ(uids(search_clubs(db, "a_b")), std::vector<std::string>{"under"});
  // Unescaped, the backslash would act as the LIKE escape and turn \s into a plain s, so the decoy
  // Backslash would match instead.
  EXPECT_EQ(uids(search_clubs(db, "K\\s")), std::vector<std::string>{"slash"});
  EXPECT_EQ(uids(search_clubs(db, "\\")), std::vector<std::string>{"slash"});
}

// A text too long for its LIKE pattern is refused with a clear error, not a
// database error; at the limit the search runs.
TEST(SearchClubs, ATextTooLongForItsPatternIsRefused) {
  SnapshotFixture fx(":memory:");
  fx.club({{"uid", "a"}, {"name", "Athletic"}});
  qv::sqlite::Connection db = fx.release();
  // A new limit of -1 changes nothing and returns the current one.
  const size_t limit =
      static_cast<size_t>(sqlite3_limit(db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
  // The pattern adds a % at each end, and each typed % takes two characters once escaped. With a
  // limit of 50000, 49999 letters make 50001 characters and 25000 percent signs make 50002.
  for (const std::string& text : {std::string(limit - 1, 'a'), std::string(limit / 2, '%')}) {
    Result<std::vector<ClubHit>> refused = search_clubs(db, text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), codes::INVALID_QUERY);
    EXPECT_EQ(refused.error().text(), "The search text is too long");
  }
  // Two characters fewer leave room for the outer % signs, so the pattern is exactly at the limit;
  // the search runs and finds no club.
  EXPECT_EQ(uids(search_clubs(db, std::string(limit - 2, 'a'))), std::vector<std::string>{});
  // The outer spaces would push the pattern over the limit if they were not trimmed before it is
  // measured.
  EXPECT_EQ(uids(search_clubs(db, " " + std::string((limit - 2) / 2, '%') + " ")),
            std::vector<std::string>{});
}

TEST(SearchClubs, ExactNamesAndPlainShortNamesComeFirst) {
  SnapshotFixture fx(":memory:");
  fx.club({{"uid", "rovers"}, {"name", "ZC Town Rovers"}, {"reputation", int64_t{9000}}});
  fx.player({{"club_uid", "rovers"}});
  // An exact short name outranks the rest: this club has no players and no reputation, yet comes
  // before rovers with both.
  fx.club({{"uid", "zc"},
           {"name", "Zeta Club"},
           {"short_name", "ZC Town"},
           {"reputation", nullptr},
           {"gender", "Female"}});
  // Neither Koln club is an exact match, so having a player puts this one first, though its
  // reputation is 10 against 5000.
  fx.club({{"uid", "koln-ath"}, {"name", "Koln Town Athletic"}, {"reputation", int64_t{10}}});
  fx.player({{"club_uid", "koln-ath"}});
  fx.club({{"uid", "koln"},
           {"name", "Vereinigung"},
           {"short_name", "Köln Town"},
           {"reputation", int64_t{5000}}});
  fx.club({{"uid", "westford"}, {"name", "Westford"}, {"reputation", int64_t{9000}}});
  fx.player({{"club_uid", "westford"}});
  // The exact name key beats both a player and the higher reputation of Westford.
  fx.club({{"uid", "west"}, {"name", "West"}, {"reputation", int64_t{1}}});
  qv::sqlite::Connection db = fx.release();

  EXPECT_EQ(uids(search_clubs(db, "  zc TOWN ")), (std::vector<std::string>{"zc", "rovers"}));
  // SQL's lower() leaves the accent, so the short name is no exact match; a
  // club without a short name is not put after it for that.
  EXPECT_EQ(uids(search_clubs(db, "koln town")), (std::vector<std::string>{"koln-ath", "koln"}));
  EXPECT_EQ(uids(search_clubs(db, "WEST")), (std::vector<std::string>{"west", "westford"}));

  Result<std::vector<ClubHit>> zc = search_clubs(db, "zc town");
  ASSERT_TRUE(zc);
  EXPECT_EQ(to_json(zc->front()).dump(),
            R"({"uid":"zc","name":"Zeta Club","gender":"Female","reputation":null,"players":0})");
  EXPECT_EQ(
      to_json((*zc)[1]).dump(),
      R"({"uid":"rovers","name":"ZC Town Rovers","gender":null,"reputation":9000,"players":1})");
}

TEST(SearchClubs, AMatchingClubWithoutANameFailsTheSearch) {
  SnapshotFixture fx(":memory:");
  fx.club({{"uid", "named"}, {"name", "Northvale"}});
  // The name key is set by hand so that the search can still find a club whose name is NULL.
  fx.club({{"uid", "nameless"}, {"name", nullptr}, {"name_key", "southvale"}});
  qv::sqlite::Connection db = fx.release();
  EXPECT_EQ(uids(search_clubs(db, "north")), std::vector<std::string>{"named"});
  // "vale" is in both keys, so the nameless row is read and the good one is not returned alone.
  Result<std::vector<ClubHit>> failed = search_clubs(db, "vale");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
}

TEST(SquadTeams, LabelsByTheirLowestSlotThenByText) {
  SnapshotFixture fx(":memory:");
  const auto member = [&](const char* club, Cell label, Cell slot) {
    fx.player({{"club_uid", club}, {"team_label", std::move(label)}, {"team_slot", slot}});
  };
  // Both Reserves players lack a slot, so the label counts as 99 and comes last.
  member("c1", "Reserves", nullptr);
  member("c1", "U21", int64_t{1});
  member("c1", "First Team", int64_t{0});
  // U21 has slots 1 and 4 and is placed by the 1.
  member("c1", "U21", int64_t{4});
  member("c1", "Reserves", nullptr);
  // A player without a label adds no team, even in slot 0.
  member("c1", nullptr, int64_t{0});
  member("c2", "B", int64_t{2});
  member("c2", "A", int64_t{2});
  member("c2", "C", int64_t{3});
  // A has slots 2 and 5, so its lowest ties with B at 2 and the label decides.
  member("c2", "A", int64_t{5});
  qv::sqlite::Connection db = fx.release();
  EXPECT_EQ(*squad_teams(db, "c1"), (std::vector<std::string>{"First Team", "U21", "Reserves"}));
  EXPECT_EQ(*squad_teams(db, "c2"), (std::vector<std::string>{"A", "B", "C"}));
  // The uid is bound, not pasted into the SQL, so its quote does no harm.
  EXPECT_EQ(*squad_teams(db, "nobody's"), std::vector<std::string>());

  db.exec("ALTER TABLE players DROP COLUMN team_label");
  Result<std::vector<std::string>> without = squad_teams(db, "c1");
  ASSERT_TRUE(without) << without.error().text();
  EXPECT_EQ(*without, std::vector<std::string>());
}

}  // namespace
}  // namespace qv::host::query
