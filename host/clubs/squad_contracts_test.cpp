// Contract advice: the whole ladder of advice and reasons as one table, then
// squad_contracts through the dispatcher for the dates, who is listed, the
// facts beside the advice and the order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/clubs/club_commands.hpp"
#include "host/clubs/squad_contracts.hpp"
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

TEST(ContractAdviceLadder, EveryRuleWithItsReason) {
  // Judged holds its label as a view, so this string must outlive every player in the table.
  const std::string mid = "DM / CM";
  // The default level of 150 puts the bounds at 145 for starter level, 135 for an older squad
  // player and 130 for a young one; the cases sit on these numbers and one below them.
  const auto judge = [&](int64_t age, int64_t ca, bool in_xi = false, double share = 0,
                      std::optional<int64_t> level = 150) {
    Judged j;
    j.age = age;
    j.ca = ca;
    j.in_xi = in_xi;
    j.share = share;
    j.level = level;
    j.label = mid;
    return j;
  };
  // CA is held at 100, far under every bound, so a better verdict can only come from the estimate
  // for 24.
  const auto young = [&](int64_t age, std::optional<int64_t> ca24, double share = 0) {
    Judged j = judge(age, 100, false, share);
    j.ca24 = ca24;
    return j;
  };
  // Sets a peak beside the present CA, to show when the decline is worded: 155 against 140 is, 142
  // against 140 is a drop of 2 and is not.
  const auto peaked = [&](int64_t age, int64_t ca, int64_t peak, bool in_xi) {
    Judged j = judge(age, ca, in_xi);
    j.peak_ca = peak;
    return j;
  };
  // Takes the player by value, so the caller's copy keeps its level.
  const auto without_level = [](Judged j) {
    j.level.reset();
    return j;
  };
  const char* no_level =
      "No one in your XI plays this position, so there's no level to judge him against.";
  // Each row pairs one player with the exact verdict and sentence expected. The rows are
  // independent of each other, so their order carries no meaning.
  const struct {
    const char* what;
    Judged player;
    const char* advice;
    std::string reason;
  } cases[] = {
      {"at starter level", judge(25, 145), "renew",
       "At starter level (CA 145 against a level of 150)."},
      {"squad level", judge(25, 144, false, 0.4), "call",
       "Squad level at DM / CM with 40% of the minutes. Keep him for depth, or let the money go "
       "elsewhere."},
      {"squad level at its floor", judge(25, 135), "call",
       "Squad level at DM / CM with 0% of the minutes. Keep him for depth, or let the money go "
       "elsewhere."},
      {"below squad level", judge(25, 134, false, 0.05), "go",
       "Below squad level at DM / CM (CA 134 against 150) with 5% of the minutes."},
      {"a share showing 25%", judge(25, 140, false, 0.2496), "call",
       "Squad level at DM / CM with 25% of the minutes. Keep him for depth, or let the money go "
       "elsewhere."},
      {"old starter, fallen", peaked(33, 140, 155, true), "short",
       "Still at starter level, but 33, down 15 from his peak of 155. One year, so you aren't "
       "paying him much past his best."},
      {"old starter, near his peak", peaked(33, 140, 142, true), "short",
       "Still at starter level, but 33. One year, so you aren't paying him much past his best."},
      {"starter above the level", judge(31, 140, true, 0, 138), "renew",
       "In your XI (CA 140 against a level of 138)."},
      {"starter below his group's level", judge(28, 120, true), "renew",
       "In your XI (CA 120 against a level of 150)."},
      {"32, at starter level", judge(32, 146), "short",
       "Still at starter level, but 32. One year, so you aren't paying him much past his best."},
      {"31, at starter level", judge(31, 146), "renew",
       "At starter level (CA 146 against a level of 150)."},
      {"21, likely a starter", young(21, 145), "renew",
       "Likely CA at 24 is about 145, your starter level (150). Renew, then loan him out if he "
       "isn't playing."},
      {"22, judged on his CA", [&] {
         // At 22 the estimate must be ignored. Were it used, 145 would reach the starter bound and
         // give renew; his CA of 140 lies between 135 and 145 and gives call.
         Judged j = judge(22, 140);
         j.ca24 = 145;
         return j;
       }(),
       "call",
       "Squad level at DM / CM with 0% of the minutes. Keep him for depth, or let the money go "
       "elsewhere."},
      {"19, squad level", young(19, 130), "loan",
       "Likely CA at 24 is about 130: squad level, not a starter. Too young to judge; a loan "
       "shows more."},
      {"20, squad level", young(20, 130), "call",
       "Likely CA at 24 is about 130: squad level, not a starter."},
      {"19, short of the level", young(19, 129, 0.2), "call",
       "Likely CA at 24 is about 129, short of your level (150), but he's 19: another season will "
       "tell."},
      {"20, short of the level", young(20, 129, 0.2), "go",
       "Likely CA at 24 is about 129, well short of your level at DM / CM (150)."},
      {"20, short but playing", young(20, 129, 0.3), "call",
       "Likely CA at 24 is about 129, short of your level (150), but he plays 30% of the "
       "minutes."},
      {"20, 25% shown but below a quarter", young(20, 129, 0.2496), "go",
       "Likely CA at 24 is about 129, well short of your level at DM / CM (150)."},
      {"young without an estimate", judge(20, 146),
       "renew",
       "Likely CA at 24 is about 146, your starter level (150). Renew, then loan him out if he "
       "isn't playing."},
      {"unknown age, judged as a child", young(0, 140), "loan",
       "Likely CA at 24 is about 140: squad level, not a starter. Too young to judge; a loan "
       "shows more."},
      {"24 without CA", judge(24, 0), "go",
       "Below squad level at DM / CM (CA 0 against 150) with 0% of the minutes."},
      {"no level, even in the XI", judge(28, 160, true, 0, std::nullopt), "call", no_level},
      {"no level, young", without_level(young(18, 190)),
       "call", no_level},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the later ones; the label printed
  // with a failure tells which row it was.
  for (const auto& c : cases) {
    const Advice a = advise(c.player);
    EXPECT_EQ(a.advice, c.advice) << c.what;
    EXPECT_EQ(a.reason, c.reason) << c.what;
  }
}


// The contract end is the last day that still counts as soon for a game date of 2026-08-31. Tests
// override it with another set() where the date matters.
Row own_at(const std::string& uid, const std::string& code, Cell ca, double level = 5) {
  return test::plays_only(uid, "c1", code, ca, level).set("contract_end", "2028-02-29");
}

class SquadContractsTest : public ::testing::Test {
 protected:
  // The club commands have to be plugged into the harness services before reply() can call
  // squad_contracts by name.
  SquadContractsTest() { clubs::plug_commands(harness_.services(), query::needs_search); }

  // Writes a snapshot with clubs c1 and c2 and the given players, then hands the file to the
  // harness. Call it before reply().
  void load(std::optional<std::string> date, const std::vector<Row>& players) {
    const auto file = harness_.data_folder() / "contracts.sqlite";
    {
      // The inner scope destroys the fixture, and with it its hold on the file, before the harness
      // is given the snapshot.
      SnapshotFixture f(file);
      // Without a date the row is deleted outright, after a commit, so the command meets a meta
      // table with no game_date at all rather than an empty value.
      if (date)
        f.meta("game_date", *date);
      else
        f.commit().db().exec("DELETE FROM meta WHERE key = 'game_date'");
      f.club({{"uid", "c1"}, {"name", "Club One"}});
      f.club({{"uid", "c2"}, {"name", "Club Two"}});
      for (const Row& row : players) f.player(row);
    }
    harness_.add_snapshot(file);
  }
  // Asks for club c1 through the dispatcher, so argument parsing and the JSON form of the reply
  // are exercised too. The formation is a Json value and defaults to 4-3-3.
  Json reply(bool everyone, Json formation = "4-3-3") {
    CommandOutcome outcome = harness_.call(
        "squad_contracts",
        Json{{"uid", "c1"}, {"formation", formation}, {"everyone", everyone}}.dump());
    // ASSERT can't be used in a function that returns a value, so a failed call is reported here
    // and an empty Json goes back to the caller.
    EXPECT_TRUE(outcome.ok()) << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  // Keeps the order of the reply, which lets the same helper check both who is listed and how they
  // are sorted.
  static std::vector<std::string> uids(const Json& advice) {
    std::vector<std::string> out;
    for (const Json& p : advice["players"]) out.push_back(p["uid"]);
    return out;
  }
  CommandHarness harness_;
};

TEST_F(SquadContractsTest, WhoIsListedTheFactsAndTheOrder) {
  // Each player tests one rule. "mar" ends one day after the limit and "none" has no end, so both
  // are left out at first. "free" has an ok value of 5 that his missing registration must
  // override, and "old" has an estimate of 9 beside a value of 7. "in" is at c1 but belongs to c2,
  // "out" is the reverse, and "elsewhere" has no tie to c1. The 2000 minutes of "mc" are the
  // first-team maximum, though "out" has 5000.
  load("2026-08-31",
       {
           own_at("mc", "mc", int64_t{150}, 15).set("season_minutes", int64_t{2000}),
           own_at("feb", "mc", int64_t{140}).set("season_minutes", int64_t{1000}),
           own_at("feb2", "mc", nullptr),
           own_at("feb3", "mc", int64_t{145}),
           own_at("mar", "mc", int64_t{120}).set("contract_end", "2028-03-01"),
           own_at("early", "mc", int64_t{100}).set("contract_end", "2027-06-30"),
           own_at("none", "mc", int64_t{100}).set("contract_end", nullptr),
           own_at("wide", "aml", int64_t{100}),
           own_at("free", "mc", int64_t{100})
               .set("club_state", "no_registration")
               .set("value", int64_t{5})
               .set("value_state", "ok")
               .set("team_type", int64_t{10})
               .set("contract_end", "2027-01-01"),
           own_at("old", "gk", int64_t{100})
               .set("age", int64_t{29})
               .set("pos_gk", int64_t{15})
               .set("pa", int64_t{160})
               .set("value", int64_t{7})
               .set("value_state", "estimated")
               .set("value_estimate", int64_t{9}),
           own_at("in", "mc", int64_t{130}).set("on_loan", int64_t{1}).set("loan_parent_uid", "c2"),
           own_at("out", "mc", int64_t{90})
               .set("club_uid", "c2")
               .set("loan_parent_uid", "c1")
               .set("on_loan", int64_t{1})
               .set("team_type", int64_t{10})
               .set("season_minutes", int64_t{5000}),
           own_at("elsewhere", "mc", int64_t{160}).set("club_uid", "c2"),
       });
  const Json a = reply(false);
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  // Compares the reply with the stored example for this command and expects no differences, which
  // ties the key names written by to_json to that example.
  EXPECT_EQ(qv::testing::key_differences(a, fixtures->example("squad_contracts")->reply,
                                         "ContractsAdvice"),
            std::vector<std::string>{});
  // Eighteen months after 31 August 2026 would be 31 February 2028, so the day is cut back to the
  // 29th, the last one in a leap year.
  EXPECT_EQ(a["soon"], "2028-02-29");
  EXPECT_EQ(a["seasonEnd"], "2027-06-30");
  // First team first; then contract end, none first; then CA, none last.
  EXPECT_EQ(uids(a), (std::vector<std::string>{"early", "mc", "feb3", "feb", "wide", "old", "feb2",
                                               "free", "out"}));
  // Keyed by uid, so the checks on single players don't depend on their place in the list.
  std::map<std::string, Json> by_uid;
  for (const Json& p : a["players"]) by_uid[p["uid"]] = p;
  EXPECT_EQ(by_uid["mc"]["advice"], "renew");  // the XI's starter, level 150
  EXPECT_EQ(by_uid["mc"]["minutesShare"], 1.0);
  // 1000 minutes against the reference of 2000.
  EXPECT_EQ(by_uid["feb"]["minutesShare"], 0.5);
  EXPECT_EQ(by_uid["out"]["minutesShare"], 1.0);  // more than the most-used first-team player
  EXPECT_EQ(by_uid["out"]["firstTeam"], false);
  EXPECT_EQ(by_uid["wide"]["group"], "AM / W");
  // The stored value was 5 and marked ok; having no registration wins over it.
  EXPECT_EQ(by_uid["free"]["value"], 0);
  EXPECT_EQ(by_uid["old"]["value"], 9);
  EXPECT_EQ(by_uid["old"]["growthStopped"], true);  // a goalkeeper at 29
  EXPECT_EQ(by_uid["feb"]["growthStopped"], false);
  EXPECT_EQ(by_uid["old"]["reachablePa"], 100);  // past the peak: his CA

  // 3-5-2 has no wide slot: no level for him.
  const Json three = reply(false, "3-5-2");
  // The formation changes the levels but not who is listed, so "wide" is looked up by uid and only
  // his reason is checked.
  for (const Json& p : three["players"]) {
    if (p["uid"] != "wide") continue;
    EXPECT_EQ(p["reason"],
                "No one in your XI plays this position, so there's no level to judge him "
                "against.");
  }

  // Everyone: every own player once, none loaned in.
  std::vector<std::string> all = uids(reply(true));
  // Sorted by uid because only membership matters here. Compared with the first reply, "mar" and
  // "none" are added, while "in" and "elsewhere" stay out.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"early", "feb", "feb2", "feb3", "free", "mar", "mc",
                                           "none", "old", "out", "wide"}));
  // He is first team with no contract end, which sorts ahead of every dated contract.
  EXPECT_EQ(uids(reply(true)).front(), "none");
}

// With no date there is no limit to compare against, so even a contract end that is filled in
// can't qualify.
TEST_F(SquadContractsTest, NoGameDateListsNobodyUnlessEveryoneIsAsked) {
  load(std::nullopt, {own_at("mc", "mc", int64_t{150}, 15)});
  const Json a = reply(false);
  EXPECT_TRUE(a["soon"].is_null());
  EXPECT_TRUE(a["seasonEnd"].is_null());
  // The list must be an empty array; a null would compare unequal to it.
  EXPECT_EQ(a["players"], Json::array());
  // Asking for everyone skips the date test, so the same player now appears although soon is still
  // unknown.
  EXPECT_EQ(uids(reply(true)), std::vector<std::string>{"mc"});
}

}  // namespace
}  // namespace qv::host::squad
