// Squad needs: the passes, the money limits, the order and the assignment
// with a scripted search of each slot, then squad_needs through the
// dispatcher with the real player search.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/clubs/club_commands.hpp"
#include "host/clubs/squad_needs.hpp"
#include "host/core/error_codes.hpp"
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


// A player of `club` who plays only `code`, every attribute at `level` (a
// flat 15 fits at 75.0).
Row at(const std::string& uid, const std::string& club, const std::string& code, Cell ca,
       double level) {
  return test::plays_only(uid, club, code, ca, level)
      .set("club_name", club == "c1" ? "Club One" : "Club Two");
}

// Club c1 with starters at gk and dl (75.0 each, or `gk_level` for the
// keeper) and three more players of readable CA who fit nowhere; players
// x1 to x5 and a player without CA at c2.
SnapshotFixture& world(SnapshotFixture& f, double gk_level = 15) {
  f.club({{"uid", "c1"},
          {"name", "Club One"},
          {"transfer_budget", int64_t{1000}},
          {"wage_budget", int64_t{500}},
          {"wage_payroll", int64_t{100}}});
  f.club({{"uid", "c2"}, {"name", "Club Two"}});
  f.player(at("gk", "c1", "gk", int64_t{120}, gk_level).set("wage", int64_t{77}).set("pa", int64_t{130}));
  f.player(at("dl", "c1", "dl", int64_t{110}, 15));
  for (const char* uid : {"r1", "r2", "r3"})
    f.player({{"uid", uid}, {"club_uid", "c1"}, {"ca", int64_t{90}}});
  for (int i = 1; i <= 5; ++i)
    f.player({{"uid", "x" + std::to_string(i)}, {"club_uid", "c2"}, {"ca", int64_t{100 + i}}});
  f.player({{"uid", "nocap"}, {"club_uid", "c2"}});
  return f;
}

FoundPlayer row(const std::string& uid, std::optional<double> score) {
  FoundPlayer p;
  p.uid = uid;
  p.name = "Player " + uid;
  p.role_score = score;
  return p;
}

// Pages by slot position and pass; every request recorded.
struct Script {
  std::map<std::pair<std::string, std::optional<SlotSearch::Interest>>, std::vector<FoundPlayer>>
      pages;
  std::vector<SlotSearch> asked;
  PlayerSearch search() {
    return [this](qv::sqlite::Connection&, const SlotSearch& s, const std::optional<std::string>&,
                  const interest::Target& target) -> Result<std::vector<FoundPlayer>> {
      EXPECT_EQ(target.uid, "c1");
      asked.push_back(s);
      auto it = pages.find({s.position, s.interest});
      return it == pages.end() ? std::vector<FoundPlayer>{} : it->second;
    };
  }
};

using I = SlotSearch::Interest;

// best uid (or "-") and gain per slot, in XI order.
std::vector<std::string> picks(const SquadNeeds& n) {
  std::vector<std::string> out;
  for (const NeedSlot& s : n.slots)
    out.push_back(s.best ? s.best->uid + " " + std::to_string(*s.gain) : "-");
  return out;
}

TEST(SquadNeeds, PassesOrderAndAssignment) {
  SnapshotFixture f(":memory:");
  qv::sqlite::Connection db = world(f).release();
  Script script;
  script.pages[{"gk", I::likely}] = {row("x1", 80), row("x3", 79)};
  script.pages[{"dl", I::likely}] = {row("x1", 90), row("x2", 82)};
  // Every likely row of the first DC skipped, so its possible pass runs: the
  // row without a transfer score sorts last despite its gain, and x2, taken
  // in the first pass, is not proposed again.
  script.pages[{"dc", I::likely}] = {row("x4", std::nullopt)};
  script.pages[{"dc", I::possible}] = {row("nocap", 70), row("x2", 99), row("x5", 50)};
  script.pages[{"dr", I::likely}] = {row("x2", 10)};

  Result<SquadNeeds> n =
      needs(db, "c1", std::string("4-3-3"), NeedMode::wouldJoin, "2026-07-15", script.search());
  ASSERT_TRUE(n) << n.error().text();
  // x1 is best for GK and DL and goes to DL (gain 15 sorts first); GK takes
  // x3. The first DC's x4 has no score, so the possible pass gives x5 ahead
  // of nocap, who has no transfer score; the second DC, given the same
  // pages, is left with nocap.
  EXPECT_EQ(picks(*n), (std::vector<std::string>{"x3 4", "x1 15", "x5 50", "nocap 70", "x2 10",
                                                 "-", "-", "-", "-", "-", "-"}));

  // Requests: GK's floor and threshold; a slot without a starter asks for 3
  // and no CA; wouldJoin sets no fee cap; the possible pass only where the
  // likely one found nobody.
  const SlotSearch& gk = script.asked.front();
  EXPECT_EQ(gk.position, "gk");
  EXPECT_EQ(gk.role_id, "Goalkeeper");
  EXPECT_EQ(gk.min_score, 78.0);
  EXPECT_EQ(gk.ca_min, std::optional<uint32_t>(120));
  EXPECT_EQ(gk.club_uid, "c1");
  EXPECT_FALSE(gk.female);
  std::vector<std::string> asked;
  for (const SlotSearch& s : script.asked) {
    EXPECT_FALSE(s.fee_max);
    asked.push_back(s.position + (s.interest == I::likely ? " likely" : " possible"));
    if (s.position != "gk" && s.position != "dl") {
      EXPECT_EQ(s.min_score, 3.0);
      EXPECT_FALSE(s.ca_min);
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "gk likely", "dl likely", "dc likely", "dc possible", "dc likely",
                       "dc possible", "dr likely", "dm likely", "dm possible", "mc likely",
                       "mc possible", "mc likely", "mc possible", "aml likely", "aml possible",
                       "amr likely", "amr possible", "stc likely", "stc possible"}));

  // The starter record: the pick, the squad player, the club's name.
  const NeedSlot& keeper = n->slots[0];
  ASSERT_TRUE(keeper.starter);
  Json starter = *keeper.starter;
  EXPECT_EQ(starter, (Json{{"uid", "gk"}, {"name", "Player gk"}, {"age", 25}, {"ca", 120},
                           {"pa", 130}, {"score", 75.0}, {"club", "Club One"}, {"fee", nullptr},
                           {"releaseFee", nullptr}, {"wage", 77}, {"interest", nullptr}}));
  EXPECT_FALSE(n->slots[2].starter);
}

TEST(SquadNeeds, MoneyLimitsByMode) {
  SnapshotFixture f(":memory:");
  qv::sqlite::Connection db = world(f).release();
  db.exec("UPDATE clubs SET transfer_budget = -5, wage_budget = 100, wage_payroll = 120 WHERE uid = 'c1'");
  const auto paid = [](const std::string& uid, double score, std::optional<int64_t> wage) {
    FoundPlayer p = row(uid, score);
    p.wage = wage;
    return p;
  };
  Script script;
  script.pages[{"gk", I::likely}] = {paid("x1", 95, 50), paid("x2", 90, 0), paid("x3", 85, {})};
  script.pages[{"gk", std::nullopt}] = script.pages[{"gk", I::likely}];

  Result<SquadNeeds> n = needs(db, "c1", std::nullopt, NeedMode::affordable, std::nullopt,
                               script.search());
  ASSERT_TRUE(n) << n.error().text();
  EXPECT_EQ(n->transfer_budget, std::nullopt);
  EXPECT_EQ(n->wage_room, std::optional<int64_t>(-20));
  EXPECT_EQ(script.asked.front().fee_max, std::optional<int64_t>(0));
  EXPECT_EQ(picks(*n)[0], "x2 15");  // x1's wage is over a room of 0

  // Neither cap in wouldJoin.
  script.asked.clear();
  n = needs(db, "c1", std::nullopt, NeedMode::wouldJoin, std::nullopt, script.search());
  ASSERT_TRUE(n);
  EXPECT_EQ(picks(*n)[0], "x1 20");
  EXPECT_FALSE(script.asked.front().fee_max);

  // "any": one pass, no interest filter, every key 0 so gain alone orders.
  script.asked.clear();
  n = needs(db, "c1", std::nullopt, NeedMode::any, std::nullopt, script.search());
  ASSERT_TRUE(n);
  EXPECT_EQ(picks(*n)[0], "x1 20");
  EXPECT_EQ(script.asked.size(), 11u);
  for (const SlotSearch& s : script.asked) EXPECT_FALSE(s.interest);

  // An unknown wage figure: no room reported and no wage check.
  db.exec("UPDATE clubs SET transfer_budget = 70, wage_payroll = NULL WHERE uid = 'c1'");
  script.asked.clear();
  n = needs(db, "c1", std::nullopt, NeedMode::affordable, std::nullopt, script.search());
  ASSERT_TRUE(n);
  EXPECT_EQ(n->transfer_budget, std::optional<int64_t>(70));
  EXPECT_EQ(n->wage_room, std::nullopt);
  EXPECT_EQ(script.asked.front().fee_max, std::optional<int64_t>(70));
  EXPECT_EQ(picks(*n)[0], "x1 20");
}

TEST(SquadNeeds, ReleaseFeesStarsAboveNinetySevenAndRefusals) {
  SnapshotFixture f(":memory:");
  // A keeper at 19.6 fits at 98.0: no search for him.
  qv::sqlite::Connection db = world(f, 19.6).release();
  const auto priced = [](const std::string& uid, std::optional<int64_t> fee,
                         std::optional<int64_t> release) {
    FoundPlayer p = row(uid, 90);
    p.fee = fee;
    p.release_fee = release;
    return p;
  };
  Script script;
  script.pages[{"gk", std::nullopt}] = {row("x5", 100)};
  script.pages[{"dl", std::nullopt}] = {priced("x1", 8000000, 5000000)};
  script.pages[{"dc", std::nullopt}] = {priced("x2", 4000000, 5000000),
                                        priced("x3", 5000000, 5000000)};
  script.pages[{"dr", std::nullopt}] = {priced("x4", std::nullopt, 5000000)};
  Result<SquadNeeds> n = needs(db, "c1", std::nullopt, NeedMode::any, std::nullopt, script.search());
  ASSERT_TRUE(n) << n.error().text();
  EXPECT_FALSE(n->slots[0].best);
  EXPECT_FALSE(n->slots[0].gain);
  for (const SlotSearch& s : script.asked) EXPECT_NE(s.position, "gk");
  const auto release = [&](size_t slot) { return n->slots[slot].best->release_fee; };
  EXPECT_EQ(release(1), std::optional<int64_t>(5000000));
  EXPECT_EQ(release(2), std::nullopt);
  EXPECT_EQ(release(3), std::nullopt);
  EXPECT_EQ(release(4), std::optional<int64_t>(5000000));

  // A search's error ends the call.
  const PlayerSearch failing = [](qv::sqlite::Connection&, const SlotSearch&,
                                  const std::optional<std::string>&,
                                  const interest::Target&) -> Result<std::vector<FoundPlayer>> {
    return AppError::coded(codes::INVALID_QUERY, "Role score must be 0 to 100");
  };
  EXPECT_EQ(needs(db, "c1", std::nullopt, NeedMode::any, std::nullopt, failing).error().text(),
            "Role score must be 0 to 100");

  // Too few rated players for the interest model.
  db.exec("UPDATE players SET ca = NULL WHERE uid IN ('r1', 'r2')");
  Result<SquadNeeds> thin = needs(db, "c1", std::nullopt, NeedMode::any, std::nullopt, script.search());
  ASSERT_FALSE(thin);
  EXPECT_EQ(thin.error().code(), codes::INSUFFICIENT_MODEL_DATA);
  EXPECT_EQ(thin.error().text(),
            "Club One has fewer than five players with readable ability, so no estimate can be "
            "made");
  Result<SquadNeeds> unknown = needs(db, "nope", std::nullopt, NeedMode::any, std::nullopt, script.search());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "That club is not in this snapshot");
}

TEST(SquadNeeds, WholeGainsRoundSaturateAndTakeNanAsZero) {
  EXPECT_EQ(whole_gain(3.6), 4);
  EXPECT_EQ(whole_gain(2.5), 3);
  EXPECT_EQ(whole_gain(-2.5), -3);
  EXPECT_EQ(whole_gain(1e300), INT64_MAX);
  EXPECT_EQ(whole_gain(-1e300), INT64_MIN);
  EXPECT_EQ(whole_gain(std::nan("")), 0);
}

// Through the dispatcher and the real search: a keeper at 71.4 asks for 75,
// so 74.9 is not proposed and 75.0 is, with gain 4 (3.6 rounded); a weaker
// keeper is below the CA floor; the slot without a starter takes anyone
// who reaches 3 at the position.
TEST(SquadNeedsCommand, TheRealSearchBehindEachSlot) {
  CommandHarness harness;
  clubs::plug_commands(harness.services(), query::needs_search);
  // The mode is read before the snapshot is asked for.
  CommandOutcome bad = harness.call("squad_needs", R"({"uid": "c1", "mode": "sometimes"})");
  ASSERT_EQ(bad.kind, CommandOutcome::Kind::text) << bad;
  EXPECT_EQ(bad.text.rfind("invalid args `mode` for command `squad_needs`: unknown variant "
                           "`sometimes`",
                           0),
            0u)
      << bad.text;
  CommandOutcome none = harness.call("squad_needs", R"({"uid": "c1", "mode": "any"})");
  ASSERT_EQ(none.kind, CommandOutcome::Kind::error) << none;
  EXPECT_EQ(none.error["code"], "NO_SNAPSHOT");

  const auto file = harness.data_folder() / "needs.sqlite";
  {
    SnapshotFixture f(file);
    f.club({{"uid", "c1"}, {"name", "Club One"}, {"transfer_budget", int64_t{1000000}}});
    f.club({{"uid", "c2"}, {"name", "Club Two"}});
    f.player(at("gk", "c1", "gk", int64_t{100}, 14.28));
    for (const char* uid : {"r1", "r2", "r3", "r4"})
      f.player({{"uid", uid}, {"club_uid", "c1"}, {"ca", int64_t{90}}});
    f.player(at("g749", "c2", "gk", int64_t{110}, 14.98));
    f.player(at("g750", "c2", "gk", int64_t{110}, 15));
    f.player(at("gweak", "c2", "gk", int64_t{99}, 18));
    f.player(at("back", "c2", "dl", nullptr, 1)
                 .set("positions_json", R"({"dl": 15})")
                 .set("pos_dl", int64_t{15}));
    f.indexes();
  }
  harness.add_snapshot(file);
  CommandOutcome outcome =
      harness.call("squad_needs", R"({"uid": "c1", "formation": "4-3-3", "mode": "any"})");
  ASSERT_TRUE(outcome.ok()) << outcome;
  const Json n = outcome.reply_json();
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  EXPECT_EQ(qv::testing::key_differences(n, fixtures->example("squad_needs")->reply, "SquadNeeds"),
            std::vector<std::string>{});
  const Json& keeper = n["slots"][0];
  EXPECT_EQ(keeper["starter"]["score"], 71.4);
  ASSERT_FALSE(keeper["best"].is_null()) << keeper;
  EXPECT_EQ(keeper["best"]["uid"], "g750");
  EXPECT_EQ(keeper["best"]["score"], 75.0);
  EXPECT_EQ(keeper["best"]["club"], "Club Two");
  EXPECT_EQ(keeper["gain"], 4);
  // 5 × 1 × 0.95: above 3, and no CA floor without a starter.
  const Json& left = n["slots"][1];
  EXPECT_TRUE(left["starter"].is_null());
  ASSERT_FALSE(left["best"].is_null()) << left;
  EXPECT_EQ(left["best"]["uid"], "back");
  EXPECT_EQ(left["gain"], 5);
  for (size_t s = 2; s < 11; ++s) EXPECT_TRUE(n["slots"][s]["best"].is_null()) << s;
  EXPECT_EQ(n["mode"], "any");
}

}  // namespace
}  // namespace qv::host::squad
