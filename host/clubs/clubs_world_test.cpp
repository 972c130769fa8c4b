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
#include "host/clubs/helpers.hpp"
#include "host/clubs/squad_analysis.hpp"
#include "host/clubs/squad_contracts.hpp"
#include "host/clubs/squad_needs.hpp"
#include "host/clubs/try_in_xi.hpp"
#include "host/clubs/xi_gain.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/query/needs_search.hpp"
#include "host/query/player_search.hpp"
#include "testing/world_import.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The spec's player count and seed also appear in the name passed to imported, so a change to one
// belongs in the other. Callers get a const reference to the run; a test that wants to alter
// tables goes through finished and works on a copy.
const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 3000;
  spec.world.seed = 12;  // its saved tactics include playable ones and some left out
  spec.importer = import::test::import_through_pipeline;
  return qv::e2e::imported("clubs-3000-12", spec);
}

// A copy of the imported snapshot, with `then` run on it.
fs::path finished(const std::string& name, const std::string& then = "") {
  // Statements in `then` change the copy and not the imported world. The connection is a temporary
  // that closes at the end of its statement, before the caller opens the returned path.
  const fs::path copy = qv::e2e::copy_snapshot(world(), name);
  if (!then.empty()) qv::sqlite::Connection(copy.string()).exec(then);
  return copy;
}

// Meant for count queries, which give exactly one row even on an empty table, so the result of
// step is not looked at.
int64_t count(qv::sqlite::Connection& db, const std::string& sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  stmt.step();
  return stmt.column_int(0);
}

// Runs the same list query on two copies of one world, one with the derived tables and one
// without, and expects equal replies. This holds the inline queries and the stored tables to the
// same numbers and the same order.
TEST(ClubsWorld, EveryClubWithPlayersUnderEverySortWithOrWithoutTheDerivedTables) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection derived(finished("clubs-derived").string());
  qv::sqlite::Connection bare(
      finished("clubs-bare", "DROP TABLE club_squads; DROP TABLE nation_names;").string());
  // Proves the drop took effect. With club_squads still there both connections would read the same
  // source and the comparison below would show nothing.
  ASSERT_EQ(count(bare, "SELECT count(*) FROM sqlite_master WHERE name = 'club_squads'"), 0);
  // The expected total comes straight from players, so a club row without players does not count
  // towards it.
  const int64_t clubs =
      count(derived, "SELECT count(DISTINCT club_uid) FROM players WHERE club_uid IS NOT NULL");
  ASSERT_GT(clubs, 10);
  // The index is cast to ClubSort, which relies on CLUB_SORT_NAMES standing in the order of the
  // enum.
  for (size_t sort = 0; sort < CLUB_SORT_NAMES.size(); ++sort)
    for (bool ascending : {false, true}) {
      ClubQuery query;
      query.sort = static_cast<ClubSort>(sort);
      query.ascending = ascending;
      // The limit has to be at least the number of clubs, or the page is cut short and the uid
      // count below falls under the total.
      query.limit = 500;
      Result<Json> with = list(derived, query);
      ASSERT_TRUE(with) << with.error().text();
      EXPECT_EQ((*with)["total"], clubs) << CLUB_SORT_NAMES[sort];
      std::set<std::string> uids;
      for (const Json& row : (*with)["rows"]) uids.insert(row["uid"].get<std::string>());
      // A set drops repeats, so a club listed twice in place of another makes this count too small
      // even when the total is right.
      EXPECT_EQ(int64_t(uids.size()), clubs) << CLUB_SORT_NAMES[sort];
      Result<Json> without = list(bare, query);
      ASSERT_TRUE(without) << without.error().text();
      // Whole replies are compared, so the order of the rows counts too, including that of clubs
      // equal under the sort.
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
    // A missing position becomes null here and is then refused by the string check, the same way
    // as a position of another type.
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
  // The id carries the tactic's index in the full saved list, not among the playable ones: with
  // tactic 0 left out and tactic 1 playable, the first id is "tactic:1".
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
  // The sizes are unsigned, so the check above must come first: it makes sure that taking 4 away
  // cannot wrap round. Three saved tactics with two playable give 6 expected ids, and 6 - 4 = 2 is
  // below 3.
  ASSERT_LT(expected.size() - 4, saved.tactics.size());

  // No formation is asked for, so the first option, here a saved tactic, has to be the chosen one.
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

// Checks the detail of the clubs in the manager's league one by one and remembers the one with the
// lowest XI score. The league's player with the highest ca is then tried in that weakest eleven,
// where he is expected to get a place.
TEST(ClubsWorld, EveryClubOfTheManagersLeagueHasItsDetailAndTheBestPlayerGetsIn) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection db = world().open();
  const SavedTactics saved = saved_tactics(db);
  ASSERT_TRUE(saved.manager_club_uid);
  // If the manager's club has no league, the comparison with NULL matches no club and the size
  // check below stops the test.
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
    // The three parts the light form leaves out are set to their light values in the full record;
    // whatever else differs is an error. leagueDepth is checked first because it is blanked
    // afterwards.
    Json full_json = *full, light_json = *light;
    EXPECT_TRUE(full_json["leagueDepth"].is_object());
    full_json["plan"] = nullptr;
    full_json["leagueDepth"] = nullptr;
    full_json["health"] = Json::array();
    EXPECT_EQ(light_json, full_json);

    ASSERT_EQ(full->xi.size(), 11u);
    // The map points into full->squad, so it is valid only while that result lives and its squad
    // is not changed.
    std::map<std::string, const SquadPlayer*> squad;
    for (const SquadPlayer& p : full->squad) squad[p.uid] = &p;
    std::set<std::string> seen;
    for (const Json& slot : full->xi)
      for (const char* role : {"starter", "backup"}) {
        if (slot[role].is_null()) continue;
        const std::string uid = slot[role]["uid"];
        // This has to be an ASSERT: for an unknown uid the operator[] below would insert a null
        // pointer and then read through it.
        ASSERT_TRUE(squad.contains(uid)) << uid;
        EXPECT_FALSE(squad[uid]->injured_until) << uid;
        EXPECT_FALSE(squad[uid]->loaned_out_to) << uid;
        // One set serves starters and backups of all slots, so a player may hold just one of the
        // 22 places.
        EXPECT_TRUE(seen.insert(uid).second) << uid;
      }
    if (club == *saved.manager_club_uid) {
      std::vector<std::string> ids;
      for (const FormationId& option : full->formations) ids.push_back(option.id);
      EXPECT_EQ(ids, expected_options(saved));
    }
    // A club without starters has no score and is passed over. On equal scores the club with the
    // lower uid stays, since the comparison is strict and the clubs come in uid order.
    if (full->xi_score && (!weakest || *full->xi_score < weakest->second))
      weakest = {club, *full->xi_score};
  }

  ASSERT_TRUE(weakest);
  // SQLite puts NULL last in a descending order, so a player with an unknown ca is not taken while
  // another has one. The uid settles ties, which keeps the choice the same from run to run.
  qv::sqlite::Statement best = db.prepare(
      "SELECT p.uid FROM players p JOIN clubs c ON c.uid = p.club_uid WHERE c.league = (SELECT "
      "league FROM clubs WHERE uid = ?1) ORDER BY p.ca DESC, p.uid LIMIT 1");
  best.bind(1, *saved.manager_club_uid);
  ASSERT_TRUE(best.step());
  Result<Json> tried = try_in_xi(db, weakest->first, std::nullopt, best.column_text(0));
  ASSERT_TRUE(tried) << tried.error().text();
  EXPECT_TRUE((*tried)["placed"].is_number()) << tried->dump();
}

std::optional<std::string> meta_game_date(qv::sqlite::Connection& db) {
  // The meta value is JSON text; json_extract with '$' takes the quotes off a string, so
  // "2027-08-15" in quotes comes back as the bare date.
  qv::sqlite::Statement stmt =
      db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
  if (!stmt.step()) return std::nullopt;
  return stmt.column_opt_text(0);
}

// Takes the squad views of one club in turn and holds each against figures worked out here from
// the detail record or from plain SQL: depth rows, needs, contract advice and the XI gain filter.
TEST(ClubsWorld, TheSquadViewsOfTheManagersClub) {
  ASSERT_EQ(world().status, 0) << world().err;
  qv::sqlite::Connection db(finished("clubs-squad").string());
  const SavedTactics saved = saved_tactics(db);
  ASSERT_TRUE(saved.manager_club_uid);
  const std::string club = *saved.manager_club_uid;
  const std::optional<std::string> today = meta_game_date(db);

  // The depth rows against the light detail with injured players kept.
  Result<squad::SquadAnalysis> analysis = squad::analysis(db, {club, std::nullopt});
  ASSERT_TRUE(analysis) << analysis.error().text();
  ClubDetailQuery kept;
  kept.uid = club;
  // The analysis chose its own formation; passing it on makes both sides count the same slots.
  kept.formation = analysis->formation;
  kept.leave_out_injured = false;
  kept.light = true;
  Result<ClubDetail> eleven = detail(db, kept);
  ASSERT_TRUE(eleven) << eleven.error().text();
  std::map<std::string, std::pair<int64_t, std::optional<int64_t>>> groups;
  for (const Json& slot : eleven->xi) {
    const auto group = squad::group_of(slot["position"].get<std::string>());
    ASSERT_TRUE(group);
    // The first slot of a group creates its entry with 0 slots and no level, and the bindings are
    // references that update it in place. Two slots of one group whose starters have ca 120 and
    // 110 end as 2 slots and level 110.
    auto& [slots, level] = groups[std::string(squad::POSITION_GROUPS[*group].label)];
    ++slots;
    // An empty slot, or a starter without a ca, still counts as a slot but leaves the level alone.
    if (!slot["starter"].is_null() && !slot["starter"]["ca"].is_null()) {
      const int64_t ca = slot["starter"]["ca"];
      if (!level || ca < *level) level = ca;
    }
  }
  ASSERT_EQ(analysis->depth.size(), groups.size());
  for (const squad::DepthRow& row : analysis->depth) {
    EXPECT_EQ(row.slots, groups[row.group].first) << row.group;
    EXPECT_EQ(row.starter_level, groups[row.group].second) << row.group;
  }

  // The needs in every mode; in "affordable" within the money, and never a
  // player at the club or one proposed twice.
  std::set<std::string> at_club;
  {
    // Goes by club_uid alone, so players in on loan are in the set and must not be proposed
    // either.
    qv::sqlite::Statement stmt = db.prepare("SELECT uid FROM players WHERE club_uid = ?1");
    stmt.bind(1, club);
    while (stmt.step()) at_club.insert(stmt.column_text(0));
  }
  for (squad::NeedMode mode :
       {squad::NeedMode::affordable, squad::NeedMode::wouldJoin, squad::NeedMode::any}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Result<squad::SquadNeeds> needs =
        squad::needs(db, club, std::nullopt, mode, today, query::needs_search);
    ASSERT_TRUE(needs) << needs.error().text();
    ASSERT_EQ(needs->slots.size(), 11u);
    // The set starts afresh for each mode: a player may be proposed under two modes, but not for
    // two slots of one.
    std::set<std::string> proposed;
    for (const squad::NeedSlot& slot : needs->slots) {
      if (!slot.best) continue;
      EXPECT_TRUE(proposed.insert(slot.best->uid).second) << slot.best->uid;
      EXPECT_FALSE(at_club.contains(slot.best->uid)) << slot.best->uid;
      if (mode != squad::NeedMode::affordable) continue;
      ASSERT_TRUE(slot.best->fee) << slot.best->uid;
      // A missing transfer budget counts as 0, so only a player with no fee passes then.
      EXPECT_LE(*slot.best->fee, needs->transfer_budget.value_or(0)) << slot.best->uid;
      if (needs->wage_room && slot.best->wage) {
        // Negative wage room is treated as 0: with room of -500 the highest wage allowed is 0. An
        // unknown wage or unknown room is not checked.
        EXPECT_LE(*slot.best->wage, std::max<int64_t>(*needs->wage_room, 0)) << slot.best->uid;
      }
    }
  }

  // Every own player once, no loanee in.
  Result<squad::ContractsAdvice> contracts = squad::contracts(db, club, std::nullopt, true);
  ASSERT_TRUE(contracts) << contracts.error().text();
  // Multisets keep repeats, so a player listed twice makes the comparison fail where plain sets
  // would hide it.
  std::multiset<std::string> listed;
  for (const squad::ContractAdvice& p : contracts->players) listed.insert(p.uid);
  std::multiset<std::string> own;
  {
    // Own players are those at the club and not on loan, plus those out on loan from it. A NULL
    // on_loan is read as not on loan.
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT uid FROM players WHERE (club_uid = ?1 AND coalesce(on_loan, 0) = 0) OR "
        "(loan_parent_uid = ?1 AND on_loan = 1)");
    stmt.bind(1, club);
    while (stmt.step()) own.insert(stmt.column_text(0));
  }
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(listed, own);
  EXPECT_TRUE(squad::contracts(db, club, std::nullopt, false));

  // The XI gain filter keeps only other clubs' players whose gain over the
  // XI compared with (injured players left out), worked out here, is above 0.
  ClubDetailQuery healthy = kept;
  // The filter below gets no formation, so the one copied from `kept` is dropped and both sides
  // use the club's default. The rest of the query, light included, stays.
  healthy.formation.reset();
  healthy.leave_out_injured = true;
  Result<ClubDetail> compared = detail(db, healthy);
  ASSERT_TRUE(compared);
  query::PlayerQuery search;
  search.filters.xi_fit = query::XiFit{club, std::nullopt};
  search.sort.field = query::SortField::roleScore;
  search.limit = 50;
  Result<query::PlayerPage> page =
      query::query_players(db, search, today, std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(page) << page.error().text();
  // Without this an empty page would pass, as the loop below would have nothing to check.
  EXPECT_GT(page->total, 0);
  for (const query::PlayerRow& row : page->rows) {
    // Both sides are optionals, so a player without a club differs from the club and passes.
    EXPECT_NE(row.club_uid, std::optional<std::string>(club)) << row.uid;
    qv::sqlite::Statement stmt =
        db.prepare("SELECT name, ca, attributes_json, positions_json FROM players WHERE uid = ?1");
    stmt.bind(1, row.uid);
    ASSERT_TRUE(stmt.step());
    const Candidate player{row.uid, stmt.column_opt_text(0), stmt.column_int_or_null(1),
                           json_numbers(stmt.column_opt_text(2)),
                           json_numbers(stmt.column_opt_text(3))};
    // The start value lies far below a real gain, so a player who fits no filled slot fails the
    // check on 0 below.
    double best = -999;
    for (const Json& slot : compared->xi) {
      // An empty slot has no starter's score to measure a gain against, so it takes no part.
      if (slot["starter"].is_null()) continue;
      const auto fit = fit_in(*roles::by_id(slot["roleId"].get<std::string>()),
                              slot["position"].get<std::string>(), player);
      // The fit's score goes in unrounded and only the best gain is rounded: a fit of 72.46 over a
      // starter at 70.1 gives 2.36, reported as 2.4.
      if (fit) best = std::max(best, fit->score - slot["starter"]["score"].get<double>());
    }
    // The rounded gain has to be above 0, so a gain of 0.04, which rounds to 0.0, is not enough to
    // be listed.
    EXPECT_GT(scores::round1(best), 0) << row.uid;
    // Under this filter role_score carries the gain over the XI.
    EXPECT_EQ(row.role_score, std::optional(scores::round1(best))) << row.uid;
  }
}

}  // namespace
}  // namespace qv::host::clubs
