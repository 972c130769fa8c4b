// The club list and the manager's saved tactics on a generated world imported
// as the app imports it: the host's pipeline with the built worker, its
// post-processing and finishing step.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/clubs/club_list.hpp"
#include "host/clubs/formations.hpp"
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

TEST(ClubsWorld, TheManagersClubOffersItsPlayableSavedTacticsFirst) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection db = world().open();
  const SavedTactics saved = saved_tactics(db);
  ASSERT_TRUE(saved.manager_club_uid);
  std::vector<std::string> expected;
  for (size_t i = 0; i < saved.tactics.size(); ++i)
    if (playable(saved.tactics[i])) expected.push_back("tactic:" + std::to_string(i));
  // The seed gives both kinds: at least one offered and one left out.
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), saved.tactics.size());
  for (const char* built_in : {"4-3-3", "4-2-3-1", "4-4-2", "3-5-2"}) expected.push_back(built_in);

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

}  // namespace
}  // namespace qv::host::clubs
