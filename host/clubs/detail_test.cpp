// club_detail and try_in_xi through the dispatcher, on hand-made snapshots:
// the query record, the squad and its candidates, the try player, the XI
// score, the light form, facilities, projection and the reply shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/roles_attributes.hpp"
#include "host/clubs/best_xi.hpp"
#include "host/clubs/club_commands.hpp"
#include "host/query/needs_search.hpp"
#include "host/models/roles_rounding.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Cell;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Every attribute at `value`.
std::string attributes(double value) {
  // With all attributes equal the score follows the level alone: the XI score test below counts on
  // 14.0 giving 70.0 and 14.02 giving 70.1.
  Json out = Json::object();
  for (std::string_view key : PLAYER_ATTRIBUTES) out[std::string(key)] = value;
  return out.dump();
}
// Familiarity 20 at every position code.
std::string everywhere(double familiarity = 20) {
  Json out = Json::object();
  for (std::string_view code : POSITION_CODES) out[std::string(code)] = familiarity;
  return out.dump();
}

// A player of club c1 who can play anywhere with every attribute at `level`.
Row player(const std::string& uid, Cell ca, double level = 10) {
  // The two numbers do separate jobs: ca orders the squad list and `level` drives the scores.
  // Tests change single columns afterwards with set.
  return Row{{"uid", uid},
             {"club_uid", "c1"},
             {"club_name", "Club One"},
             {"ca", ca},
             {"attributes_json", attributes(level)},
             {"positions_json", everywhere()}};
}

// Gives the example reply stored for a command, which the tests use as the model for the keys of a
// real reply.
Json fixture_reply(std::string_view command) {
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  return fixtures->example(command)->reply;
}

// Each test loads a small snapshot and then calls the commands through the harness with JSON
// arguments, so reading the query and writing the reply are tested along with the build.
class ClubDetailTest : public ::testing::Test {
 protected:
  ClubDetailTest() { plug_commands(harness_.services(), query::needs_search); }

  // A snapshot with the clubs c1 (league L, facilities as given) and c2, and
  // the players.
  void load(const std::vector<Row>& players, std::function<void(SnapshotFixture&)> more = {}) {
    // The inner block ends the fixture's life before the file is handed to the harness.
    const auto file = harness_.data_folder() / "detail.sqlite";
    {
      SnapshotFixture f(file);
      f.meta("game_date", "2027-08-15");
      f.club({{"uid", "c1"},
              {"name", "Club One"},
              {"nation_id", 1},
              {"league", "L"},
              {"reputation", 5000},
              {"transfer_budget_allocated", 12},
              {"corporate_facilities", "Good"}});
      f.club({{"uid", "c2"}, {"name", "Club Two"}, {"league", "L"}});
      // Nation names are taken from players, so this player of c2 is what gives nation 1 its name,
      // and c1 can show England without an English player of its own.
      f.player({{"uid", "n1"}, {"club_uid", "c2"}, {"nation_id", 1}, {"nation", "England"}});
      for (const Row& row : players) f.player(row);
      // Runs while the fixture is still open, for rows that do not belong to c1.
      if (more) more(f);
    }
    harness_.add_snapshot(file);
  }
  CommandOutcome detail(const Json& query) {
    return harness_.call("club_detail", Json{{"query", query}}.dump());
  }
  Json reply(const Json& query) {
    CommandOutcome outcome = detail(query);
    // A failed call is recorded as a test failure and gives null JSON in place of a reply.
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  Json tried(const std::string& club, const std::string& player, Json formation = nullptr) {
    CommandOutcome outcome = harness_.call(
        "try_in_xi", Json{{"club", club}, {"player", player}, {"formation", formation}}.dump());
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  // Keeps the order of the reply, so comparing with a list checks the sorting as well.
  static std::vector<std::string> squad_uids(const Json& d) {
    std::vector<std::string> out;
    for (const Json& p : d["squad"]) out.push_back(p["uid"]);
    return out;
  }
  // Every starter and backup uid of the XI.
  static std::vector<std::string> picked(const Json& xi) {
    std::vector<std::string> out;
    for (const Json& slot : xi)
      for (const char* role : {"starter", "backup"})
        if (!slot[role].is_null()) out.push_back(slot[role]["uid"]);
    return out;
  }
  static bool is_picked(const Json& d, const std::string& uid) {
    const auto all = picked(d["xi"]);
    return std::find(all.begin(), all.end(), uid) != all.end();
  }

  CommandHarness harness_;
};

// The injured player has the highest ca and by far the best attributes, so he leads the squad list
// and would start if fit. That makes his absence from the eleven a sign of the injury rule alone.
TEST_F(ClubDetailTest, AQueryOfOnlyTheUidGivesTheFullDetailInRecordOrder) {
  std::vector<Row> players;
  for (int i = 0; i < 14; ++i) players.push_back(player("p" + std::to_string(i), 100 + i));
  players.push_back(player("hurt", 200, 19).set("injury_until", "2027-12-01"));
  // This contract ends about ten months after the game date of the fixture, which puts him first
  // among the plan's leaving players.
  players.back().set("contract_end", "2028-06-30");
  load(players);
  const Json d = reply({{"uid", "c1"}});
  EXPECT_EQ(qv::testing::key_differences(d, fixture_reply("club_detail"), "ClubDetail"),
            std::vector<std::string>{});
  EXPECT_FALSE(d.contains("tryScores"));
  EXPECT_EQ(d["formation"], d["formations"][0]["id"]);
  EXPECT_EQ(d["nation"], "England");
  EXPECT_EQ(d["corporateFacilities"], "Good");
  EXPECT_EQ(d["transferBudgetAllocated"], 12);
  EXPECT_EQ(d["xi"].size(), 11u);
  EXPECT_FALSE(is_picked(d, "hurt"));
  EXPECT_EQ(d["squad"][0]["uid"], "hurt");
  EXPECT_TRUE(d["plan"].is_object());
  EXPECT_EQ(d["plan"]["leaving"][0]["uid"], "hurt");
  EXPECT_TRUE(d["leagueDepth"].is_object());
  EXPECT_EQ(d["health"][0]["key"], "contracts");

  // The light form differs only in the three sub-builds.
  const Json light = reply({{"uid", "c1"}, {"light", true}});
  EXPECT_EQ(light["plan"], nullptr);
  EXPECT_EQ(light["leagueDepth"], nullptr);
  EXPECT_EQ(light["health"], Json::array());
  Json same = d;
  same["plan"] = nullptr;
  same["leagueDepth"] = nullptr;
  same["health"] = Json::array();
  EXPECT_EQ(light, same);

  // With leaveOutInjured false the injured star starts.
  EXPECT_TRUE(is_picked(reply({{"uid", "c1"}, {"leaveOutInjured", false}}), "hurt"));
}

// No snapshot is loaded for the bad queries, yet they fail on their arguments; the first
// well-formed query then fails with NO_SNAPSHOT. Together this shows that the query is read first.
TEST_F(ClubDetailTest, TheQueryIsReadStrictlyBeforeTheSnapshot) {
  const std::string prefix = "invalid args `query` for command `club_detail`: ";
  // A query may also be an array with the fields by position. The lengths 1 and 8 are refused
  // here, while 2 and 7 are accepted further down.
  const std::pair<Json, std::string> bad[] = {
      {Json::array({"c1"}), "invalid length 1"},
      {Json::array({"c1", nullptr, Json::array(), true, false, nullptr, false, 1}),
       "invalid length 8"},
      {{{"uid", "c1"}, {"leaveOutInjure", true}}, "unknown field `leaveOutInjure`"},
      {{{"uid", "c1"}, {"roles", nullptr}}, "invalid type: null, expected a sequence"},
      {{{"uid", "c1"}, {"roles", {1}}}, "invalid type: integer `1`"},
      {{{"formation", "4-4-2"}}, "missing field `uid`"},
      {"c1", "invalid type: string \"c1\""},
  };
  for (const auto& [query, inner] : bad) {
    CommandOutcome outcome = detail(query);
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::text) << outcome;
    // rfind with position 0 matches only at the start, so this is a prefix check and the rest of
    // the message is left open.
    EXPECT_EQ(outcome.text.rfind(prefix + inner, 0), 0u) << outcome.text;
  }
  CommandOutcome none = detail({{"uid", "c1"}});
  ASSERT_EQ(none.kind, CommandOutcome::Kind::error) << none;
  EXPECT_EQ(none.error, Json({{"code", "NO_SNAPSHOT"}, {"message", "Load a saved game to begin"}}));

  load({player("p1", 100)});
  // A null in second place means no formation asked for, and fields missing at the end take their
  // defaults, so the reply equals that of the uid alone.
  const Json two = reply(Json::array({"c1", nullptr}));
  EXPECT_EQ(two, reply({{"uid", "c1"}}));
  // The checks below tie three places to their fields: the second is the formation, the sixth the
  // try player and the seventh the light form, which leaves the plan null.
  const Json seven = reply(Json::array(
      {"c1", "4-4-2", Json::array({nullptr, "sweeperKeeper"}), false, false, "p1", true}));
  EXPECT_EQ(seven["formation"], "4-4-2");
  EXPECT_EQ(seven["tryScores"].size(), 11u);
  EXPECT_EQ(seven["plan"], nullptr);
}

// Queries with two mistakes show which one is reported: the club goes before the player and the
// player before the formation. This is the order of the steps in detail, so moving one of them
// changes these replies.
TEST_F(ClubDetailTest, ErrorsComeInTheirOrder) {
  load({player("p1", 100)});
  const auto error = [&](const Json& query) {
    CommandOutcome outcome = detail(query);
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::error) << outcome;
    return outcome.error;
  };
  const Json club = {{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}};
  const Json who = {{"code", "NOT_FOUND"}, {"message", "That player is not in this snapshot"}};
  EXPECT_EQ(error({{"uid", "zz"}}), club);
  EXPECT_EQ(error({{"uid", "zz"}, {"tryPlayer", "nobody"}}), club);
  EXPECT_EQ(error({{"uid", "c1"}, {"tryPlayer", "nobody"}}), who);
  EXPECT_EQ(error({{"uid", "c1"}, {"tryPlayer", "nobody"}, {"formation", "5-4-1"}}), who);
  EXPECT_EQ(error({{"uid", "c1"}, {"formation", "5-4-1"}}),
            Json({{"code", "INVALID_QUERY"}, {"message", "Unknown formation 5-4-1"}}));
}

TEST_F(ClubDetailTest, TheXiScoreIsTheRoundedMeanOfTheRoundedStarters) {
  // At full familiarity a level gives five times its value as score, so 14.1, 14.0 and 14.02 stand
  // for 70.5, 70.0 and 70.1. Club "empty" has no players at all.
  load({}, [](SnapshotFixture& f) {
    f.club({{"uid", "empty"}, {"league", "L"}});
    f.club({{"uid", "two"}}).club({{"uid", "three"}});
    f.player(player("a", 100, 14.1).set("club_uid", "two"));
    f.player(player("b", 100, 14.0).set("club_uid", "two"));
    f.player(player("c", 100, 14.0).set("club_uid", "three"));
    f.player(player("d", 100, 14.02).set("club_uid", "three"));
    f.player(player("e", 100, 14.02).set("club_uid", "three"));
  });
  const Json empty = reply({{"uid", "empty"}});
  EXPECT_EQ(empty["squad"], Json::array());
  EXPECT_EQ(empty["xi"].size(), 11u);
  EXPECT_TRUE(picked(empty["xi"]).empty());
  EXPECT_EQ(empty["xiScore"], nullptr);
  // The mean of 70.5 and 70.0 is 70.25, rounded to 70.3. Had the nine empty slots counted as 0,
  // the result would be 140.5 / 11, about 12.8.
  EXPECT_DOUBLE_EQ(reply({{"uid", "two"}})["xiScore"].get<double>(), 70.3);
  // Starters 70.0, 70.1 and 70.1.
  EXPECT_DOUBLE_EQ(reply({{"uid", "three"}})["xiScore"].get<double>(), 70.1);
}

// Each player stands for one rule of the squad query: in on loan, out on loan to a known club, out
// on loan with no club, no attributes, attributes of the wrong JSON shape, and two with equal ca.
TEST_F(ClubDetailTest, WhoIsListedAndWhoCanBePicked) {
  load({
      player("own", 100),
      player("loanee", 120).set("on_loan", 1).set("loan_parent_uid", "c2"),
      player("away", 150)
          .set("club_uid", "c2")
          .set("club_name", "Club Two")
          .set("on_loan", 1)
          .set("loan_parent_uid", "c1"),
      player("lost", 160)
          .set("club_uid", nullptr)
          .set("club_name", nullptr)
          .set("on_loan", 1)
          .set("loan_parent_uid", "c1"),
      player("blank", 140).set("attributes_json", nullptr),
      player("odd", 130).set("attributes_json", "[1, 2]"),
      player("same_a", 90),
      player("same_b", 90),
  });
  const Json d = reply({{"uid", "c1"}});
  // The six at the club come first by falling ca. "lost" (160) and "away" (150) follow them in
  // spite of their higher ca, because their club_uid is not c1. The two at 90 go by uid.
  EXPECT_EQ(squad_uids(d), (std::vector<std::string>{"blank", "odd", "loanee", "own", "same_a",
                                                     "same_b", "lost", "away"}));
  const Json& away = d["squad"][7];
  EXPECT_EQ(away["loanedOutTo"], "Club Two");
  EXPECT_EQ(away["onLoanIn"], false);
  EXPECT_EQ(d["squad"][2]["onLoanIn"], true);
  // His club_uid is NULL, so there is no club to name although he is out on loan.
  EXPECT_EQ(d["squad"][6]["loanedOutTo"], nullptr);
  // The order in the XI depends on the slots, so the uids are sorted before comparing. Four usable
  // players for eleven slots means that each of them is picked, and "blank" and "odd" are missing
  // for want of attributes.
  std::vector<std::string> all = picked(d["xi"]);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"loanee", "own", "same_a", "same_b"}));
}

TEST_F(ClubDetailTest, TheTryPlayerJoinsThePoolOnce) {
  load({player("own", 100), player("hurt", 100).set("injury_until", "2028-01-01"),
        player("away", 100).set("club_uid", "c2").set("on_loan", 1).set("loan_parent_uid", "c1"),
        player("bare", 100).set("positions_json", R"({"gk": 20})")},
       [](SnapshotFixture& f) { f.player(player("other", 100).set("club_uid", "c2")); });
  const Json base = reply({{"uid", "c1"}});
  const Json own = reply({{"uid", "c1"}, {"tryPlayer", "own"}});
  EXPECT_EQ(own["xi"], base["xi"]);  // the pool did not grow
  ASSERT_EQ(own["tryScores"].size(), 11u);
  // These three are outside the ordinary pool, for injury, a loan away and another club. Trying
  // them adds them to the pool, where most slots are still free, while the squad list stays the
  // same.
  for (const char* who : {"hurt", "away", "other"}) {
    const Json d = reply({{"uid", "c1"}, {"tryPlayer", who}});
    EXPECT_TRUE(is_picked(d, who)) << who;
    EXPECT_EQ(d["squad"], base["squad"]) << who;
  }
  // Familiarity only at gk: a null score nowhere (fits have a factor), but a
  // player without attributes has none anywhere.
  load({player("own", 100)},
       [](SnapshotFixture& f) { f.player(player("empty", 100).set("attributes_json", "{}")); });
  // He is in the squad but was kept out of the pool for his empty attributes. The try lookup adds
  // him without that check, and he then has no score in any of the eleven slots.
  const Json none = reply({{"uid", "c1"}, {"tryPlayer", "empty"}});
  EXPECT_EQ(none["tryScores"], Json(std::vector<Json>(11, nullptr)));
}

TEST_F(ClubDetailTest, FacilitiesAreNullOnlyWhenAllFourAre) {
  // One rating is enough for a record with three nulls, while c1, which the fixture gives no
  // rating, has null for the whole.
  load({}, [](SnapshotFixture& f) { f.club({{"uid", "youth"}, {"youth_coaching", 14}}); });
  EXPECT_EQ(reply({{"uid", "c1"}})["facilities"], nullptr);
  EXPECT_EQ(reply({{"uid", "youth"}})["facilities"],
            Json::parse(R"({"training":null,"youthFacilities":null,"youthCoaching":14,
                            "youthRecruitment":null})"));
}

TEST_F(ClubDetailTest, AtPotentialProjectsGoalkeepersFromFamiliarity15) {
  const roles::AttributeMap attrs = roles::json_numbers(attributes(8));
  // Works out the score with the goalkeeper choice passed in by hand. The replies can then show
  // which way the host decided for a given familiarity.
  const auto expected = [&](bool goalkeeper, const std::string& positions) {
    const Candidate c{"x",
                      {},
                      60,
                      roles::project(attrs, 60, 180, 17, goalkeeper),
                      roles::json_numbers(positions)};
    return scores::round1(fit_in(*roles::by_id(FORMATIONS[0].rows[0].role_id), "gk", c)->score);
  };
  // If both projections gave the same score, the three checks at the end would pass whichever one
  // the host used.
  ASSERT_NE(expected(true, "{}"), expected(false, "{}"));
  load({}, [](SnapshotFixture& f) {
    // 15 and 14.9 lie on either side of the limit, and the third player has no goalkeeper
    // familiarity at all. They belong to c2, so detail reads them through its try lookup.
    for (const auto& [uid, positions] : std::vector<std::pair<std::string, std::string>>{
             {"gk15", R"({"gk": 15})"}, {"gk149", R"({"gk": 14.9})"}, {"none", R"({"dc": 20})"}})
      f.player({{"uid", uid},
                {"club_uid", "c2"},
                {"ca", 60},
                {"pa", 180},
                {"age", 17},
                {"attributes_json", attributes(8)},
                {"positions_json", positions}});
  });
  const auto first_slot = [&](const std::string& uid) {
    // Asking for the first built-in formation makes slot 0 the goalkeeper's slot with the same
    // role that `expected` scores.
    const Json d = reply({{"uid", "c1"},
                          {"atPotential", true},
                          {"tryPlayer", uid},
                          {"formation", std::string(FORMATIONS[0].name)}});
    EXPECT_EQ(d["xi"][0]["position"], "gk");
    return d["tryScores"][0];
  };
  EXPECT_DOUBLE_EQ(first_slot("gk15").get<double>(), expected(true, R"({"gk": 15})"));
  EXPECT_DOUBLE_EQ(first_slot("gk149").get<double>(), expected(false, R"({"gk": 14.9})"));
  EXPECT_DOUBLE_EQ(first_slot("none").get<double>(), expected(false, R"({"dc": 20})"));
}

// The eleven fit players all have level 10, so a newcomer's level alone decides whether he gets
// in. The results are held against the light detail of the same club without him.
TEST_F(ClubDetailTest, TryInXiPlacesReplacesAndSortsTheGains) {
  std::vector<Row> squad;
  for (int i = 0; i < 11; ++i) squad.push_back(player("s" + std::to_string(i), 100 + i, 10));
  squad.push_back(player("hurt", 90, 19).set("injury_until", "2028-01-01"));
  load(squad, [](SnapshotFixture& f) {
    f.player(player("star", 180, 18).set("club_uid", "c2"));
    f.player(player("weak", 40, 2).set("club_uid", "c2"));
    f.club({{"uid", "few"}});
    f.player(player("only", 100, 10).set("club_uid", "few"));
  });
  const Json star = tried("c1", "star");
  EXPECT_EQ(qv::testing::key_differences(star, fixture_reply("try_in_xi"), "TryInXi"),
            std::vector<std::string>{});
  ASSERT_TRUE(star["placed"].is_number());
  const size_t at = star["placed"];
  EXPECT_EQ(star["xi"][at]["starter"]["uid"], "star");
  const Json before = reply({{"uid", "c1"}, {"light", true}});
  // The player replaced is the one who started in that very slot before, not whoever drops out of
  // the eleven after a reshuffle.
  EXPECT_EQ(star["replaced"], before["xi"][at]["starter"]);
  EXPECT_EQ(star["xiScoreBefore"], before["xiScore"]);
  EXPECT_EQ(star["ownPlayer"], false);
  EXPECT_EQ(star["slots"].size(), 11u);
  // Slots come by falling gain and not in formation order, so a slot has to be found by its
  // content.
  for (size_t i = 1; i < star["slots"].size(); ++i)
    EXPECT_GE(star["slots"][i - 1]["gain"].get<double>(), star["slots"][i]["gain"].get<double>());

  const Json weak = tried("c1", "weak");
  // Level 2 beats none of the level 10 starters and no slot is empty, so he is not placed and
  // replaces nobody.
  EXPECT_EQ(weak["placed"], nullptr);
  EXPECT_EQ(weak["replaced"], nullptr);

  // Trying a player who already starts changes nothing: the eleven stays, he is shown as replacing
  // himself, and the gain in his own slot is exactly 0.
  const Json self = tried("c1", "s10");
  EXPECT_EQ(self["xi"], before["xi"]);
  EXPECT_EQ(self["ownPlayer"], true);
  ASSERT_TRUE(self["placed"].is_number());
  EXPECT_EQ(self["replaced"]["uid"], "s10");
  bool zero = false;
  for (const Json& slot : self["slots"])
    if (!slot["starter"].is_null() && slot["starter"]["uid"] == "s10") zero = slot["gain"] == 0.0;
  EXPECT_TRUE(zero);

  // The ordinary eleven leaves him out for his injury, but a tried player joins the pool
  // regardless, and level 19 then wins a place over level 10.
  const Json hurt = tried("c1", "hurt");
  EXPECT_EQ(hurt["ownPlayer"], true);
  EXPECT_TRUE(hurt["placed"].is_number());

  // Ten empty slots: scores without gains, after the one slot with a gain.
  const Json few = tried("few", "star");
  const Json few_before = reply({{"uid", "few"}, {"light", true}});
  ASSERT_EQ(few["slots"].size(), 11u);
  EXPECT_TRUE(few["slots"][0]["gain"].is_number());
  std::vector<std::string> empty_labels, later_labels;
  // One player fills one slot, so ten labels are collected here in formation order. The loop below
  // expects the slots without a gain to keep that order behind the one that has a gain.
  for (const Json& slot : few_before["xi"])
    if (slot["starter"].is_null()) empty_labels.push_back(slot["label"]);
  for (size_t i = 1; i < 11; ++i) {
    EXPECT_EQ(few["slots"][i]["gain"], nullptr);
    EXPECT_TRUE(few["slots"][i]["score"].is_number());
    EXPECT_EQ(few["slots"][i]["starter"], nullptr);
    later_labels.push_back(few["slots"][i]["label"]);
  }
  EXPECT_EQ(later_labels, empty_labels);
}

}  // namespace
}  // namespace qv::host::clubs
