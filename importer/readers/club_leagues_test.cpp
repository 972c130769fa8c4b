/*
 * Tests the name filter by itself, then the vote through club_leagues, and last the conversion to
 * and from a plain value. Most vote tests fill a World with clubs, competition names and a fake
 * save, and compare the whole label map, so a club that wrongly gains a league fails as surely as
 * one that loses it. Uids that are listed but never added play the clubs the save does not hold.
 * Failure cases are set up through the fake save's `failures` or a gender function that throws.
 */
#include "importer/readers/club_leagues.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using gamesave::ClubRecord;
using gamesave::Coded;
using gamesave::Fixture;
using gamesave::LeagueTable;

TEST(NotALeagueTest, Names) {
  struct Case {
    std::string name;
    bool excluded;
  };
  // One literal is split after \x87 because the A that follows would otherwise be read as another
  // hex digit. "Under23" is allowed since that pattern demands a hyphen or space, and "League U2"
  // since it lacks the second digit.
  const std::vector<Case> cases = {
      {"English Premier Division", false},
      {"Major League Soccer", false},
      {"Women's Super League", false},
      {"S\xc3\xbcper Lig", false},
      {"FA Cup", true},
      {"LEAGUE CUP", true},
      {"Supercup", true},
      {"Community Shield", true},
      {"Championship Play-Offs", true},
      {"National League Playoff", true},
      {"World Cup Qualification", true},
      {"UEFA Champions League", true},
      {"UEFA Europa Conference League", true},
      {"Copa Libertadores", true},
      {"Coppa Italia", true},
      {"TA\xc3\x87"
       "A DE PORTUGAL",
       true},
      {"Taca da Liga", true},
      {"KNVB Beker", true},
      {"DFB-Pokal", true},
      {"Club Friendlies", true},
      {"Premier League 2", true},
      {"Canadian Championship", true},
      {"U21 Premier League", true},
      {"Premier League u23", true},
      {"Liga U19-A", true},
      {"Menu21 League", false},  // u21 inside a longer word
      {"League u210", false},
      {"League U2", false},
      {"Liga U\xef\xbc\x92\xef\xbc\x91", true},  // full-width digits are digits
      {"Under-23 League", true},
      {"Under 21 Cup", true},
      {"Under23", false},
      {"Reserve League", true},
      {"Youth Alliance", true},
      {"Development League", true},
      {"Academy League", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(not_a_league(c.name), c.excluded);
  }
}

// `gender_code` is the raw value gender_of reads back: 0 is male, 1 female and 2 falls through to
// unknown.
ClubRecord club(int64_t uid, std::optional<int64_t> nation, int gender_code = 0) {
  ClubRecord c;
  c.uid = uid;
  c.nation_id = nation;
  c.gender = Coded{std::nullopt, gender_code};
  return c;
}

std::string gender_of(const ClubRecord& c) {
  if (c.gender.raw == 0) return "Male";
  if (c.gender.raw == 1) return "Female";
  return "Unknown";
}

// An empty uid makes a row without a club, which club_leagues has to leave out of the group.
LeagueTable table(int64_t competition, std::vector<std::optional<int64_t>> uids) {
  LeagueTable t;
  t.competition_id = competition;
  for (auto uid : uids) {
    gamesave::LeagueTableRow row;
    row.club_uid = uid;
    t.rows.push_back(row);
  }
  return t;
}

// Both slots default to 0, the only slot whose clubs the fixture step counts, so a test names
// slots only to have a side ignored.
Fixture fixture(std::optional<int64_t> competition, std::optional<int64_t> home,
                std::optional<int64_t> away, int home_slot = 0, int away_slot = 0) {
  Fixture f;
  f.competition_id = competition;
  f.home_club_uid = home;
  f.away_club_uid = away;
  f.home_team_slot = home_slot;
  f.away_team_slot = away_slot;
  return f;
}

// The inputs of one club_leagues call. leagues() reads them afresh each time, so a test can change
// a field and ask again.
struct World {
  std::unordered_map<int64_t, ClubRecord> clubs;
  CompetitionNames competitions;
  qv::testing::FakeSave save;

  void add(ClubRecord c) { clubs.emplace(c.uid, std::move(c)); }
  ClubLeagues leagues() { return club_leagues(save, clubs, competitions, gender_of); }
};

TEST(ClubLeaguesTest, NationMajorityOfEightyPerCent) {
  World w;
  for (int64_t uid = 1; uid <= 4; ++uid) w.add(club(uid, 10));
  w.add(club(5, 20));
  w.add(club(6, 20));
  w.competitions = {{100, {"Five", "Five League"}}, {200, {"Six", "Six League"}}};
  // 4 clubs of 5 share a nation; 4 of 6 do not. Unknown clubs are not counted.
  w.save.tables = {table(100, {1, 2, 3, 4, 5, 999, std::nullopt}), table(200, {1, 2, 3, 4, 5, 6})};
  // Club 5 plays in the competition that qualifies but belongs to another nation than its
  // majority, and club 6 appears only in the one that fails, so neither gets a label.
  const ClubLeagues got = w.leagues();
  EXPECT_EQ(got, (ClubLeagues{{1, "Five"}, {2, "Five"}, {3, "Five"}, {4, "Five"}}));

  // A single known club is 100 per cent.
  World single;
  single.add(club(1, 10));
  single.competitions = {{300, {"Solo", "Solo League"}}};
  single.save.tables = {table(300, {1, 77, 78})};
  EXPECT_EQ(single.leagues(), (ClubLeagues{{1, "Solo"}}));
}

TEST(ClubLeaguesTest, HeaviestVoteWinsFirstOnTies) {
  World w;
  for (int64_t uid = 1; uid <= 4; ++uid) w.add(club(uid, 10));
  w.competitions = {{1, {"Small", "Small League"}},
                    {2, {"Big", "Big League"}},
                    {3, {"Same", "Same League"}},
                    {4, {"Later", "Later League"}}};
  w.save.tables = {table(1, {1, 2}), table(2, {1, 3, 4}), table(3, {2, 4}), table(4, {2, 4})};
  // The tables weigh 2, 3, 2 and 2. Club 1 starts with Small and moves to Big, as 3 beats 2. Club
  // 2 meets three tables of weight 2 and keeps the first, Small. Club 4 has Big already when the
  // lighter ones come.
  EXPECT_EQ(w.leagues(), (ClubLeagues{{1, "Big"}, {2, "Small"}, {3, "Big"}, {4, "Big"}}));
}

TEST(ClubLeaguesTest, NamesAndGendersThatGiveNoLeague) {
  World w;
  w.add(club(1, 10, 0));
  w.add(club(2, 10, 1));
  w.add(club(3, 10, 2));  // unknown gender plays with the men
  w.add(club(4, 10, 1));
  w.competitions = {{1, {"Cup", "National Cup"}},
                    {2, {"WSL", "Women's Super League"}},
                    {3, {"Prem", "Premier Division"}},
                    {4, {"", "Nameless"}},
                    {6, {"Ladies", "Ladies League"}}};  // no "women": a men's league
  w.save.tables = {table(1, {1, 2, 3}), table(2, {1, 2, 3}), table(3, {1, 2, 3}),
                   table(4, {4}),       table(5, {4}),       table(6, {4})};
  // Club 4 ends without a league for three different reasons: competition 4 has no short name,
  // competition 5 has no entry at all, and competition 6 counts as a men's league while the club
  // is female.
  EXPECT_EQ(w.leagues(), (ClubLeagues{{1, "Prem"}, {2, "WSL"}, {3, "Prem"}}));
}

TEST(ClubLeaguesTest, FixturesFillInWhatTheTablesLeaveOut) {
  World w;
  for (int64_t uid = 1; uid <= 6; ++uid) w.add(club(uid, 10));
  w.competitions = {{1, {"Top", "Top League"}}, {2, {"Second", "Second League"}}};
  w.save.tables = {table(1, {1, 2})};
  w.save.fixture_records = {
      fixture(2, 1, 3),             // club 1 keeps the table's league
      fixture(2, 4, 3),             // a club met twice counts once
      fixture(2, 5, 6, 1, 2),       // other teams add nothing
      fixture(std::nullopt, 6, 5),  // no competition
      fixture(2, std::nullopt, 2),  // no home club; club 2 keeps Top
  };
  // Competition 2 gathers clubs 1, 3, 4 and 2, a weight of 4 against 2 for the table. Clubs 1 and
  // 2 keep Top all the same, and the fixtures only fill in 3 and 4.
  EXPECT_EQ(w.leagues(), (ClubLeagues{{1, "Top"}, {2, "Top"}, {3, "Second"}, {4, "Second"}}));
}

TEST(ClubLeaguesTest, ClashingShortNamesUseFullNames) {
  World w;
  w.add(club(1, 10));
  w.add(club(2, 20));
  w.add(club(3, 30));
  w.competitions = {{1, {"Premier League", "English Premier League"}},
                    {2, {"Premier League", "Welsh Premier League"}},
                    {3, {"MLS", "Major League Soccer"}}};
  // One club per table is a full majority, so all three competitions win. Two ids then share
  // "Premier League" and take full names, while "MLS" has one id and stays short.
  w.save.tables = {table(1, {1}), table(2, {2}), table(3, {3})};
  EXPECT_EQ(w.leagues(),
            (ClubLeagues{{1, "English Premier League"}, {2, "Welsh Premier League"}, {3, "MLS"}}));
}

TEST(ClubLeaguesTest, StepFailures) {
  World w;
  w.add(club(1, 10));
  w.competitions = {{1, {"Top", "Top League"}}};
  w.save.tables = {table(1, {1})};
  w.save.fixture_records = {fixture(1, 1, 2)};

  // The tables fail, the fixtures find a league: no failure.
  w.save.failures = {{"league_tables", "tables damaged"}};
  EXPECT_EQ(w.leagues(), (ClubLeagues{{1, "Top"}}));
  // The fixtures fail after the tables found a league.
  w.save.failures = {{"fixtures", "fixtures damaged"}};
  EXPECT_EQ(w.leagues(), (ClubLeagues{{1, "Top"}}));

  w.save.failures = {{"league_tables", "tables damaged"}, {"fixtures", "fixtures damaged"}};
  try {
    w.leagues();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "tables: tables damaged; fixtures: fixtures damaged");
  }
  w.save.failures = {{"league_tables", "tables damaged"}};
  // With no fixtures the second step succeeds but finds nothing, so the message holds the one
  // failure and no separator.
  w.save.fixture_records.clear();
  try {
    w.leagues();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "tables: tables damaged");
  }

  // An error while voting is the step's failure too.
  w.save.failures.clear();
  w.save.fixture_records = {fixture(1, 1, 2)};
  // Gender is asked only after a competition has passed the name and nation checks. The table from
  // above and the fixture set here both get that far, so both steps fail.
  const ClubGender broken = [](const ClubRecord&) -> std::string {
    throw std::runtime_error("no gender");
  };
  try {
    club_leagues(w.save, w.clubs, w.competitions, broken);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "tables: no gender; fixtures: no gender");
  }

  // Nothing found and nothing failed: empty, no error.
  w.competitions.clear();
  EXPECT_TRUE(w.leagues().empty());
}

TEST(ClubLeaguesTest, PlainValueRoundTrip) {
  const ClubLeagues leagues{{5, "MLS"}, {2002000001, "Premier League"}};
  const json::Value v = to_value(leagues);
  // The writer turns integer keys into JSON strings, but `v` itself still holds integers, which is
  // why the conversion back from it succeeds.
  EXPECT_EQ(json::write(v), "{\"5\": \"MLS\", \"2002000001\": \"Premier League\"}");
  EXPECT_EQ(club_leagues_from_value(v), leagues);
  EXPECT_TRUE(club_leagues_from_value(json::Map{}).empty());
  EXPECT_THROW(club_leagues_from_value(json::List{}), TypeError);
  json::Map bad;
  // The key is text that merely looks like a number, and it must be refused, not parsed.
  bad.push_back("5", "MLS");
  EXPECT_THROW(club_leagues_from_value(bad), TypeError);
}

}  // namespace
}  // namespace qv::importer
