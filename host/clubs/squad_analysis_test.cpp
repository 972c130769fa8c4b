// squad_analysis through the dispatcher on hand-made snapshots: the query
// record, the depth chart's rows, tiers, seasons and warnings, the minutes
// profile, the season labels and the home-grown status with its two marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/clubs/club_commands.hpp"
#include "host/clubs/home_grown.hpp"
#include "host/clubs/squad_analysis.hpp"
#include "host/query/needs_search.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"
#include "host/clubs/squad_test_support.hpp"

namespace qv::host::squad {
namespace {

using qv::testing::Cell;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;


// A player of club c1 who plays only `code`: at level 15 he starts there,
// at level 5 he never beats a starter anywhere.
Row member_at(const std::string& uid, const std::string& code, Cell ca, double level = 5) {
  // The last season in the tests starts on 2028-06-30, so this contract outlasts all four unless a
  // test sets another date.
  return test::plays_only(uid, "c1", code, ca, level).set("contract_end", "2030-06-30");
}

// The stored example of a command's reply. It is returned by value, so it outlives the fixtures
// object that read it.
Json example_reply(std::string_view command) {
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  return fixtures->example(command)->reply;
}

// Each test fills one snapshot with load() and then asks through the dispatcher, so argument
// parsing and JSON output are tested along with the analysis.
class SquadAnalysisTest : public ::testing::Test {
 protected:
  // The commands must be plugged in before the first call; here that holds for every test.
  SquadAnalysisTest() { clubs::plug_commands(harness_.services(), query::needs_search); }

  // `fill` runs after the game date and the two clubs are written, so a test can overwrite or
  // delete them. Only c1 has a nation id.
  void load(const std::function<void(SnapshotFixture&)>& fill) {
    // The inner block ends the fixture's life before the harness is given the file.
    const auto file = harness_.data_folder() / "squad.sqlite";
    {
      SnapshotFixture f(file);
      f.meta("game_date", "2025-08-15");  // first year 2025
      f.club({{"uid", "c1"}, {"name", "Club One"}, {"nation_id", 7}});
      f.club({{"uid", "c2"}, {"name", "Club Two"}});
      fill(f);
    }
    harness_.add_snapshot(file);
  }
  // The dispatcher expects the arguments by name, so the query goes under the key "query".
  CommandOutcome call(const Json& query) {
    return harness_.call("squad_analysis", Json{{"query", query}}.dump());
  }
  Json reply(const Json& query) {
    CommandOutcome outcome = call(query);
    EXPECT_TRUE(outcome.ok()) << outcome;
    // A failed call gives a null Json, so the test goes on with its failure already recorded.
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  // Returns a reference into `analysis`, so the caller has to keep that Json in a variable. The
  // static null serves as the target when no row matches.
  static const Json& row(const Json& analysis, const std::string& group) {
    for (const Json& r : analysis["depth"])
      if (r["group"] == group) return r;
    static const Json none;
    ADD_FAILURE() << "no row " << group;
    return none;
  }
  // The chips of a cell as uid:tier texts.
  static std::vector<std::string> chips(const Json& cell) {
    std::vector<std::string> out;
    for (const Json& chip : cell["players"])
      out.push_back(chip["uid"].get<std::string>() + ":" + chip["tier"].get<std::string>());
    return out;
  }

  CommandHarness harness_;
};

// The XI of 4-3-3: one starter per slot at level 15, with the given CAs.
void eleven(SnapshotFixture& f) {
  // The keeper and both full-backs run out on 2026-06-30, the very day season 1 starts, so they
  // count in season 0 only.
  f.player(member_at("gk", "gk", int64_t{130}, 15).set("contract_end", "2026-06-30"));
  f.player(member_at("dl", "dl", int64_t{110}, 15).set("contract_end", "2026-06-30").set("name", "Ann Lee"));
  f.player(member_at("dr", "dr", int64_t{111}, 15).set("contract_end", "2026-06-30").set("name", "Bo Park"));
  // A group's level is its lowest starter: 125 for the centre-backs, 110 for the full-backs and
  // 116 for the three midfielders.
  f.player(member_at("cb1", "dc", int64_t{125}, 15));
  f.player(member_at("cb2", "dc", int64_t{126}, 15));
  f.player(member_at("dm", "dm", int64_t{118}, 15));
  f.player(member_at("mc1", "mc", int64_t{117}, 15));
  f.player(member_at("mc2", "mc", int64_t{116}, 15));
  // The two wide players start but have no CA, which leaves their group without a level.
  f.player(member_at("aml", "aml", nullptr, 15));
  f.player(member_at("amr", "amr", nullptr, 15));
  f.player(member_at("st", "stc", int64_t{120}, 15));
}

TEST_F(SquadAnalysisTest, DepthRowsTiersSeasonsAndWarnings) {
  load([](SnapshotFixture& f) {
    eleven(f);
    // ST, level 120.
    f.player(member_at("s115", "stc", int64_t{115}).set("team_type", int64_t{10}));
    f.player(member_at("s114", "stc", int64_t{114}));
    // His PA equals the level of 120 exactly, which is enough for a prospect.
    f.player(member_at("y19", "stc", int64_t{90}).set("age", int64_t{19}).set("pa", int64_t{120}));
    // GK: a reserve who is neither starter nor prospect.
    f.player(member_at("gk2", "gk", int64_t{60}).set("team_type", int64_t{10}));
    // CB, level 125: when each is available.
    f.player(member_at("c27", "dc", int64_t{125}).set("contract_end", "2027-06-30"));
    f.player(member_at("cnone", "dc", int64_t{125}).set("contract_end", nullptr));
    // His contract runs to 2030, yet he drops out after season 0, because a loaned-in player never
    // counts in a later season.
    f.player(member_at("cin", "dc", int64_t{125}).set("on_loan", int64_t{1}).set("loan_parent_uid", "c2"));
    f.player(member_at("cout", "dc", int64_t{125})
                 .set("club_uid", "c2")
                 .set("loan_parent_uid", "c1")
                 .set("on_loan", int64_t{1}));
    // The same as "cout" but with no club at all, to check that a NULL club_uid still reads as out
    // on loan.
    f.player(member_at("cnull", "dc", int64_t{125})
                 .set("club_uid", nullptr)
                 .set("loan_parent_uid", "c1")
                 .set("on_loan", int64_t{1}));
    // FB: a squad player who stays when both starters leave.
    f.player(member_at("fb3", "dl", int64_t{80}).set("name", "Cy Moss"));
    // DM / CM: nine starters at level 116.
    for (int i = 0; i < 6; ++i) f.player(member_at("m" + std::to_string(i), "mc", int64_t{116}));
    // Someone else's player.
    f.player(member_at("other", "dc", int64_t{150}, 15).set("club_uid", "c2"));
  });

  const Json a = reply(Json{{"uid", "c1"}, {"formation", "4-3-3"}});
  // Compares the keys of the reply with those of the stored example, so a renamed or missing key
  // shows up here.
  EXPECT_EQ(qv::testing::key_differences(a, example_reply("squad_analysis"), "SquadAnalysis"),
            std::vector<std::string>{});
  EXPECT_EQ(a["formation"], "4-3-3");
  EXPECT_EQ(a["seasons"], Json({"2025/26", "2026/27", "2027/28", "2028/29"}));
  std::vector<std::string> groups;
  for (const Json& r : a["depth"]) groups.push_back(r["group"]);
  EXPECT_EQ(groups, (std::vector<std::string>{"GK", "CB", "FB", "DM / CM", "AM / W", "ST"}));
  // One dm and two mc slots fall into the same group.
  EXPECT_EQ(row(a, "DM / CM")["slots"], 3);
  // The row lists every code of the group, not just the DL and DR that 4-3-3 uses.
  EXPECT_EQ(row(a, "FB")["positions"], Json({"DL", "DR", "WBL", "WBR"}));

  // ST: 115 is within 5 of 120, 114 is not; the 19-year-old is a prospect
  // while under 22 and then, first team and under contract, squad.
  const Json& st = row(a, "ST");
  EXPECT_EQ(st["starterLevel"], 120);
  // The chips follow CA, not tier: 120, 115, 114, 90. "s115" isn't in the first team and is listed
  // only because his CA makes him a starter.
  EXPECT_EQ(chips(st["cells"][0]),
            (std::vector<std::string>{"st:starter", "s115:starter", "s114:squad", "y19:prospect"}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(chips(st["cells"][k]).back(), "y19:prospect") << k;
  EXPECT_EQ(chips(st["cells"][3]).back(), "y19:squad");
  // The age shown moves with the season: 19 + 2 here, 19 + 3 on the next line.
  EXPECT_EQ(st["cells"][2]["players"][3]["age"], 21);
  EXPECT_EQ(st["cells"][3]["players"][3]["age"], 22);

  // GK: the reserve is in no cell; once the starter's contract has run out
  // nobody is left.
  const Json& gk = row(a, "GK");
  EXPECT_EQ(chips(gk["cells"][0]), std::vector<std::string>{"gk:starter"});
  EXPECT_TRUE(gk["cells"][0]["warning"].is_null());
  EXPECT_EQ(chips(gk["cells"][1]), std::vector<std::string>{});
  EXPECT_EQ(gk["cells"][1]["warning"], "No one under contract");

  // CB: a contract to 2027-06-30 counts in season 1 only after season 0; no
  // contract end, season 0 only; loaned in, season 0 only; out on loan,
  // from season 1, also with a NULL club_uid.
  const Json& cb = row(a, "CB");
  // True only when the player is listed as a starter. All five candidates have a CA equal to the
  // level of 125, so their availability alone decides.
  const auto in_cell = [&](int k, const std::string& uid) {
    const auto all = chips(cb["cells"][k]);
    return std::find(all.begin(), all.end(), uid + ":starter") != all.end();
  };
  const struct {
    const char* uid;
    std::array<bool, 4> seasons;
  } availability[] = {{"c27", {true, true, false, false}},
                      {"cnone", {true, false, false, false}},
                      {"cin", {true, false, false, false}},
                      {"cout", {false, true, true, true}},
                      {"cnull", {false, true, true, true}}};
  for (const auto& p : availability)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(in_cell(k, p.uid), p.seasons[k]) << p.uid << " " << k;

  // FB: both starters leave at the season's end; only season 1 names one.
  const Json& fb = row(a, "FB");
  EXPECT_TRUE(fb["cells"][0]["warning"].is_null());
  // Park (111) is named and not Lee (110), because the leavers are searched in CA order. Without
  // "fb3" the cell would be empty and carry the other warning.
  EXPECT_EQ(fb["cells"][1]["warning"], "Two starters short: Park out of contract");
  // Season 1 had no starters left, so season 2 has nobody to name as leaving.
  EXPECT_EQ(fb["cells"][2]["warning"], "Two starters short");

  // DM / CM: nine starters, seven chips, no warning.
  const Json& mid = row(a, "DM / CM");
  // The nine are the dm, the two mc of the eleven and the six added here. The cell shows seven,
  // but all nine count against the three slots.
  EXPECT_EQ(mid["cells"][0]["players"].size(), 7u);
  EXPECT_TRUE(mid["cells"][0]["warning"].is_null());

  // AM / W: no starter with a known CA, so no level: squad players only and
  // the whole group short, without a leaver's name in season 0.
  const Json& wide = row(a, "AM / W");
  EXPECT_TRUE(wide["starterLevel"].is_null());
  // Without a level both fall through to "squad" by way of the first team, although they start in
  // the XI.
  EXPECT_EQ(chips(wide["cells"][0]), (std::vector<std::string>{"aml:squad", "amr:squad"}));
  EXPECT_EQ(wide["cells"][0]["warning"], "Two starters short");

  // 3-5-2 has no wide slot.
  const Json three = reply(Json::array({"c1", "3-5-2"}));
  groups.clear();
  for (const Json& r : three["depth"]) groups.push_back(r["group"]);
  EXPECT_EQ(groups, (std::vector<std::string>{"GK", "CB", "FB", "DM / CM", "ST"}));
}

// Four slots of one position can come only from a saved tactic here. Nine starters cover them, so
// the cell returns before it words a shortage.
TEST_F(SquadAnalysisTest, FourSlotsOfASavedTacticWithNineStartersNeedNoWarning) {
  load([](SnapshotFixture& f) {
    // The saved tactic belongs to the managed club, which is the one queried below.
    f.manager("c1");
    using T = SnapshotFixture::TacticSlot;
    f.tactics({{"Four in the middle",
                {T{"gk", {}, 0, 0}, T{"dl", {}, 2, 9}, T{"dc", "L", 1, 3}, T{"dc", "R", 24, 3},
                 T{"dr", {}, 2, 9}, T{"mc", "L", 5, 20}, T{"mc", "L", 5, 20}, T{"mc", "R", 16, 20},
                 T{"mc", "R", 16, 20}, T{"stc", "L", 11, 42}, T{"stc", "R", 19, 42}}}});
    for (int i = 0; i < 9; ++i) f.player(member_at("m" + std::to_string(i), "mc", int64_t{120}, 15));
  });
  // With a null formation the reply names the saved tactic, by its index in the list.
  const Json a = reply(Json{{"uid", "c1"}, {"formation", nullptr}});
  EXPECT_EQ(a["formation"], "tactic:0");
  const Json& mid = row(a, "DM / CM");
  EXPECT_EQ(mid["slots"], 4);
  EXPECT_EQ(mid["cells"][0]["players"].size(), 7u);
  EXPECT_TRUE(mid["cells"][0]["warning"].is_null());
}

// "youth" is outside the first team and "lent" is away, so neither belongs to the senior squad.
// "c" has the top wage but no minutes for c1, which shows that wage sets the order and minutes
// only the share.
TEST_F(SquadAnalysisTest, TheProfileSharesMinutesAndOrdersByWageStably) {
  load([](SnapshotFixture& f) {
    f.player(member_at("a", "gk", int64_t{130}, 15).set("wage", int64_t{9000}));
    f.player(member_at("b", "dc", int64_t{125}, 15).set("wage", int64_t{9000}));
    f.player(member_at("c", "dc", int64_t{124}).set("wage", int64_t{20000}));
    f.player(member_at("d", "dc", int64_t{123}));  // no wage: 0
    f.player(member_at("youth", "dc", int64_t{50}).set("team_type", int64_t{12}));
    f.player(member_at("lent", "dc", int64_t{100}).set("club_uid", "c2").set("loan_parent_uid", "c1").set(
        "on_loan", int64_t{1}));
    // 1000 is the highest count in the senior squad and becomes the divisor: "a" gets 1.0 and "b"
    // 500 / 1000 = 0.5.
    f.player_stats({{"uid", "a"}, {"club_uid", "c1"}, {"minutes", int64_t{1000}}});
    f.player_stats({{"uid", "b"}, {"club_uid", "c1"}, {"minutes", int64_t{500}}});
    // Minutes for another club do not count.
    f.player_stats({{"uid", "c"}, {"club_uid", "c2"}, {"minutes", int64_t{3000}}});
    // c2's senior squad never played.
    f.player(member_at("z1", "gk", int64_t{90}).set("club_uid", "c2"));
    f.player(member_at("z2", "dc", int64_t{80}).set("club_uid", "c2"));
  });
  const Json a = reply(Json{{"uid", "c1"}});
  std::vector<std::string> order;
  std::vector<double> shares;
  for (const Json& p : a["profile"]) {
    order.push_back(p["uid"]);
    shares.push_back(p["share"]);
  }
  // "a" and "b" earn the same 9000 and keep their CA order, 130 before 125; "d" has no wage and
  // goes last.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(shares, (std::vector<double>{0.0, 1.0, 0.5, 0.0}));
  EXPECT_EQ(a["profile"][1]["minutes"], 1000);

  // Here the highest count is 0, so this checks that the shares are 0 and not the result of 0 / 0.
  const Json quiet = reply(Json{{"uid", "c2"}});
  for (const Json& p : quiet["profile"]) EXPECT_EQ(p["share"], 0.0) << p["uid"];
}

TEST_F(SquadAnalysisTest, HomeGrownListsByTheGamesMarks) {
  using F = SnapshotFixture;
  load([](SnapshotFixture& f) {
    // A numeric uid, so that the lists can hold near misses such as the bare number 456 and the
    // longer "4567".
    f.club({{"uid", "456"}, {"name", "Four Five Six"}, {"nation_id", 7}});
    f.club({{"uid", "900"}, {"name", "No Nation"}});
    // Gives the nation its name: the club knows only id 7, and the text is looked up among the
    // players. He plays for c2 and so is in none of the lists.
    f.player({{"uid", "nat"}, {"club_uid", "c2"}, {"nation_id", 7}, {"nation", "Sevenland"}});
    const auto member = [](const std::string& uid, Cell age, Cell pa) {
      return Row{{"uid", uid},   {"club_uid", "456"}, {"age", age},
                 {"pa", pa},     {"ca", int64_t{100}}, {"team_type", int64_t{0}},
                 {"team_label", "First"}};
    };
    // Carries both marks but may appear under the club only.
    f.player(member("both", int64_t{25}, int64_t{150})
                 .set("homegrown_club_uids", F::homegrown_clubs({"123", "456"}))
                 .set("homegrown_nation_ids", F::homegrown_nations({7})));
    f.player(member("nation", int64_t{26}, int64_t{150})
                 .set("homegrown_club_uids", F::homegrown_clubs({"123"}))
                 .set("homegrown_nation_ids", "[12, 7]"));
    // Neither mark counts: 456 is a number and "4567" another uid, while the nation is the text
    // "7" where a number is needed.
    f.player(member("abroad", int64_t{27}, int64_t{150})
                 .set("homegrown_club_uids", "[456, \"4567\"]")
                 .set("homegrown_nation_ids", "[\"7\"]"));
    // 20 is the oldest age still on the way; "u21", one year older, stays out in spite of his PA
    // of 199.
    f.player(member("u20", int64_t{20}, int64_t{120}).set("team_type", int64_t{12}));
    f.player(member("u21", int64_t{21}, int64_t{199}).set("team_type", int64_t{12}));
    // Young and with a high PA, but only on loan here: he counts as senior and is not on the way.
    f.player(member("in19", int64_t{19}, int64_t{199})
                 .set("on_loan", int64_t{1})
                 .set("loan_parent_uid", "c2"));
    // The reverse case: away at c2 but owned by the club, so he is on the way and not senior.
    f.player(member("out19", int64_t{19}, int64_t{110})
                 .set("club_uid", "c2")
                 .set("loan_parent_uid", "456")
                 .set("on_loan", int64_t{1})
                 .set("team_label", "Reserves"));
    // Fifteen candidates in all: u20, out19, twelve more and one without PA.
    for (int i = 0; i < 12; ++i)
      f.player(member("y" + std::to_string(i), int64_t{18}, int64_t{60 + i}).set("team_type",
                                                                                  int64_t{10}));
    f.player(member("nopa", int64_t{17}, nullptr).set("team_type", int64_t{10}));
    // The same nation mark at a club without a nation id.
    f.player({{"uid", "nn"},
              {"club_uid", "900"},
              {"age", int64_t{19}},
              {"team_type", int64_t{0}},
              {"homegrown_nation_ids", "[7]"}});
  });
  const Json h = reply(Json{{"uid", "456"}})["homeGrown"];
  const auto uids = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& p : list) out.push_back(p["uid"]);
    return out;
  };
  EXPECT_EQ(h["nation"], "Sevenland");
  // These are "both", "nation", "abroad" and "in19".
  EXPECT_EQ(h["senior"], 4);  // the first team and the loanee, not out19 or the reserves
  EXPECT_EQ(uids(h["clubTrained"]), std::vector<std::string>{"both"});
  EXPECT_EQ(uids(h["nationTrained"]), std::vector<std::string>{"nation"});
  // By PA: u20 (120), out19 (110), then the twelve by PA; nopa ranks last
  // and falls beyond twelve with the two lowest.
  EXPECT_EQ(uids(h["onTheWay"]), (std::vector<std::string>{"u20", "out19", "y11", "y10", "y9",
                                                           "y8", "y7", "y6", "y5", "y4", "y3",
                                                           "y2"}));
  // The whole entry is compared, so an added or missing key fails too.
  EXPECT_EQ(h["onTheWay"][1],
            (Json{{"uid", "out19"}, {"name", "Player out19"}, {"age", 19}, {"ca", 100},
                  {"pa", 110}, {"team", "Reserves"}}));

  // Without a nation id the mark [7] has nothing to match, so the list is empty, while the list by
  // age and PA still works.
  const Json none = reply(Json{{"uid", "900"}})["homeGrown"];
  EXPECT_TRUE(none["nation"].is_null());
  EXPECT_EQ(none["nationTrained"], Json::array());
  EXPECT_EQ(uids(none["onTheWay"]), std::vector<std::string>{"nn"});
}

// The two marks are read in different ways: the club test looks for the quoted uid in the text,
// the nation test parses the list and rejects it as a whole.
TEST(HomeGrownMarks, TheClubTestIsASubstringAndTheNationListIsReadStrictly) {
  EXPECT_TRUE(trained_at_club(R"(["123", "456"])", "\"456\""));
  EXPECT_FALSE(trained_at_club("[456]", "\"456\""));
  EXPECT_FALSE(trained_at_club(R"(["4567"])", "\"456\""));
  EXPECT_FALSE(trained_at_club(std::nullopt, "\"456\""));
  // Each text is tested against nation 7. One bad element spoils a list even after a 7 was found,
  // as in [7, null], and so does a number one step outside the int64 range, while the two limits
  // themselves pass. 7.0 and 7e0 equal 7 but are not written as integers, and 07 is not valid
  // JSON.
  const struct {
    std::optional<std::string_view> text;
    bool counts;
  } nations[] = {
      {"[12, 7]", true},
      {" [ 7 ] \n", true},
      {"[7,12]", true},
      {"[-0, 7]", true},
      {"[12]", false},
      {"[]", false},
      {"[\"7\"]", false},
      {"[7.0]", false},
      {"[7e0]", false},
      {"[07]", false},
      {"[7, null]", false},
      {"[7,]", false},
      {"[7] x", false},
      {"{\"a\": 7}", false},
      {"7", false},
      {"[7, 9223372036854775807]", true},
      {"[7, 9223372036854775808]", false},
      {"[7, -9223372036854775808]", true},
      {"[7, -9223372036854775809]", false},
      {"[7", false},
      {std::nullopt, false},
  };
  for (const auto& c : nations)
    EXPECT_EQ(trained_in_nation(c.text, 7), c.counts) << c.text.value_or("NULL");
  // A club without a nation matches no list, however well formed.
  EXPECT_FALSE(trained_in_nation("[7]", std::nullopt));
}

TEST(SeasonLabels, FromTheGameDatesSeasonEnd) {
  const auto labels = [](std::string_view date) {
    std::vector<std::string> out;
    const int64_t first = first_year(date);
    for (int k = 0; k < 4; ++k) out.push_back(season_label(first + k));
    return out;
  };
  // August 2026 lies in the season that ends in 2027, so the first year is 2026.
  EXPECT_EQ(labels("2026-08-01"),
            (std::vector<std::string>{"2026/27", "2027/28", "2028/29", "2029/30"}));
  // March 2099 still belongs to the season begun in 2098. The second label checks that the year
  // after 2099 is written "00", with two digits.
  EXPECT_EQ(labels("2099-03-01"),
            (std::vector<std::string>{"2098/99", "2099/00", "2100/01", "2101/02"}));
  // An unreadable date gives the first year 0, and the labels count on from there.
  EXPECT_EQ(labels("not a date"), (std::vector<std::string>{"0/01", "1/02", "2/03", "3/04"}));
}

// The season starts are then 1-06-30 to 3-06-30, which a contract's date
// passes in byte order.
TEST_F(SquadAnalysisTest, AnUnreadableGameDateGivesYearZero) {
  load([](SnapshotFixture& f) {
    f.meta("game_date", "someday");
    // The last start is the text "3-06-30". The usual 2030 contract would sort before it, since
    // '2' comes before '3', so the date here begins with '9'.
    f.player(member_at("gk", "gk", int64_t{130}, 15).set("contract_end", "9999-12-31"));
  });
  const Json a = reply(Json{{"uid", "c1"}});
  EXPECT_EQ(a["seasons"], Json({"0/01", "1/02", "2/03", "3/04"}));
  EXPECT_EQ(chips(row(a, "GK")["cells"][3]), std::vector<std::string>{"gk:starter"});
}

TEST_F(SquadAnalysisTest, TheQueryRecordAndTheErrors) {
  load([](SnapshotFixture& f) { f.player(member_at("gk", "gk", int64_t{130}, 15)); });
  // An unknown key in the record is ignored, and a null formation is the same as none.
  EXPECT_TRUE(call(Json{{"uid", "c1"}, {"formation", nullptr}, {"extra", {1, 2}}}).ok());
  // Each query is refused while it is parsed, before any club is looked up. An array needs exactly
  // two elements, and a record needs a text uid.
  const struct {
    Json query;
    const char* reason;
  } refused[] = {
      {Json::array({"c1", nullptr, nullptr}),
       "invalid length 3, expected fewer elements in array"},
      {Json::array({"c1"}), "invalid length 1, expected struct SquadAnalysisQuery with 2 elements"},
      {Json{{"uid", 5}}, "invalid type: integer `5`, expected a string"},
      {Json{{"formation", "4-3-3"}}, "missing field `uid`"},
      {Json{{"uid", "c1"}, {"formation", 4}}, "invalid type: integer `4`, expected a string"},
      {Json("c1"), "invalid type: string \"c1\", expected struct SquadAnalysisQuery"},
  };
  for (const auto& r : refused) {
    CommandOutcome outcome = call(r.query);
    // A refused argument comes back as plain text, unlike the unknown club below, which gives an
    // error object with a code.
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::text) << outcome;
    EXPECT_EQ(outcome.text,
              std::string("invalid args `query` for command `squad_analysis`: ") + r.reason);
  }

  CommandOutcome unknown = call(Json{{"uid", "nope"}});
  ASSERT_EQ(unknown.kind, CommandOutcome::Kind::error) << unknown;
  // This error comes from the club detail, which runs first, and is passed on unchanged.
  EXPECT_EQ(unknown.error, (Json{{"code", "NOT_FOUND"}, {"message", "That club is not in this snapshot"}}));
}

TEST_F(SquadAnalysisTest, ASnapshotWithoutAGameDateIsADatabaseError) {
  load([](SnapshotFixture& f) {
    f.player(member_at("gk", "gk", int64_t{130}, 15));
    // Runs inside `fill`, after load() has written the date, so the snapshot reaches the harness
    // without one.
    f.commit().db().exec("DELETE FROM meta WHERE key = 'game_date'");
  });
  CommandOutcome outcome = call(Json{{"uid", "c1"}});
  ASSERT_EQ(outcome.kind, CommandOutcome::Kind::error) << outcome;
  // A missing date refuses the whole reply, whereas an unreadable one is counted from year 0.
  EXPECT_EQ(outcome.error["code"], "DATABASE");
}

}  // namespace
}  // namespace qv::host::squad
