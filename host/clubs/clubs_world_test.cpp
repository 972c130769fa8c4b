// The club list and the manager's saved tactics on a generated world imported
// as the app imports it: the host's pipeline with the built worker, its
// post-processing and finishing step.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/clubs/club_list.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/formations.hpp"
#include "host/clubs/try_in_xi.hpp"
#include "host/import/world_pipeline.hpp"
#include "testing/world_import.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 3000;
  spec.world.seed = 12;  // its saved tactics include playable ones and some left out
  spec.importer = import::test::import_through_pipeline;
  return qv::e2e::imported("clubs-3000-12", spec);
}

// A copy of the imported snapshot, with `then` run on it.
fs::path finished(const std::string& name, const std::string& then = "") {
  const fs::path copy = qv::e2e::copy_snapshot(world(), name);
  if (!then.empty()) qv::sqlite::Connection(copy.string()).exec(then);
  return copy;
}

int64_t count(qv::sqlite::Connection& db, const std::string& sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  stmt.step();
  return stmt.column_int(0);
}

TEST(ClubsWorld, EveryClubWithPlayersUnderEverySortWithOrWithoutTheDerivedTables) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection derived(finished("clubs-derived").string());
  qv::sqlite::Connection bare(
      finished("clubs-bare", "DROP TABLE club_squads; DROP TABLE nation_names;").string());
  ASSERT_EQ(count(bare, "SELECT count(*) FROM sqlite_master WHERE name = 'club_squads'"), 0);
  const int64_t clubs =
      count(derived, "SELECT count(DISTINCT club_uid) FROM players WHERE club_uid IS NOT NULL");
  ASSERT_GT(clubs, 10);
  for (size_t sort = 0; sort < CLUB_SORT_NAMES.size(); ++sort)
    for (bool ascending : {false, true}) {
      ClubQuery query;
      query.sort = static_cast<ClubSort>(sort);
      query.ascending = ascending;
      query.limit = 500;
      Result<Json> with = list(derived, query);
      ASSERT_TRUE(with) << with.error().text();
      EXPECT_EQ((*with)["total"], clubs) << CLUB_SORT_NAMES[sort];
      std::set<std::string> uids;
      for (const Json& row : (*with)["rows"]) uids.insert(row["uid"].get<std::string>());
      EXPECT_EQ(int64_t(uids.size()), clubs) << CLUB_SORT_NAMES[sort];
      Result<Json> without = list(bare, query);
      ASSERT_TRUE(without) << without.error().text();
      EXPECT_EQ(*with, *without) << CLUB_SORT_NAMES[sort] << " " << ascending;
    }
}

// What the slot rules accept, worked out from the stored tactic alone: eleven
// slots, each at one of the fifteen codes; no role plays the sweeper's code,
// so a sweeper slot's own role can never be accepted and it drops the tactic.
bool playable(const Json& tactic) {
  if (!tactic.is_object() || !tactic.contains("slots") || !tactic["slots"].is_array() ||
      tactic["slots"].size() != 11)
    return false;
  for (const Json& slot : tactic["slots"]) {
    if (!slot.is_object() || !slot.contains("ip") || !slot["ip"].is_object()) return false;
    const Json& position = slot["ip"].value("position", Json());
    if (!position.is_string()) return false;
    const std::string code = position.get<std::string>();
    if (code == "sw" ||
        std::find(POSITION_CODES.begin(), POSITION_CODES.end(), code) == POSITION_CODES.end())
      return false;
  }
  return true;
}

// The manager's playable saved tactics, then the four built-ins.
std::vector<std::string> expected_options(const SavedTactics& saved) {
  std::vector<std::string> expected;
  for (size_t i = 0; i < saved.tactics.size(); ++i)
    if (playable(saved.tactics[i])) expected.push_back("tactic:" + std::to_string(i));
  for (const char* built_in : {"4-3-3", "4-2-3-1", "4-4-2", "3-5-2"}) expected.push_back(built_in);
  return expected;
}

TEST(ClubsWorld, TheManagersClubOffersItsPlayableSavedTacticsFirst) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection db = world().open();
  const SavedTactics saved = saved_tactics(db);
  ASSERT_TRUE(saved.manager_club_uid);
  const std::vector<std::string> expected = expected_options(saved);
  // The seed gives both kinds: at least one offered and one left out.
  ASSERT_GT(expected.size(), 4u);
  ASSERT_LT(expected.size() - 4, saved.tactics.size());

  Result<FormationChoice> choice = formation_options(db, *saved.manager_club_uid, std::nullopt);
  ASSERT_TRUE(choice) << choice.error().text();
  std::vector<std::string> ids;
  for (const FormationOption& option : choice->options) {
    ids.push_back(option.id);
    EXPECT_EQ(option.slots.size(), 11u);
  }
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(choice->chosen, 0u);
}

TEST(ClubsWorld, EveryClubOfTheManagersLeagueHasItsDetailAndTheBestPlayerGetsIn) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection db = world().open();
  const SavedTactics saved = saved_tactics(db);
  ASSERT_TRUE(saved.manager_club_uid);
  qv::sqlite::Statement league_clubs = db.prepare(
      "SELECT uid FROM clubs WHERE league = (SELECT league FROM clubs WHERE uid = ?1) ORDER BY "
      "uid");
  league_clubs.bind(1, *saved.manager_club_uid);
  std::vector<std::string> clubs;
  while (league_clubs.step()) clubs.push_back(league_clubs.column_text(0));
  ASSERT_GT(clubs.size(), 1u);

  std::optional<std::pair<std::string, double>> weakest;
  for (const std::string& club : clubs) {
    SCOPED_TRACE(club);
    ClubDetailQuery query;
    query.uid = club;
    Result<ClubDetail> full = detail(db, query);
    ASSERT_TRUE(full) << full.error().text();
    query.light = true;
    Result<ClubDetail> light = detail(db, query);
    ASSERT_TRUE(light) << light.error().text();
    Json full_json = *full, light_json = *light;
    EXPECT_TRUE(full_json["leagueDepth"].is_object());
    full_json["plan"] = nullptr;
    full_json["leagueDepth"] = nullptr;
    full_json["health"] = Json::array();
    EXPECT_EQ(light_json, full_json);

    ASSERT_EQ(full->xi.size(), 11u);
    std::map<std::string, const SquadPlayer*> squad;
    for (const SquadPlayer& p : full->squad) squad[p.uid] = &p;
    std::set<std::string> seen;
    for (const Json& slot : full->xi)
      for (const char* role : {"starter", "backup"}) {
        if (slot[role].is_null()) continue;
        const std::string uid = slot[role]["uid"];
        ASSERT_TRUE(squad.contains(uid)) << uid;
        EXPECT_FALSE(squad[uid]->injured_until) << uid;
        EXPECT_FALSE(squad[uid]->loaned_out_to) << uid;
        EXPECT_TRUE(seen.insert(uid).second) << uid;
      }
    if (club == *saved.manager_club_uid) {
      std::vector<std::string> ids;
      for (const FormationId& option : full->formations) ids.push_back(option.id);
      EXPECT_EQ(ids, expected_options(saved));
    }
    if (full->xi_score && (!weakest || *full->xi_score < weakest->second))
      weakest = {club, *full->xi_score};
  }

  ASSERT_TRUE(weakest);
  qv::sqlite::Statement best = db.prepare(
      "SELECT p.uid FROM players p JOIN clubs c ON c.uid = p.club_uid WHERE c.league = (SELECT "
      "league FROM clubs WHERE uid = ?1) ORDER BY p.ca DESC, p.uid LIMIT 1");
  best.bind(1, *saved.manager_club_uid);
  ASSERT_TRUE(best.step());
  Result<Json> tried = try_in_xi(db, weakest->first, std::nullopt, best.column_text(0));
  ASSERT_TRUE(tried) << tried.error().text();
  EXPECT_TRUE((*tried)["placed"].is_number()) << tried->dump();
}

}  // namespace
}  // namespace qv::host::clubs
