// The three role commands through the dispatcher, on hand-made snapshots.
#include <gtest/gtest.h>

#include <string>

#include "host/models/roles.hpp"
#include "host/models/roles_commands.hpp"
#include "host/models/roles_similar.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::roles {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Every listed attribute at `value`, as attributes_json text.
std::string attributes_at(double value, const Json& changes = Json::object()) {
  Json out = Json::object();
  // With every attribute at one value the weighted mean is that value whatever the weights, so a
  // level of 10 gives each role a raw fit of 5 x 10 = 50. The expected scores below rest on this.
  for (std::string_view name : PLAYER_ATTRIBUTES) out[std::string(name)] = value;
  // Runs after the fill so that a changed attribute replaces the flat value.
  for (const auto& [k, v] : changes.items()) out[k] = v;
  return out.dump();
}

// The weight store is shared by the whole process, so an override put by one test would change the
// scores of the next. Clearing it in a destructor also covers a test that leaves early through a
// failed ASSERT.
struct StoreGuard {
  ~StoreGuard() { role_weights::clear(); }
};

// Shared set-up for the command tests: rows go in through fixture(), activate() hands the finished
// file to the harness, and call() or reply() then sends commands by name with JSON arguments. Rows
// must be added before activate(), because it closes the fixture.
class RoleCommandsTest : public ::testing::Test {
 protected:
  // Wraps the models service the harness already has, so the role commands are answered by the
  // code under test and the others are still forwarded.
  RoleCommandsTest() { harness_.use(std::make_shared<RoleCommands>(harness_.services().models)); }

  // Creates the snapshot file on first use, in the harness's own data folder, and returns the same
  // fixture afterwards so that rows can be added in several steps.
  SnapshotFixture& fixture() {
    if (!fixture_)
      fixture_ = std::make_unique<SnapshotFixture>(harness_.data_folder() / "f.sqlite");
    return *fixture_;
  }
  // Needs an earlier fixture() call, since the pointer is null until then. The file is closed
  // before the harness takes it over, so no writer still holds it.
  void activate() {
    fixture_->close();
    harness_.add_snapshot(fixture_->file());
  }
  CommandOutcome call(std::string_view name, const Json& args) {
    return harness_.call(name, args.dump());
  }
  // For commands that should succeed. A failure is recorded without ending the test, and JSON null
  // is returned because there is no reply to parse.
  Json reply(std::string_view name, const Json& args) {
    CommandOutcome outcome = call(name, args);
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  static Json error(std::string_view code, std::string_view message) {
    return Json{{"code", code}, {"message", message}};
  }

  CommandHarness harness_;
  // Declared after harness_, so it is destroyed first, while the harness that owns its data folder
  // still exists.
  std::unique_ptr<SnapshotFixture> fixture_;
};

// ---- player_roles

TEST_F(RoleCommandsTest, PlayerRolesGrowsTowardsPotentialByAge) {
  // Pairs of players sit on either side of the age where growth ends: 26 and 27 for outfielders,
  // 28 and 29 for goalkeepers, who count as two years younger. Familiarity 16 at gk is enough to
  // count as a goalkeeper, which takes 15.
  const std::string gk_attributes = R"({"handling": 12, "pace": 12, "dirtiness": 12})";
  const std::string outfield = R"({"passing": 12, "pace": 12})";
  fixture()
      .player({{"uid", "gk28"},
               {"age", 28},
               {"ca", 120},
               {"pa", 150},
               {"positions_json", R"({"gk": 16})"},
               {"attributes_json", gk_attributes}})
      .player({{"uid", "gk29"},
               {"age", 29},
               {"ca", 120},
               {"pa", 150},
               {"positions_json", R"({"gk": 16})"},
               {"attributes_json", gk_attributes}})
      .player(
          {{"uid", "o26"}, {"age", 26}, {"ca", 120}, {"pa", 150}, {"attributes_json", outfield}})
      .player(
          {{"uid", "o27"}, {"age", 27}, {"ca", 120}, {"pa", 150}, {"attributes_json", outfield}})
      .player(
          {{"uid", "same"}, {"age", 19}, {"ca", 130}, {"pa", 130}, {"attributes_json", outfield}})
      .player({{"uid", "ageless"}, {"ca", 100}, {"pa", 150}, {"attributes_json", outfield}})
      .player({{"uid", "bare"}, {"age", 30}});
  activate();

  struct Case {
    const char* uid;
    Json projected;
    bool at_potential;
  };
  // For gk28 the potential ratio is 150 / 120 = 1.25, so growth is 1 + 0.25 x 0.15 = 1.0375 and
  // handling becomes 12 x 1.0375 = 12.45, rounded to 12.5. Pace for o26 gets a quarter of that
  // growth: 12 x 1.009375 = 12.1125, rounded to 12.1. Dirtiness stays at 12 even where handling
  // grows. The names stand in byte order, as the attribute map gives them.
  const Case cases[] = {
      // Adjusted age 26: share 0.15, growth 1.0375; physical share 0 at 28.
      {"gk28", {{"dirtiness", 12.0}, {"handling", 12.5}, {"pace", 12.0}}, false},
      {"gk29", {{"dirtiness", 12}, {"handling", 12}, {"pace", 12}}, true},
      // Share 0.15; the physical share at 26 is 0.25.
      {"o26", {{"pace", 12.1}, {"passing", 12.5}}, false},
      {"o27", {{"pace", 12}, {"passing", 12}}, true},
      {"same", {{"pace", 12}, {"passing", 12}}, true},
      // No age: shares 0.5, growth 1.25.
      {"ageless", {{"pace", 13.5}, {"passing", 15.0}}, false},
      {"bare", Json::object(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    Json out = reply("player_roles", {{"uid", c.uid}});
    EXPECT_EQ(out["projected"], c.projected);
    // atPotential is true exactly for the cases whose attributes come back unchanged, which
    // includes the player with no attributes at all.
    EXPECT_EQ(out["atPotential"], c.at_potential);
  }
  Json bare = reply("player_roles", {{"uid", "bare"}});
  // Without attributes no role has a raw fit, so the list is empty and the command still succeeds.
  EXPECT_EQ(bare["roles"], Json::array());
}

// Equal ca and pa leave the attributes unchanged, and flat attributes give each role the same
// score. That leaves table order as the only thing that can rank the roles.
TEST_F(RoleCommandsTest, PlayerRolesReplyAndErrors) {
  fixture().player({{"uid", "7"},
                    {"age", 30},
                    {"ca", 120},
                    {"pa", 120},
                    {"attributes_json", attributes_at(10)}});
  activate();
  Json out = reply("player_roles", {{"uid", "7"}});
  // Collects the keys in the order the reply holds them, so this checks the order of the fields as
  // well as their names.
  std::vector<std::string> keys;
  for (const auto& [k, v] : out.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"roles", "projected", "atPotential"}));
  // An ASSERT, because the next lines read the first entry, which must exist.
  ASSERT_EQ(out["roles"].size(), 79u);
  const Json& first = out["roles"][0];
  keys.clear();
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "role", "phase", "group", "familiarity", "fit",
                                            "score", "potentialScore"}));
  // No positions: factor 1.0 and no familiarity for every role.
  for (const Json& fit : out["roles"]) {
    EXPECT_TRUE(fit["familiarity"].is_null());
    EXPECT_EQ(fit["score"], fit["fit"]);
  }
  EXPECT_EQ(first["id"], "BallPlayingGoalkeeper");  // all equal: table order
  EXPECT_EQ(first["phase"], "inPossession");

  // An unknown player is an error with a code and a message, while a uid of the wrong type is
  // refused as plain text when the arguments are read.
  CommandOutcome missing = call("player_roles", {{"uid", "8"}});
  ASSERT_EQ(missing.kind, CommandOutcome::Kind::error) << missing;
  EXPECT_EQ(missing.error, error("NOT_FOUND", "That player is not in this snapshot"));
  CommandOutcome number = call("player_roles", {{"uid", 7}});
  ASSERT_EQ(number.kind, CommandOutcome::Kind::text) << number;
  EXPECT_EQ(number.text,
            "invalid args `uid` for command `player_roles`: invalid type: integer `7`, expected "
            "a string");
}

// ---- squad_benchmarks

Json role_entry(const Json& benchmarks, std::string_view id) {
  for (const Json& role : benchmarks["roles"])
    if (role["id"] == id) return role;
  // Becomes JSON null when the club has no entry for the role, so a comparison with an expected
  // object fails instead of ending the run.
  return nullptr;
}

// Each club isolates one rule: c1 the familiarity limit of 15 and its factor, c2 a lone player, c3
// more than three players, and c4 a tie beside a player without positions. Playing only at dc
// keeps the lists to the roles that have that position.
TEST_F(RoleCommandsTest, SquadBenchmarksCountFamiliarPlayers) {
  StoreGuard guard;
  auto add = [&](const char* uid, const char* club, int dc, double level,
                 std::optional<std::string> club_name = std::nullopt) {
    Row row{{"uid", uid},
            {"club_uid", club},
            {"positions_json", Json{{"dc", dc}}.dump()},
            {"attributes_json", attributes_at(level)}};
    // Set only when given, so a14 carries no club name and c1 must get its name from another of
    // its players.
    if (club_name) row.set("club_name", *club_name);
    fixture().player(row);
  };
  add("a14", "c1", 14, 20);  // not counted, however good
  add("a15", "c1", 15, 10, "Club One");
  add("a18", "c1", 18, 10, "Club One");
  add("solo", "c2", 20, 12, "Club Two");
  add("f10", "c3", 20, 10);
  add("f11", "c3", 20, 11);
  add("f13", "c3", 20, 13);
  add("f12", "c3", 20, 12);
  add("tie1", "c4", 20, 10);
  add("tie2", "c4", 20, 10);
  // With attributes at 20 and the factor 1.0 that best_roles gives an empty position map, this
  // player would score 100 and lead the club if counted.
  fixture().player({{"uid", "nopos"}, {"club_uid", "c4"}, {"attributes_json", attributes_at(20)}});
  activate();

  Json c1 = reply("squad_benchmarks", {{"clubUid", "c1"}});
  EXPECT_EQ(c1["clubName"], "Club One");
  // Familiarity 18 gives a18 the full 50, and 15 gives a15 the factor 0.95, so 47.5. The level is
  // their mean, 48.75, rounded to 48.8. Counting a14 would have made 20 x 5 x 0.85 = 85 the best.
  EXPECT_EQ(role_entry(c1, "CentralDefender"), (Json{{"id", "CentralDefender"},
                                                     {"best", 50.0},
                                                     {"bestUid", "a18"},
                                                     {"bestName", "Player a18"},
                                                     {"second", 47.5},
                                                     {"level", 48.8},
                                                     {"count", 2}}));
  EXPECT_EQ(c1["roles"].size(), 12u);                      // the centre-back roles alone
  EXPECT_EQ(c1["roles"][0]["id"], "BallPlayingDefender");  // table order

  Json c2 = reply("squad_benchmarks", {{"clubUid", "c2"}});
  Json solo = role_entry(c2, "CentralDefender");
  // One familiar player leaves no second score, and the level is then that player's own score, 12
  // x 5 = 60.
  EXPECT_TRUE(solo["second"].is_null());
  EXPECT_EQ(solo["level"], solo["best"]);
  EXPECT_EQ(solo["best"], 60.0);

  Json c3 = role_entry(reply("squad_benchmarks", {{"clubUid", "c3"}}), "CentralDefender");
  EXPECT_EQ(c3["best"], 65.0);
  EXPECT_EQ(c3["bestUid"], "f13");
  EXPECT_EQ(c3["second"], 60.0);
  // Just the best three make up the level: taking in the fourth score, 50, would give 57.5. The
  // count still covers all four.
  EXPECT_EQ(c3["level"], 60.0);  // 65, 60 and 55
  EXPECT_EQ(c3["count"], 4);

  Json c4 = reply("squad_benchmarks", {{"clubUid", "c4"}});
  EXPECT_TRUE(c4["clubName"].is_null());
  Json tie = role_entry(c4, "CentralDefender");
  EXPECT_EQ(tie["bestUid"], "tie1");
  EXPECT_EQ(tie["second"], tie["best"]);
  EXPECT_EQ(tie["count"], 2);  // the player without positions counts for nothing

  // A club that no player belongs to is not an error: the reply repeats the uid with a null name
  // and no roles.
  EXPECT_EQ(reply("squad_benchmarks", {{"clubUid", "none"}}),
            (Json{{"clubUid", "none"}, {"clubName", nullptr}, {"roles", Json::array()}}));

  // Replaces the role's weights with a single attribute at weight 5. The solo player has 12
  // everywhere, so the weight divides out and the best stays 60; a sum not divided by the total
  // weight would move it.
  role_weights::put(role_weights::Kind::player, "CentralDefender",
                    std::make_shared<const WeightList>(WeightList{{"pace", 5}}));
  Json after = role_entry(reply("squad_benchmarks", {{"clubUid", "c2"}}), "CentralDefender");
  EXPECT_EQ(after["best"], 60.0);
  fixture_.reset();
}

// ---- similar_players

// The role's weights for these tests: five attributes that grow alike.
void controlled_weights() {
  // The weights add up to 13. The override outlives this call, so each test that uses it holds a
  // StoreGuard.
  role_weights::put(
      role_weights::Kind::player, "CentralMidfielder",
      std::make_shared<const WeightList>(WeightList{
          {"passing", 3}, {"vision", 3}, {"first_touch", 3}, {"decisions", 2}, {"technique", 2}}));
}

std::string profile(double passing, double vision, double first_touch, double decisions,
                    double technique) {
  // Holds just the attributes that controlled_weights puts in force, which is enough for
  // CentralMidfielder to have a fit, since a fit needs each weighted attribute.
  return Json{{"passing", passing},
              {"vision", vision},
              {"first_touch", first_touch},
              {"decisions", decisions},
              {"technique", technique}}
      .dump();
}

Json query(Json fields) {
  Json q{{"uid", "ref"}, {"role", "CentralMidfielder"}};
  // Given fields replace the default uid and role or are added beside them, unknown names
  // included. For query({}) the argument is JSON null, which has no items, so the defaults stand
  // alone.
  for (const auto& [k, v] : fields.items()) q[k] = v;
  return Json{{"query", q}};
}

// Keeps the order of the rows, which is the ranking.
std::vector<std::string> uids(const Json& result) {
  std::vector<std::string> out;
  for (const Json& row : result["rows"]) out.push_back(row["uid"].get<std::string>());
  return out;
}

// Most candidates copy the reference's profile and differ from it in one respect, so a missing row
// points to a single filter. The reference has CA 140, age 24 and club home.
TEST_F(RoleCommandsTest, SimilarPlayersStyleLevelAndFilters) {
  StoreGuard guard;
  controlled_weights();
  auto add = [&](const char* uid, std::string attributes, int mc, Row extra = {}) {
    Row row{{"uid", uid},
            {"positions_json", Json{{"mc", mc}}.dump()},
            {"attributes_json", std::move(attributes)},
            {"age", 24},
            {"ca", 140}};
    // Applied last, so an extra cell overrides a default such as the age or CA; a null age makes
    // the player ageless.
    for (auto& [k, v] : extra.cells) row.set(k, v);
    fixture().player(row);
  };
  add("ref", profile(16, 14, 12, 10, 8), 20, {{"club_uid", "home"}});
  add("same", profile(16, 14, 12, 10, 8), 20);
  add("shift", profile(12, 10, 8, 6, 4), 20);
  add("opposite", profile(8, 10, 12, 14, 16), 20);
  add("at12", profile(16, 14, 12, 10, 8), 12);
  add("at11", profile(16, 14, 12, 10, 8), 11);
  add("mate", profile(16, 14, 12, 10, 8), 20, {{"club_uid", "home"}});
  add("ca129", profile(16, 14, 12, 10, 8), 20, {{"ca", 129}});
  add("ca150", profile(16, 14, 12, 10, 8), 20, {{"ca", 150}});
  add("ageless", profile(16, 14, 12, 10, 8), 20, {{"age", nullptr}});
  add("woman", profile(16, 14, 12, 10, 8), 20, {{"gender", "Female"}});
  activate();

  Json all = reply("similar_players", query({{"minStyle", 0}}));
  EXPECT_EQ(all["roleId"], "CentralMidfielder");
  EXPECT_EQ(all["role"], "Central Midfielder");
  EXPECT_EQ(all["phase"], "inPossession");
  EXPECT_EQ(all["referenceCa"], 140);
  EXPECT_EQ(all["referenceScore"], 62.3);  // 5 x 162 / 13
  std::map<std::string, Json> by_uid;
  for (const Json& row : all["rows"]) by_uid[row["uid"].get<std::string>()] = row;
  // Familiarity 11 at mc is too low to be listed, while at12 below is listed with its score
  // reduced.
  EXPECT_EQ(by_uid.count("at11"), 0u);
  EXPECT_EQ(by_uid.count("woman"), 0u);
  EXPECT_EQ(by_uid["same"]["style"], 100.0);
  EXPECT_EQ(by_uid["same"]["level"], 100.0);
  // Each attribute is 4 below the reference's, so the shape is the same and the style is full:
  // style ignores the overall level.
  EXPECT_EQ(by_uid["shift"]["style"], 100.0);
  // Each value is 24 minus the reference's, a perfect negative correlation, which gives style 0.
  EXPECT_EQ(by_uid["opposite"]["style"], 0.0);
  EXPECT_EQ(by_uid["at12"]["score"], 53.0);  // x 0.85
  // The level is the score as a percentage of the reference's. It cannot come from the two rounded
  // scores, as 53.0 / 62.3 would round to 85.1.
  EXPECT_EQ(by_uid["at12"]["level"], 85.0);
  std::vector<std::string> keys;
  for (const auto& [k, v] : by_uid["same"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"uid", "name", "age", "clubName", "nation", "positions",
                                            "ca", "pa", "fee", "level", "style", "score"}));
  for (const Json& row : all["rows"])
    for (const char* key : {"level", "style", "score"}) EXPECT_TRUE(row[key].is_number());

  // The default 75: the opposite profile is left out; 100 passes a minimum of 100.
  EXPECT_EQ(uids(reply("similar_players", query({}))).size(), by_uid.size() - 1);
  // The minimum is inclusive, and all the listed players but the opposite one have style 100, so
  // the count matches that of the default.
  EXPECT_EQ(uids(reply("similar_players", query({{"minStyle", 100}}))).size(), by_uid.size() - 1);

  // Gathers the uids into a set, as these checks ask whether a player is listed and not where.
  auto listed = [&](Json fields) {
    std::vector<std::string> got = uids(reply("similar_players", query(std::move(fields))));
    return std::set<std::string>(got.begin(), got.end());
  };
  // The window is 130 to 150 around the reference's 140, ends included, so 150 stays and 129 goes.
  EXPECT_EQ(listed({{"caWithin", 10}}).count("ca150"), 1u);
  EXPECT_EQ(listed({{"caWithin", 10}}).count("ca129"), 0u);
  EXPECT_EQ(listed({{"caAtLeast", true}}).count("ca129"), 0u);
  // An unknown age does not pass an age limit.
  EXPECT_EQ(listed({{"maxAge", 30}}).count("ageless"), 0u);
  EXPECT_EQ(listed({{"maxAge", 30}}).count("same"), 1u);
  EXPECT_EQ(listed({{"excludeSameClub", true}}).count("mate"), 0u);
  EXPECT_EQ(listed({{"excludeSameClub", true}}).count("same"), 1u);  // clubless: never left out
}

// Covers two kinds of refusal: errors with a code for a query that reads well but cannot be
// answered, and plain text for arguments that do not fit the query's structure.
TEST_F(RoleCommandsTest, SimilarPlayersRefusals) {
  StoreGuard guard;
  controlled_weights();
  fixture()
      .player({{"uid", "ref"},
               {"positions_json", R"({"mc": 20})"},
               {"attributes_json", profile(16, 14, 12, 10, 8)}})
      .player({{"uid", "zero"},
               {"positions_json", R"({"mc": 20})"},
               {"attributes_json", profile(0, 0, 0, 0, 0)}})
      .player({{"uid", "empty"}, {"attributes_json", "{}"}});
  activate();
  struct Case {
    Json args;
    Json error;
  };
  // The first case is wrong in both uid and role and expects the player error, which fixes the
  // order of the checks. A role must be given by its id, so the display name is refused. All-zero
  // attributes are refused like missing ones: a reference score of 0 leaves nothing to measure a
  // level against.
  const Case cases[] = {
      {Json{{"query", {{"uid", "nobody"}, {"role", "bad"}}}},
       error("NOT_FOUND", "That player is not in this snapshot")},
      {query({{"role", ""}}), error("INVALID_QUERY", "Unknown role ")},
      {query({{"role", "Central Midfielder"}}),
       error("INVALID_QUERY", "Unknown role Central Midfielder")},
      {Json{{"query", {{"uid", "zero"}, {"role", "CentralMidfielder"}}}},
       error("NOT_FOUND", "This player has no attributes to compare")},
      {Json{{"query", {{"uid", "empty"}}}},
       error("NOT_FOUND", "This player has no attributes to compare")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    CommandOutcome outcome = call("similar_players", c.args);
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::error) << outcome;
    EXPECT_EQ(outcome.error, c.error);
  }
  const std::string prefix = "invalid args `query` for command `similar_players`: ";
  const std::pair<Json, std::string> bad_args[] = {
      {query({{"colour", 1}}), "unknown field `colour`"},
      {query({{"atPotential", nullptr}}), "invalid type: null, expected a boolean"},
      {query({{"maxAge", 2.5}}),
       "invalid type: floating point `2.5`, expected a signed 64-bit integer"},
      {Json{{"query", "ref"}}, "invalid type: string \"ref\", expected struct SimilarQuery"},
  };
  for (const auto& [args, inner] : bad_args) {
    CommandOutcome outcome = call("similar_players", args);
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::text) << outcome;
    // Passes when the text starts with the expected words, so whatever follows them is left open.
    EXPECT_EQ(outcome.text.rfind(prefix + inner, 0), 0u) << outcome.text;
  }
}

// One snapshot serves two checks: flat profiles compared now and at potential, and a candidate
// list longer than the 200 rows a reply holds.
TEST_F(RoleCommandsTest, SimilarPlayersAtPotentialAndTheCut) {
  StoreGuard guard;
  controlled_weights();
  // Flat profiles: 13 and 12 grow by 1.2 to 15.6 and 14.4, whose weighted
  // means are inexact.
  auto young = [&](const char* uid, std::string attributes) {
    fixture().player({{"uid", uid},
                      {"positions_json", R"({"mc": 20})"},
                      {"age", 19},
                      {"ca", 100},
                      {"pa", 120},
                      {"attributes_json", std::move(attributes)}});
  };
  young("ref", profile(13, 13, 13, 13, 13));
  young("flat", profile(12, 12, 12, 12, 12));
  young("varied", profile(15, 12, 9, 6, 3));
  // 205 more, close to a varied reference, outside the CA window above.
  for (int i = 0; i < 205; ++i)
    fixture().player({{"uid", "c" + std::to_string(i)},
                      {"positions_json", R"({"mc": 20})"},
                      {"ca", 90},
                      {"attributes_json", profile(16, 14, 12, 10, 8 + i * 0.01)}});
  fixture().player({{"uid", "vref"},
                    {"positions_json", R"({"mc": 20})"},
                    {"attributes_json", profile(16, 14, 12, 10, 8)}});
  activate();

  for (bool potential : {false, true}) {
    SCOPED_TRACE(potential);
    // A window of 0 keeps only players whose stored CA equals the reference's 100. That holds back
    // the 205 players at 90, which could otherwise push the style 0 row out of the reply.
    Json out = reply("similar_players",
                     query({{"minStyle", 0}, {"atPotential", potential}, {"caWithin", 0}}));
    std::map<std::string, Json> by_uid;
    for (const Json& row : out["rows"]) by_uid[row["uid"].get<std::string>()] = row;
    EXPECT_EQ(by_uid["flat"]["style"], 100.0);
    // A flat reference has no shape to correlate with: another flat profile counts as a full match
    // and a varied one as none.
    EXPECT_EQ(by_uid["varied"]["style"], 0.0);
    EXPECT_EQ(out["referenceCa"], 100);  // stored, also at potential
    // At potential 13 becomes 15.6, and 5 x 15.6 = 78; the flat player's 12 becomes 14.4 and
    // scores 72.
    EXPECT_EQ(out["referenceScore"], potential ? 78.0 : 65.0);
    EXPECT_EQ(by_uid["flat"]["score"], potential ? 72.0 : 60.0);
  }

  Json cut =
      reply("similar_players",
            Json{{"query", {{"uid", "vref"}, {"role", "CentralMidfielder"}, {"minStyle", 0}}}});
  ASSERT_EQ(cut["rows"].size(), 200u);
  // Checks neighbours only, asking that no row ranks before the one above it. Rows that rank equal
  // may therefore stand in either order.
  for (size_t i = 1; i < cut["rows"].size(); ++i)
    EXPECT_FALSE(ranks_before(cut["rows"][i]["style"], cut["rows"][i]["level"],
                              cut["rows"][i - 1]["style"], cut["rows"][i - 1]["level"]));
}

TEST(SimilarOrder, LevelCountsUpTo100ThenBreaksTies) {
  // The arguments are one row's style and level, then the other's. With levels capped at 100 the
  // sums are 181 and 180; uncapped, the second row would have 200.
  EXPECT_TRUE(ranks_before(81, 100, 80, 120));
  EXPECT_TRUE(ranks_before(80, 120, 80, 100));
  // Equal rows do not rank before each other, as a sort's comparison requires.
  EXPECT_FALSE(ranks_before(80, 100, 80, 100));
  EXPECT_TRUE(ranks_before(90, 50, 80, 59.9));
}

TEST(Style, WeightedCorrelation) {
  const WeightList w = {{"a", 3}, {"b", 3}, {"c", 2}, {"d", 2}};
  const AttributeMap ref = {{"a", 16}, {"b", 14}, {"c", 12}, {"d", 10}};
  // Adding 1 to each value keeps the correlation at 1, so the style is 100. The next profile is 26
  // minus each reference value and gives 0, and a flat one against a varied reference also gives
  // 0.
  EXPECT_EQ(style(w, ref, {{"a", 17}, {"b", 15}, {"c", 13}, {"d", 11}}), 100.0);
  EXPECT_EQ(style(w, ref, {{"a", 10}, {"b", 12}, {"c", 14}, {"d", 16}}), 0.0);
  EXPECT_EQ(style(w, ref, {{"a", 9}, {"b", 9}, {"c", 9}, {"d", 9}}), 0.0);
  // Weighted means of 15.6 and 14.4 over these weights are inexact.
  const WeightList five = {{"a", 3}, {"b", 3}, {"c", 3}, {"d", 2}, {"e", 2}};
  auto flat = [](double v) {
    return AttributeMap{{"a", v}, {"b", v}, {"c", v}, {"d", v}, {"e", v}};
  };
  // Rounding in the mean can leave tiny differences from it, which must not pass for a real shape:
  // two flat profiles still match fully.
  EXPECT_EQ(style(five, flat(15.6), flat(14.4)), 100.0);
  EXPECT_EQ(style(five, flat(15.6), {{"a", 15}, {"b", 14}, {"c", 13}, {"d", 12}, {"e", 11}}), 0.0);
  // The profile lacks the weighted attribute d, so there is no style at all, which is distinct
  // from a style of 0.
  EXPECT_EQ(style(w, ref, {{"a", 16}, {"b", 14}, {"c", 12}}), std::nullopt);
}

}  // namespace
}  // namespace qv::host::roles
